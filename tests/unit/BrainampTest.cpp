/*
 * Writes small BrainVision recordings (header, marker and data file) into temporary folders, reads
 * them through Brainamp and checks marker positions, sample values, point counts and the exact
 * text of the reports. Most tests go through one helper that finds the files, picks the sample
 * type and processes the data; two others then look into the recording for positions and values. A
 * read for conversion puts back the points cut out between segments and moves later stimuli by the
 * same amount, while a read for copying leaves both as they are. Beyond the file reading, one test
 * plans a restoration on headers built by hand, and another turns recordings into the common
 * model.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <tuple>

#include "RecordingFiles.h"
#include "TestSupport.h"
#include "brainvision/Brainamp.h"
#include "brainvision/BrainampRecording.h"
#include "brainvision/SegmentRestoration.h"
#include "text/RunContext.h"

namespace {

using testsupport::Bytes;
using testsupport::CaptureStdout;
using testsupport::HeaderSpec;
using testsupport::HeaderText;
using testsupport::MarkerText;
using testsupport::SegmentStart;
using testsupport::TempDir;
using testsupport::WriteRecording;

// Each value equals its own index, so a value found after a restoration tells where it stood in
// the file. The largest count used here is 3000, which keeps the sequence within 16 bits and exact
// in a float.
template <typename T>
std::vector<T> Counting(std::size_t count)
{
    std::vector<T> values(count);
    std::iota(values.begin(), values.end(), T{0});
    return values;
}

// The recording read as the converter reads it (or as the insertion run does).
struct Read {
    // Must stay declared before the recording, which is constructed from it: members are
    // initialised in declaration order.
    RunContext console;
    Brainamp recording{console};
    bool ok = false;
    std::string reports;
};

// Runs both steps under one capture, so that reports holds what the file search and the processing
// printed, in order. The result is left in read rather than asserted, because some tests expect
// the read to fail.
void ReadRecording(Read& read, const std::string& path, ReadPurpose purpose)
{
    CaptureStdout capture;
    RecordingFiles files;
    // The && matters twice: FindFiles fills files before the right-hand side uses it, and a failed
    // search skips the processing. The sample type is asked for the data file found, not for the
    // path given, which may be the header or the marker file.
    read.ok = read.recording.FindFiles(path, files) &&
              read.recording.ProcessDataType(read.recording.GetDataType(files.dataFile), files.dataFile, purpose);
    read.reports = capture.Finish();
}

// The values in memory: the recording leaves them in its data file until they are loaded.
template <typename T>
std::vector<T> ValuesOf(const Brainamp& recording)
{
    // A cast to a reference throws std::bad_cast when the store holds another sample type, so
    // asking for the wrong T ends the test instead of reading the samples as something else.
    auto& store = dynamic_cast<BrainampEEG<T>&>(*recording.myEEG);
    // ASSERT_TRUE cannot be used in a function that returns a value. After a failed load the test
    // is marked as failed and goes on with whatever the store holds.
    EXPECT_TRUE(store.Load());
    return {store.values.begin(), store.values.end()};
}

// Positions count from zero, whereas the marker files count from one: a stimulus written at point
// 101 is listed here as 100. The order is that of the markers, and duplicates are kept.
std::vector<std::uint32_t> Positions(const Brainamp& recording)
{
    std::vector<std::uint32_t> positions;
    for (const CMarker& marker : recording.myVmrk.markers) positions.push_back(marker.position);
    return positions;
}

TEST(Brainamp, FindFilesFindsTheDataFileFromAnyOfItsFiles)
{
    TempDir dir;
    WriteRecording(dir / "rec", HeaderText({}), MarkerText({}), "");
    testsupport::WriteFile(dir / "solo.eeg", "");
    // This recording has a header but no marker file, which makes solo.vmrk the missing one in the
    // cases below.
    testsupport::WriteFile(dir / "solo.vhdr", HeaderText(HeaderSpec().DataFile("solo.eeg")));

    // A failed search still fills in dataFile. When none of the three files exists, as for
    // none.eeg, the data file is the one named as missing.
    const struct {
        std::string path;
        bool found;
        std::string dataFile, missing;
    } cases[] = {
        {dir / "rec.eeg", true, dir / "rec.eeg", ""},
        {dir / "rec.vhdr", true, dir / "rec.eeg", ""},
        {dir / "rec.vmrk", true, dir / "rec.eeg", ""},
        {dir / "solo.eeg", false, dir / "solo.eeg", dir / "solo.vmrk"},
        {dir / "none.eeg", false, dir / "none.eeg", dir / "none.eeg"},
        {"", false, "", ""},  // no path: nothing found, and no file to name
    };
    for (const auto& c : cases) {
        RunContext console;
        Brainamp recording(console);
        CaptureStdout capture;
        RecordingFiles files;
        EXPECT_EQ(recording.FindFiles(c.path, files), c.found) << c.path;
        // FindFiles prints nothing, even when it fails; the caller learns what is absent from
        // files.missing.
        EXPECT_EQ(capture.Finish(), "") << c.path;
        EXPECT_EQ(files.dataFile, c.dataFile) << c.path;
        EXPECT_EQ(files.missing, c.missing) << c.path;
    }
}

TEST(Brainamp, ARecordingNamedByItsHeaderIsReadFromItsData)
{
    TempDir dir;
    WriteRecording(dir / "rec", HeaderText({}), MarkerText({}), Bytes(Counting<std::int16_t>(8)));
    Read read;
    // Starting from the header shows that the samples come from the data file it leads to: 8
    // values, which are 4 points of 2 channels.
    ReadRecording(read, dir / "rec.vhdr", ReadPurpose::Copy);
    ASSERT_TRUE(read.ok) << read.reports;
    EXPECT_EQ(ValuesOf<std::int16_t>(read.recording), Counting<std::int16_t>(8));
}

// 2 channels, 1500 points, sampling interval 1000; the second segment starts at point 1000,
// 1.5 s after the first: 500 points were cut out before it.
template <typename T>
void ExpectWorkedGap(const std::string& format, SampleType type, auto fillBits)
{
    // The helper runs once for each sample type, so a failure inside it needs the format to tell
    // which run it belongs to.
    SCOPED_TRACE(format);
    TempDir dir;
    const auto values = Counting<T>(3000);
    // The gap follows from the two segment starts: 1.5 s at 1000 microseconds per point is 1500
    // points, of which the file holds 1000, so 500 are missing. Two stimuli and a comment come
    // after the gap and one stimulus before it, to show which markers move.
    WriteRecording(
        dir / "rec", HeaderText(HeaderSpec().Format(format)),
        MarkerText({SegmentStart(1, "100000"), "Stimulus,S  1,101,1,0", SegmentStart(1001, "100001", "500000"),
                    "Stimulus,S  2,1201,1,0", "Comment,no sound,1301,1,0", "Stimulus,S  3,1401,1,0"}),
        Bytes(values));

    Read insertion;
    ReadRecording(insertion, dir / "rec.eeg", ReadPurpose::Copy);
    ASSERT_TRUE(insertion.ok) << insertion.reports;
    EXPECT_EQ(insertion.recording.myVhdr.binaryFormat, type);
    EXPECT_EQ(ValuesOf<T>(insertion.recording), values);
    // Read for copying, the markers are all kept at their own places, the comment at 1300
    // included, and the count of samples stays 0.
    EXPECT_EQ(Positions(insertion.recording), (std::vector<std::uint32_t>{0, 100, 1000, 1200, 1300, 1400}));
    EXPECT_EQ(insertion.recording.myVhdr.nbOfSamples, 0);

    Read conversion;
    ReadRecording(conversion, dir / "rec.eeg", ReadPurpose::Convert);
    ASSERT_TRUE(conversion.ok) << conversion.reports;
    // The comment is dropped and the stimuli after the gap move by 500: 1200 becomes 1700 and 1400
    // becomes 1900. The second segment start stays at 1000, which is now the first point of the
    // fill.
    EXPECT_EQ(Positions(conversion.recording), (std::vector<std::uint32_t>{0, 100, 1000, 1700, 1900}));
    EXPECT_EQ(conversion.recording.myGapsRestored, 1u);
    EXPECT_EQ(conversion.recording.myVhdr.nbOfSamples, 2000);
    const auto& restored = ValuesOf<T>(conversion.recording);
    ASSERT_EQ(restored.size(), 4000u);
    // With 2 channels, the 1000 points before the gap are values 0 to 1999. The 500 restored
    // points take the next 1000 places, so the rest of the file continues at index 3000.
    EXPECT_TRUE(std::equal(values.begin(), values.begin() + 2000, restored.begin()));
    EXPECT_TRUE(std::equal(values.begin() + 2000, values.end(), restored.begin() + 3000));
    // The bits are compared because the floating-point fill is a NaN, which is unequal even to
    // itself.
    for (std::size_t i = 2000; i < 3000; ++i) ASSERT_EQ(std::bit_cast<decltype(fillBits)>(restored[i]), fillBits) << i;
    EXPECT_TRUE(dynamic_cast<BrainampEEG<T>&>(*conversion.recording.myEEG).modified);
    const double fill = conversion.recording.myEEG->GetValNaN();
    if constexpr (std::is_floating_point_v<T>)
        EXPECT_TRUE(std::isnan(fill));
    else
        EXPECT_EQ(fill, -32768.0);
}

TEST(Brainamp, ProcessRestoresTheCutOutPointsForEverySampleType)
{
    // As a 16-bit integer 0x8000 is -32768; for the two floating-point types a pattern of all ones
    // is a NaN.
    ExpectWorkedGap<std::int16_t>("INT_16", SampleType::Int16, std::uint16_t{0x8000});
    ExpectWorkedGap<float>("IEEE_FLOAT_32", SampleType::Float32, std::uint32_t{0xFFFFFFFF});
    ExpectWorkedGap<double>("IEEE_FLOAT_64", SampleType::Float64, ~std::uint64_t{0});
}

TEST(Brainamp, GapsThatCannotBePutBackLeaveTheDataAsRead)
{
    // In the first four cases nothing is inserted and no stimulus moves: a zero interval cannot
    // turn time into points, 23:59:59 to 00:00:01 reads as time running backwards, 600 points end
    // before the segment at 1000, and marker-based segments are not filled. The last case does
    // restore: its starts are again 1000 points and 1.5 s apart, so the stimulus goes from 1200 to
    // 1700 and 500 points of 2 channels add 1000 values.
    const struct {
        const char* what;
        HeaderSpec header;
        std::vector<std::string> markers;
        std::size_t points;
        std::vector<std::uint32_t> positions;  // after restoration
        std::size_t fill;                      // fill values inserted
    } cases[] = {
        {"no sampling interval",
         HeaderSpec().Interval("0"),
         {SegmentStart(1, "100000"), SegmentStart(1001, "100001", "500000"), "Stimulus,S  2,1201,1,0"},
         1500,
         {0, 1000, 1200},
         0},
        {"dates running backwards across midnight",
         {},
         {SegmentStart(1, "235959"), SegmentStart(1001, "000001"), "Stimulus,S  2,1201,1,0"},
         1500,
         {0, 1000, 1200},
         0},
        {"segment past the end of truncated data",
         {},
         {SegmentStart(1, "100000"), SegmentStart(1001, "100001", "500000"), "Stimulus,S  2,1201,1,0"},
         600,
         {0, 1000, 1200},
         0},
        {"marker-based segments",
         HeaderSpec().ExtraCommon("SegmentationType=MARKERBASED\r\n"),
         {SegmentStart(1, "100000"), SegmentStart(1001, "100001", "500000"), "Stimulus,S  2,1201,1,0"},
         1500,
         {0, 1000, 1200},
         0},
        // Every stimulus names its own sample in the restored data, also when the first
        // segment does not start at the first point.
        {"first segment after the start",
         {},
         {SegmentStart(11, "100000"), SegmentStart(1011, "100001", "500000"), "Stimulus,S  2,1201,1,0"},
         1500,
         {10, 1010, 1700},
         1000},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteRecording(dir / "rec", HeaderText(c.header), MarkerText(c.markers),
                       Bytes(Counting<std::int16_t>(c.points * 2)));
        Read read;
        ReadRecording(read, dir / "rec.eeg", ReadPurpose::Convert);
        ASSERT_TRUE(read.ok) << c.what << read.reports;
        EXPECT_EQ(Positions(read.recording), c.positions) << c.what;
        const auto& values = ValuesOf<std::int16_t>(read.recording);
        EXPECT_EQ(values.size(), c.points * 2 + c.fill) << c.what;
        // nbOfSamples counts points, so it is multiplied by the 2 channels before it is compared
        // with the number of values.
        EXPECT_EQ(static_cast<std::size_t>(read.recording.myVhdr.nbOfSamples) * 2, values.size()) << c.what;
    }
}

TEST(Brainamp, AGapBeyondADayIsReportedNotAllocated)
{
    // One corrupted date asks for hundreds of millions of points; the gap is refused with a
    // warning, once, and the data stays as read.
    const struct {
        const char* what;
        int channels;
        std::string start;
    } cases[] = {
        {"hour 99", 2, SegmentStart(1001, "995959")},
        {"overlong microseconds", 2, SegmentStart(1001, "100000", "99999999999999")},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // With 1001 points, the second segment start at position 1000 is the last point held. The
        // segment therefore lies inside the data, and the size of the gap alone is the reason for
        // the refusal.
        const std::size_t values = 1001 * static_cast<std::size_t>(c.channels);
        WriteRecording(dir / "rec", HeaderText(HeaderSpec().Channels(c.channels)),
                       MarkerText({SegmentStart(1, "100000"), c.start, "Stimulus,S  2,1001,1,0"}),
                       Bytes(std::vector<std::int16_t>(values, 7)));
        Read read;
        ReadRecording(read, dir / "rec.eeg", ReadPurpose::Convert);
        ASSERT_TRUE(read.ok) << c.what << read.reports;
        // Comparing the whole output also proves that the warning comes once, and the read still
        // succeeds.
        EXPECT_EQ(read.reports,
                  "\nWARNING in : lib/lumevalib/lumevalib/Brainamp.cpp (86) "
                  "Brainamp::ProcessDataSegments gap too large, not restored " +
                      c.start + "\n")
            << c.what;
        // A refused gap shifts nothing: the stimulus stays at 1000, on the same point as the
        // segment start.
        EXPECT_EQ(Positions(read.recording), (std::vector<std::uint32_t>{0, 1000, 1000})) << c.what;
        EXPECT_EQ(ValuesOf<std::int16_t>(read.recording).size(), values) << c.what;
        EXPECT_EQ(read.recording.myVhdr.nbOfSamples, 1001) << c.what;
        EXPECT_FALSE(dynamic_cast<BrainampEEG<std::int16_t>&>(*read.recording.myEEG).modified) << c.what;
    }
}

TEST(Brainamp, TheRestorationCountsPointsAndValuesIn64Bits)
{
    // Sampling rate 1000; segment starts at points 0 and 1000, the second 2 minutes after the first.
    const auto plan = [](std::uint16_t channels, std::uint64_t values, const std::string& second) {
        // Header and markers are filled by hand, since files with these counts of values would
        // take gigabytes.
        BrainampVhdr header;
        header.nbOfChannels = channels;
        header.samplingInterval = 1000.0;
        BrainampVmrk markers;
        const std::string later = "New Segment,,1001,1,0,20240101" + second + "000000";
        markers.markers = {CMarker(NewSegment, "New Segment,,1,1,0,20240101100000000000", 0),
                           CMarker(NewSegment, later, 1000)};
        // These are indexes into markers, not sample positions: the two markers stand at positions
        // 0 and 1000.
        markers.segments = {0, 1};
        // The call also writes the restored number of points into header.nbOfSamples, so the tuple
        // must be built after it. The values argument counts all channels together: 1001 * 60000
        // values are 1001 points, and two minutes are 120000 points less the 1000 present, so
        // 119000 are missing and 120001 result. When both segments start at the same time, the
        // elapsed time covers fewer points than the file holds, and missing is 0 rather than
        // negative.
        const SegmentPlan result = PlanSegmentRestoration(markers, header, values);
        return std::make_tuple(header.nbOfSamples, result.gaps.size(), result.refused.size(), result.missing[1]);
    };
    // Two minutes of 60000 channels put back: 7.2e9 values, past a 32-bit count.
    EXPECT_EQ(plan(60000, 1001 * 60000ull, "100200"),
              std::make_tuple(std::int64_t{120001}, std::size_t{1}, std::size_t{0}, std::int64_t{119000}));
    // A 10 GiB file of 64 channels of 16-bit values: 83,886,080 points, no longer 2^32 - 1 values.
    EXPECT_EQ(plan(64, (std::uint64_t{10} << 30) / 2, "100000"),
              std::make_tuple(std::int64_t{83886080}, std::size_t{0}, std::size_t{0}, std::int64_t{0}));
    // One channel of 2^32 + 5 points: nbOfSamples holds it; the MAT file refuses it, not this count.
    EXPECT_EQ(
        plan(1, (std::uint64_t{1} << 32) + 5, "100000"),
        std::make_tuple(std::int64_t{(std::int64_t{1} << 32) + 5}, std::size_t{0}, std::size_t{0}, std::int64_t{0}));
}

TEST(Brainamp, AStimulusMovedPastA32BitPositionIsRefusedNotClamped)
{
    // A gap of 1000 points before a stimulus that the marker file puts near the last 32-bit
    // sample: moved, it would name a sample that no marker position and no MAT "time" holds.
    TempDir dir;
    // Two seconds are 2000 points, 1000 of them present, so the stimulus moves by 1000: from
    // 4294967000 to 4294968000, counted from one as in the report. The largest 32-bit value is
    // 4294967295. Unlike a gap that is too large, this makes the whole read fail.
    WriteRecording(
        dir / "rec", HeaderText({}),
        MarkerText({SegmentStart(1, "100000"), SegmentStart(1001, "100002"), "Stimulus,S  2,4294967000,1,0"}),
        Bytes(Counting<std::int16_t>(1001 * 2)));
    Read read;
    ReadRecording(read, dir / "rec.eeg", ReadPurpose::Convert);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.reports,
              "\nERROR in : lib/lumevalib/lumevalib/Brainamp.cpp (88) Brainamp::ProcessDataSegments marker "
              "moved out of range of the uint32 MAT field : time 4294968000 Stimulus,S  2,4294967000,1,0\n");
}

TEST(Brainamp, VectorizedDataGetsEachChannelsFillInItsOwnRun)
{
    // 2 channels of 10 points; 8 ms pass between the segment starts at points 0 and 5: 3 points are missing.
    TempDir dir;
    WriteRecording(dir / "rec", HeaderText(HeaderSpec().Orientation("VECTORIZED")),
                   MarkerText({SegmentStart(1, "100000"), SegmentStart(6, "100000", "008000")}),
                   Bytes(Counting<std::int16_t>(20)));
    Read read;
    ReadRecording(read, dir / "rec.eeg", ReadPurpose::Convert);
    ASSERT_TRUE(read.ok) << read.reports;
    const std::int16_t F = -32768;
    // Values 0 to 9 are the first channel and 10 to 19 the second. Each run takes its own 3 fill
    // values before its point 5, where multiplexed data would take all 6 in one place. The 26
    // values make 13 points.
    EXPECT_EQ(ValuesOf<std::int16_t>(read.recording),
              (std::vector<std::int16_t>{0,  1,  2,  3,  4,  F, F, F, 5,  6,  7,  8,  9,
                                         10, 11, 12, 13, 14, F, F, F, 15, 16, 17, 18, 19}));
    EXPECT_EQ(read.recording.myVhdr.nbOfSamples, 13);
}

TEST(Brainamp, ARecordingReadForConversionBecomesTheModel)
{
    // Two segment starts 1.5 s apart with 1000 points between them: 500 points are put back, so
    // the samples are in the raw copy. Each marker goes to the family its code names.
    TempDir dir;
    WriteRecording(dir / "rec", HeaderText({}),
                   MarkerText({SegmentStart(1, "100000"), "Stimulus,S  1,11,1,0", "Stimulus,S1001,21,2,0",
                               "Stimulus,S2001,31,1,0", SegmentStart(1001, "100001", "500000")}),
                   Bytes(Counting<std::int16_t>(3000)));
    Read read;
    ReadRecording(read, dir / "rec.eeg", ReadPurpose::Convert);
    ASSERT_TRUE(read.ok) << read.reports;
    Recording model;
    ToRecording(read.recording, dir / "rec.eeg", dir / "rec.raw", model);
    EXPECT_EQ(model.format, SourceFormat::BrainVision);
    ASSERT_EQ(model.channels.size(), 2u);
    EXPECT_EQ(model.channels[1].name, "E2");
    EXPECT_EQ(model.channels[1].gain, 0.5);
    EXPECT_EQ(model.samplingRate, 1000.0);
    EXPECT_EQ(model.samples, 2000u);
    EXPECT_EQ(model.sampleType, SampleType::Int16);
    EXPECT_EQ(model.orientation, Orientation::Multiplexed);
    EXPECT_EQ(model.domain, DomainType::FrequencyDomain);  // the header gives no DataType
    EXPECT_EQ(model.segmentation, Segmentation::NotSegmented);
    EXPECT_EQ(model.missingValue, -32768.0);
    EXPECT_EQ(model.store.place, SampleStore::Place::RawCopy);
    EXPECT_EQ(model.store.path, dir / "rec.raw");
    // Segment starts appear among all events with the value 256 and in their own family, but not
    // among the triggers. The stimulus codes 1, 1001 and 2001 each land in a different family
    // below.
    EXPECT_EQ(model.events.allEvents.value, (std::vector<std::uint16_t>{256, 1, 1001, 2001, 256}));
    // Times are stored in pairs, so the third event owns entries 4 and 5: it starts at 21 and its
    // length of 2 gives 21 + 2 = 23.
    EXPECT_EQ(model.events.allEvents.time[4], 21u);  // the 1001 marker: its first sample and the one after it
    EXPECT_EQ(model.events.allEvents.time[5], 23u);
    EXPECT_EQ(model.events.segments.Rows(), 2u);
    EXPECT_EQ(model.events.triggers.value, std::vector<std::uint16_t>{1});
    EXPECT_EQ(model.events.displayables.value, std::vector<std::uint16_t>{1001});
    EXPECT_EQ(model.events.eventStims.value, std::vector<std::uint16_t>{2001});
    EXPECT_FALSE(model.eventEndOutOfRange);

    // Without a gap the samples stay in the data file; an event ending past the 32-bit time is
    // kept for the writer to refuse, with its end.
    WriteRecording(dir / "far", HeaderText(HeaderSpec().DataFile("far.eeg")),
                   MarkerText({"Stimulus,S  1,11,1,0", "Stimulus,S  2,4294967295,5,0", "Stimulus,S  3,4294967295,9,0"}),
                   Bytes(Counting<std::int16_t>(100)));
    Read far;
    ReadRecording(far, dir / "far.eeg", ReadPurpose::Convert);
    ASSERT_TRUE(far.ok) << far.reports;
    // The model still holds the first recording, so 3 rows instead of 8 show that its events are
    // replaced, not added to.
    ToRecording(far.recording, dir / "far.eeg", dir / "far.raw", model);
    EXPECT_EQ(model.store.place, SampleStore::Place::DataFile);
    EXPECT_EQ(model.store.path, dir / "far.eeg");
    EXPECT_EQ(model.events.allEvents.Rows(), 3u);
    // Two events end out of range, at 4294967295 + 5 and at 4294967295 + 9; the end kept is that
    // of the first.
    EXPECT_EQ(model.eventEndOutOfRange, std::optional<std::int64_t>(4294967300));
}

TEST(Brainamp, ProcessFailuresReportTheirCascade)
{
    TempDir dir;
    WriteRecording(dir / "rec", HeaderText(HeaderSpec().Channels(0)), MarkerText({}), Bytes(Counting<std::int16_t>(4)));
    Read noChannel;
    ReadRecording(noChannel, dir / "rec.eeg", ReadPurpose::Convert);
    EXPECT_FALSE(noChannel.ok);
    // The inner step reports first and its caller after it, so the output reads from cause to
    // consequence.
    EXPECT_EQ(noChannel.reports,
              "\nERROR in : lib/lumevalib/lumevalib/BrainampVhdr.cpp (70) BrainampEEG::Process nbChannels < 1 \n"
              "\nERROR in : lib/lumevalib/lumevalib/Brainamp.cpp (72) Brainamp::Process::myVhdr.Process \n");
    EXPECT_EQ(noChannel.recording.myEEG->GetSize(), 0u);  // the data file is not read

    // The data file vanished between set-up and reading.
    WriteRecording(dir / "ok", HeaderText({}), MarkerText({}), "");
    RunContext console;
    Brainamp recording(console);
    CaptureStdout capture;
    // Process is called directly, without the file search that would have stopped at the absent
    // ok.dat. Header and marker files of that name do exist, so the first failure comes from the
    // data step.
    EXPECT_FALSE(recording.Process<float>(dir / "ok.dat", ReadPurpose::Convert));
    EXPECT_EQ(capture.Finish(),
              "\nERROR in : lib/lumevalib/lumevalib/BrainampEEG.cpp (63) BrainampEEG::Process::File::Exists " +
                  (dir / "ok.dat") +
                  "\n\nERROR in : lib/lumevalib/lumevalib/Brainamp.cpp (78) Brainamp::Process::myEEG.Process \n");
}

}  // namespace
