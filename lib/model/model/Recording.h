// The recording model: what every reader fills and every writer reads. A recording is its
// channels, its rate, the layout of its samples and where they are, its event families with
// their codes, and the header fields of the format it was read from. It holds no file handle and
// knows no file format: a reader (BrainVision, ASC) fills one, and a writer (the MAT file) reads
// it, so a new reader needs no new writer, and a new writer no new reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/EventTables.h"
#include "model/StimulationMap.h"
#include "platform/Memory.h"
#include "text/Characters.h"

// The format a recording was read from; a writer lays out each one's header fields its own way.
enum class SourceFormat : std::uint8_t { BrainVision, EyeTracker };

// The type of one sample value, with the codes a MAT file's "BinaryFormat" legend gives them.
enum class SampleType : std::int8_t { Unknown = -1, Int16 = 0, Float32 = 1, Float64 = 2 };

// How the values of the channels follow each other, with the codes of "DataOrientation":
// sample after sample (every channel's value of one sample together), or channel after channel.
enum class Orientation : std::int8_t { Unknown = -1, Multiplexed = 0, Vectorized = 1 };

// The codes of "DataType" and "SegmentationType".
enum class DomainType : std::int8_t { Unknown = -1, FrequencyDomain = 0, TimeDomain = 1 };
enum class Segmentation : std::int8_t { NotSegmented = 0, MarkerBased = 1 };

// The bytes of one value of type; 0 for Unknown.
constexpr std::uint32_t SampleBytes(SampleType type)
{
    return type == SampleType::Int16 ? 2u : type == SampleType::Float32 ? 4u : type == SampleType::Float64 ? 8u : 0u;
}

struct Channel {
    std::string name;
    double gain = 1.0;  // the value of one step of the samples, in the recording's unit (its resolution)
    std::string unit;   // as the header writes it; empty when it gives none
};

// Where the samples are. The model names them; it never holds a file open.
struct SampleStore {
    enum class Place : std::uint8_t {
        None,      // no samples (a recording read for its markers only)
        DataFile,  // the recording's own data file, as it lies: path, from byte offset
        RawCopy,   // the ".raw" copy of the samples with the rejected stretches put back: path
        Grid,      // in memory: grid, channel after channel, samples values each
    };
    Place place = Place::None;
    std::string path;
    std::uint64_t offset = 0;
    // The one-value-per-sample grid of an eye tracker's file: hundreds of megabytes for a long
    // recording, so never zeroed before it is filled.
    std::vector<double, UninitializedAllocator<double>> grid;
};

// The header fields of an eye tracker's ASC file.
struct EyeTrackerHeader {
    std::uint16_t samplePeriod = 1;  // milliseconds
    std::string fileName;
    std::string softwareName;
    std::string softwareVersion;
    std::string subjectName;
    std::int16_t subjectSession = 0;
    std::uint16_t screenWidth = 0, screenHeight = 0;  // gaze units
    std::int16_t screenDimXmm = 0, screenDimYmm = 0, screenDistance = 0;
    std::int16_t frameRate = 0;
    std::uint16_t falseBlinkSamples = 0;
    std::string guidingEye;
};

// The messages no event family takes, in file order: one row each.
struct MessageTable {
    std::vector<std::uint32_t> time;   // first and last sample of each, as the file counts them (from 1)
    std::vector<std::uint32_t> fseek;  // the line of each
    std::vector<std::string> text;     // all that follows the time, as written
    std::vector<std::int32_t> offset;  // the whole number leading a text of more words (ms); 0 without one
    std::size_t Rows() const { return text.size(); }
};

struct Recording {
    SourceFormat format = SourceFormat::BrainVision;
    std::string sourceFile;  // the file the reader read (the data file of a BrainVision recording)
    // The codepage the source declares for its texts (a BrainVision header's "Codepage"): a writer
    // of characters decodes every text of the recording by it (Characters::Decode). Texts stay the
    // source's bytes.
    Characters::Codepage codepage = Characters::Codepage::Undeclared;

    std::vector<Channel> channels;
    double samplingRate = 0.0;  // samples per second; 0 when the source gives no usable rate
    std::uint64_t samples = 0;  // samples per channel
    SampleType sampleType = SampleType::Unknown;
    Orientation orientation = Orientation::Unknown;
    DomainType domain = DomainType::Unknown;
    Segmentation segmentation = Segmentation::NotSegmented;
    std::int64_t segmentDataPoints = 0;
    double missingValue = 0.0;  // the value that stands for a sample without data
    SampleStore store;

    // The eye tracker's: its header fields, the tracker time of the grid's first and last sample,
    // and the file offset of every line.
    EyeTrackerHeader eyeTracker;
    std::uint32_t startTime = 0, endTime = 0;
    std::vector<std::uint32_t> lineOffsets;

    StimulationMap eventTypes;  // every event code with its name (the ".event.txt" log)
    EventFamilies events;
    // The end (the sample after it, counted from 1) of the first event, in reading order, whose
    // span the 32-bit time column cannot hold or whose length is negative; none when every event
    // fits. That event stands in the families with its time cut, so a writer refuses the
    // recording rather than write a cut number.
    std::optional<std::int64_t> eventEndOutOfRange;
    MessageTable messages;
    // The anomalies the reader noted, one a line, when its caller kept them rather than have them
    // logged to a file.
    std::vector<std::string> notes;
};
