/*
 * Turns a recording that has been read into the format-neutral model and gives the event names
 * that go with its markers. ToRecording copies header fields and markers but no samples: the model
 * only gets the path of the file that holds them. It therefore needs Brainamp::Process to have run
 * first, since that fills the header, the markers and the count of restored gaps. The code maps
 * are built separately, from the same marker list or from an existing log.
 */
#include "brainvision/BrainampRecording.h"

#include <cmath>
#include <limits>

#include "brainvision/Brainamp.h"
#include "model/EventKindNames.h"
#include "platform/Platform.h"

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. The result is clamped to the 32-bit
// range.
double RoundHalfAway(double x)
{
    const double rounded = x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    // Both tests are negated so that a NaN, which fails every comparison, returns here and never
    // reaches the integer cast.
    if (!(rounded > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (!(rounded < std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<double>(static_cast<std::int32_t>(rounded));
}

// The interval is in microseconds: 2000 gives 500 Hz.
double SamplingRate(double samplingInterval)
{
    // A header without an interval has no rate: 0, which no script takes for a real one.
    if (samplingInterval == 0.0 || !std::isfinite(samplingInterval)) return 0.0;
    const double rate = 1000000.0 / samplingInterval;
    // A tiny interval can overflow the division to infinity; that gives 0 too, not the clamped
    // maximum.
    return std::isfinite(rate) ? RoundHalfAway(rate) : 0.0;
}

void ToRecording(const Brainamp& recording, const std::string& dataFile, const std::string& rawFile, Recording& model)
{
    const BrainampVhdr& header = recording.myVhdr;
    model.format = SourceFormat::BrainVision;
    model.sourceFile = dataFile;
    model.codepage = header.codepage;
    model.channels.clear();
    model.channels.reserve(header.channelNames.size());
    // channelGains must be as long as channelNames; channelUnits may be shorter, and the channels
    // past its end get an empty unit.
    for (std::size_t i = 0; i < header.channelNames.size(); ++i)
        model.channels.push_back({header.channelNames[i], header.channelGains[i],
                                  i < header.channelUnits.size() ? header.channelUnits[i] : std::string()});
    model.samplingRate = SamplingRate(header.samplingInterval);
    model.samples = header.nbOfSamples < 0 ? 0 : static_cast<std::uint64_t>(header.nbOfSamples);
    model.sampleType = header.binaryFormat;
    model.orientation = header.dataOrientation;
    model.domain = header.dataType;
    model.segmentation = header.segmentationType;
    model.segmentDataPoints = header.segmentDataPoints;
    model.missingValue = recording.myEEG ? recording.myEEG->GetValNaN() : 0.0;
    model.store = SampleStore();
    if (recording.myEEG) {
        // With gaps restored, the data file lacks the fill values, so sample positions match only
        // the raw copy. Nothing is written here: rawFile must come from SaveRawCopy.
        model.store.place = recording.myGapsRestored > 0 ? SampleStore::Place::RawCopy : SampleStore::Place::DataFile;
        model.store.path = recording.myGapsRestored > 0 ? rawFile : dataFile;
    }

    model.events = EventFamilies();
    // Every marker is a row of AllEvents.
    model.events.allEvents.Reserve(recording.myVmrk.markers.size());
    model.eventEndOutOfRange.reset();
    constexpr std::int64_t kMaxTime = std::numeric_limits<std::uint32_t>::max();
    for (const CMarker& marker : recording.myVmrk.markers) {
        // The sample after the event, as the time column holds it.
        const std::int64_t end = static_cast<std::int64_t>(marker.position) + marker.points + 1;
        // Only the first such end is kept, and its marker is still added below. Position
        // 4294967290 with 4 points ends at 4294967295 and fits; with 5 points it does not.
        if ((end > kMaxTime || marker.points < 0) && !model.eventEndOutOfRange) model.eventEndOutOfRange = end;
        AppendMarkerEvent(model.events, marker.code, marker.position, marker.points,
                          static_cast<std::uint32_t>(marker.channel));
    }
}

StimulationMap MarkerCodes(const Brainamp& recording)
{
    StimulationMap codes;
    for (const CMarker& marker : recording.myVmrk.markers) codes.Add(marker.code, MarkerCodeName(marker.code));
    return codes;
}

// An existing log that can be read wins, and output is then not written.
StimulationMap MarkerEventTypes(RunContext& context, const Brainamp& recording, const std::string& logFile,
                                const std::string& output)
{
    StimulationMap codes;
    if (Platform::Status(logFile) && StimulationMap::Read(context, logFile, codes)) return codes;
    // Assigning afresh drops whatever a failed read left in codes.
    codes = MarkerCodes(recording);
    if (!output.empty()) StimulationMap::Write(context, output, codes);
    return codes;
}
