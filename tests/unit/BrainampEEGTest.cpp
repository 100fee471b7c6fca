#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <numeric>

#include "RecordingFiles.h"
#include "TestSupport.h"
#include "brainvision/BrainampEEG.h"
#include "text/File.h"
#include "text/Paths.h"
#include "text/RunContext.h"

namespace {
// Tells the console, where the tests read what the library told.
RunContext context;
}  // namespace

namespace {

using testsupport::Bytes;
using testsupport::CaptureStdout;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr std::int16_t kFill = -32768;

// Tells the console, which the tests capture.
RunContext console;

// Values 0, 1, 2, ... so that every moved value can be traced.
BrainampEEG<std::int16_t> Counting(std::size_t count, std::size_t room = 0)
{
    BrainampEEG<std::int16_t> eeg(console);
    eeg.values.reserve(count + room);
    eeg.values.resize(count);
    std::iota(eeg.values.begin(), eeg.values.end(), std::int16_t{0});
    eeg.valNaN = kFill;
    return eeg;
}

// The values of a data file 0, 1, 2, ... (count of them) read with the gaps put back in place.
std::vector<std::int16_t> Restored(std::size_t count, const std::vector<SegmentGap>& gaps, std::uint16_t channels,
                                   bool vectorized)
{
    TempDir dir;
    WriteFile(dir / "s.eeg", Bytes(Counting(count).values));
    BrainampEEG<std::int16_t> eeg(console);
    eeg.valNaN = kFill;
    EXPECT_TRUE(eeg.ProcessRestored(dir / "s.eeg", gaps, channels, vectorized));
    EXPECT_TRUE(eeg.InsertMissingSegments());
    EXPECT_EQ(eeg.modified, eeg.values.size() != count);
    return {eeg.values.begin(), eeg.values.end()};
}

std::vector<std::int16_t> Range(int from, int to)
{
    std::vector<std::int16_t> range;
    for (int v = from; v < to; ++v) range.push_back(static_cast<std::int16_t>(v));
    return range;
}

std::vector<std::int16_t> Join(std::initializer_list<std::vector<std::int16_t>> parts)
{
    std::vector<std::int16_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<std::int16_t> Fill(int count)
{
    return std::vector<std::int16_t>(static_cast<std::size_t>(count), kFill);
}

TEST(ReadVector, ReadsWholeValuesOnly)
{
    TempDir dir;
    WriteFile(dir / "seven", std::string("\x01\x00\x02\x00\x03\x00\x04", 7));
    WriteFile(dir / "three", "abc");
    WriteFile(dir / "empty", "");

    std::vector<std::int16_t> shorts{9, 9, 9, 9, 9};
    ASSERT_TRUE(Lumeva::ReadVector(context, dir / "seven", shorts));
    EXPECT_EQ(shorts, (std::vector<std::int16_t>{1, 2, 3}));
    std::vector<float> floats{1.0f};
    ASSERT_TRUE(Lumeva::ReadVector(context, dir / "three", floats));
    EXPECT_TRUE(floats.empty());
    std::vector<char> chars{'x'};
    ASSERT_TRUE(Lumeva::ReadVector(context, dir / "empty", chars));
    EXPECT_TRUE(chars.empty());

    CaptureStdout capture;
    std::vector<double> doubles;
    EXPECT_FALSE(Lumeva::ReadVector(context, dir / "missing", doubles));
    EXPECT_EQ(capture.Finish(),
              "\nERROR in : lib/lumevalib/lumevalib/File.cpp (87) File don't extist " + (dir / "missing") + "\n");
}

TEST(BrainampEEG, ProcessReportsAMissingFileOnce)
{
    TempDir dir;
    BrainampEEG<float> eeg(console);
    CaptureStdout capture;
    EXPECT_FALSE(eeg.Process(dir / "none.eeg"));
    EXPECT_EQ(capture.Finish(),
              "\nERROR in : lib/lumevalib/lumevalib/BrainampEEG.cpp (63) "
              "BrainampEEG::Process::File::Exists " +
                  (dir / "none.eeg") + "\n");
    EXPECT_EQ(eeg.dataPath, dir / "none.eeg");

    // A path that exists but cannot be opened as a file: the reader's report, then the store's.
    const std::string folder = dir / "folder.eeg";
    std::filesystem::create_directory(folder);
    CaptureStdout unreadable;
    EXPECT_FALSE(eeg.Process(folder));
    EXPECT_EQ(unreadable.Finish(),
              "\nERROR in : lib/lumevalib/lumevalib/File.cpp (98) File creating file " + folder +
                  "\n\nERROR in : lib/lumevalib/lumevalib/BrainampEEG.cpp (66) BrainampEEG::Process::File::Read " +
                  folder + "\n");
}

TEST(BrainampEEG, MultiplexedGapsGoBeforeTheirPointsInOnePass)
{
    // 2 channels, segment starts at points 0, 100 and 250 missing 0, 10 and 5 points.
    const auto expected = Join({Range(0, 200), Fill(20), Range(200, 500), Fill(10), Range(500, 600)});
    EXPECT_EQ(Restored(600, {{0, 0}, {100, 10}, {250, 5}}, 2, false), expected);
    // Gaps given out of order are put at their own places in the data as read.
    EXPECT_EQ(Restored(600, {{250, 5}, {100, 10}}, 2, false), expected);
    // A gap before the first point.
    EXPECT_EQ(Restored(4, {{0, 1}}, 2, false), Join({Fill(2), Range(0, 4)}));
}

TEST(BrainampEEG, VectorizedGapsGoIntoEveryChannelsRun)
{
    // 2 channels of 6 points: channel 1 holds 0..5, channel 2 holds 6..11.
    EXPECT_EQ(Restored(12, {{2, 1}, {4, 2}}, 2, true),
              Join({Range(0, 2), Fill(1), Range(2, 4), Fill(2), Range(4, 6), Range(6, 8), Fill(1), Range(8, 10),
                    Fill(2), Range(10, 12)}));
    // 13 values: the part of a run the file ends with stays last.
    EXPECT_EQ(Restored(13, {{0, 1}}, 2, true), Join({Fill(1), Range(0, 6), Fill(1), Range(6, 13)}));
}

TEST(BrainampEEG, NothingIsPutBackBeyondTheValuesHeldOrForEmptyGaps)
{
    const struct {
        const char* what;
        std::size_t count;
        std::vector<SegmentGap> gaps;
        bool vectorized;
        std::vector<std::int16_t> expected;
    } cases[] = {
        {"past the end", 10, {{6, 3}}, false, Range(0, 10)},
        {"past the end of a run", 10, {{6, 3}}, true, Range(0, 10)},
        {"negative and zero gaps", 10, {{1, -4}, {2, 0}}, false, Range(0, 10)},
        {"at the very end", 10, {{5, 1}}, false, Join({Range(0, 10), Fill(2)})},
        {"before a trailing half point", 11, {{5, 1}}, false, Join({Range(0, 10), Fill(2), Range(10, 11)})},
    };
    for (const auto& c : cases) EXPECT_EQ(Restored(c.count, c.gaps, 2, c.vectorized), c.expected) << c.what;
}

// The restored data built the plain way, value by value: before each point of a run (the whole
// data when multiplexed, each channel's points when vectorized) come the fill values of the gaps
// at that point; the part of a point the file ends with stays last.
template <typename T>
std::vector<T> RestoredByHand(const std::vector<T>& data, std::vector<SegmentGap> gaps, std::uint64_t channels,
                              bool vectorized, T fill)
{
    const std::uint64_t points = data.size() / channels;
    const std::uint64_t runs = vectorized ? channels : 1, scale = vectorized ? 1 : channels;
    std::vector<T> out;
    for (std::uint64_t run = 0; run < runs; ++run) {
        const std::uint64_t base = run * points * (vectorized ? 1 : 0);
        for (std::uint64_t point = 0; point <= points; ++point) {
            for (const SegmentGap& gap : gaps)
                if (gap.position == point) out.insert(out.end(), gap.points * scale, fill);
            if (point == points) break;
            for (std::uint64_t k = 0; k < scale; ++k) out.push_back(data[base + point * scale + k]);
        }
    }
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(points * channels), data.end());
    return out;
}

// Reading each piece into its restored place gives the bytes of the plain restoration, fill
// values included, for every sample type and both orientations.
template <typename T>
void ExpectReadInPlaceAsRestored(const std::string& path, T fill, bool vectorized)
{
    std::vector<T> data(3 * 40 + 2);  // 3 channels of 40 points, then part of a point
    std::iota(data.begin(), data.end(), T(1));
    WriteFile(path, Bytes(data));
    const std::vector<SegmentGap> gaps{{30, 2}, {0, 1}, {10, 4}, {40, 3}, {41, 5}};
    BrainampEEG<T> direct(console);
    direct.valNaN = fill;
    ASSERT_TRUE(direct.ProcessRestored(path, gaps, 3, vectorized));
    ASSERT_TRUE(direct.InsertMissingSegments());
    EXPECT_EQ(direct.values.size(), 3u * 50 + 2);
    EXPECT_TRUE(direct.modified);
    EXPECT_EQ(Bytes(direct.values), Bytes(RestoredByHand<T>(data, gaps, 3, vectorized, fill)))
        << sizeof(T) << (vectorized ? " vectorized" : " multiplexed");
}

TEST(BrainampEEG, ReadingInPlaceGivesTheBytesOfThePlainRestoration)
{
    TempDir dir;
    for (const bool vectorized : {false, true}) {
        ExpectReadInPlaceAsRestored<std::int16_t>(dir / "a.eeg", kFill, vectorized);
        ExpectReadInPlaceAsRestored<float>(dir / "b.eeg", std::bit_cast<float>(~std::uint32_t{0}), vectorized);
        ExpectReadInPlaceAsRestored<double>(dir / "c.eeg", std::bit_cast<double>(~std::uint64_t{0}), vectorized);
    }
}

// Copying the values left in the data file gives the same bytes as writing the restoration held in
// memory, without reading them in.
template <typename T>
void ExpectCopiedFromTheFileAsRestored(const std::string& path, T fill, bool vectorized)
{
    std::vector<T> data(3 * 40 + 2);
    std::iota(data.begin(), data.end(), T(1));
    WriteFile(path, Bytes(data));
    const std::vector<SegmentGap> gaps{{30, 2}, {0, 1}, {10, 4}, {40, 3}, {41, 5}};
    BrainampEEG<T> inFile(console);
    inFile.valNaN = fill;
    ASSERT_TRUE(inFile.Refer(path, gaps, 3, vectorized));
    ASSERT_TRUE(inFile.InsertMissingSegments());
    EXPECT_TRUE(inFile.InFile());
    EXPECT_TRUE(inFile.values.empty());
    EXPECT_EQ(inFile.GetSize(), 3u * 50 + 2);
    EXPECT_TRUE(inFile.modified);
    ASSERT_TRUE(inFile.SaveRawData());
    const std::string expected = Bytes(RestoredByHand<T>(data, gaps, 3, vectorized, fill));
    EXPECT_EQ(testsupport::ReadFile(ReplaceExtension(path, "raw")), expected)
        << sizeof(T) << (vectorized ? " vectorized" : " multiplexed");
    ASSERT_TRUE(inFile.Load());
    EXPECT_EQ(Bytes(inFile.values), expected);
}

TEST(BrainampEEG, CopyingFromTheDataFileGivesTheBytesOfTheRestoration)
{
    TempDir dir;
    for (const bool vectorized : {false, true}) {
        ExpectCopiedFromTheFileAsRestored<std::int16_t>(dir / "a.eeg", kFill, vectorized);
        ExpectCopiedFromTheFileAsRestored<float>(dir / "b.eeg", std::bit_cast<float>(~std::uint32_t{0}), vectorized);
        ExpectCopiedFromTheFileAsRestored<double>(dir / "c.eeg", std::bit_cast<double>(~std::uint64_t{0}), vectorized);
    }
}

TEST(BrainampEEG, CopiesFromTheDataFileSurviveWritingOverIt)
{
    TempDir dir;
    // Without gaps the copy is the whole values of the file: a trailing part of a value is not one.
    WriteFile(dir / "s.eeg", Bytes(Range(0, 6)) + "x");
    BrainampEEG<std::int16_t> eeg(console);
    eeg.valNaN = kFill;
    ASSERT_TRUE(eeg.Refer(dir / "s.eeg", {}, 2, false));
    EXPECT_FALSE(eeg.modified);
    ASSERT_TRUE(eeg.SaveData(dir / "copy.eeg"));
    EXPECT_EQ(testsupport::ReadFile(dir / "copy.eeg"), Bytes(Range(0, 6)));
    // Onto the data file itself: read before it is replaced.
    ASSERT_TRUE(eeg.SaveData(dir / "s.eeg"));
    EXPECT_EQ(testsupport::ReadFile(dir / "s.eeg"), Bytes(Range(0, 6)));

    // A data file named ".raw" becomes its own restored copy instead of being removed first.
    WriteFile(dir / "r.raw", Bytes(Range(0, 6)));
    ASSERT_TRUE(eeg.Refer(dir / "r.raw", {{1, 1}}, 2, false));
    ASSERT_TRUE(eeg.SaveRawData());
    EXPECT_EQ(testsupport::ReadFile(dir / "r.raw"), Bytes(Join({Range(0, 2), Fill(2), Range(2, 6)})));

    // A restoration that could never be held is refused as a read refuses it.
    ASSERT_TRUE(eeg.Refer(dir / "copy.eeg", {{1, INT64_MAX}, {2, INT64_MAX}}, 2, false));
    CaptureStdout capture;
    EXPECT_FALSE(eeg.InsertMissingSegments());
    EXPECT_NE(capture.Finish().find("BrainampEEG::InsertMissingSegments::reserve"), std::string::npos);
    EXPECT_EQ(eeg.GetSize(), 6u);
    EXPECT_FALSE(eeg.modified);

    CaptureStdout missing;
    EXPECT_FALSE(eeg.Refer(dir / "none.eeg", {}, 2, false));
    EXPECT_NE(missing.Finish().find("BrainampEEG::Process::File::Exists"), std::string::npos);
}

TEST(BrainampEEG, ARestoreThatCannotFitIsRefusedWithAReport)
{
    TempDir dir;
    WriteFile(dir / "s.eeg", Bytes(Counting(4).values));
    BrainampEEG<std::int16_t> eeg(console);
    eeg.valNaN = kFill;
    ASSERT_TRUE(eeg.ProcessRestored(dir / "s.eeg", {{1, INT64_MAX}, {2, INT64_MAX}}, 2, false));
    CaptureStdout capture;
    EXPECT_FALSE(eeg.InsertMissingSegments());
    EXPECT_EQ(capture.Finish(),
              "\nERROR in : lib/lumevalib/lumevalib/BrainampEEG.cpp (112) "
              "BrainampEEG::InsertMissingSegments::reserve " +
                  (dir / "s.eeg") + "\n");
    EXPECT_EQ(std::vector<std::int16_t>(eeg.values.begin(), eeg.values.end()), Range(0, 4));
    EXPECT_FALSE(eeg.modified);
}

TEST(BrainampEEG, SavesValuesAndTheRawCopyOnlyWhenRestored)
{
    TempDir dir;
    auto eeg = Counting(6);
    eeg.dataPath = dir / "s1.eeg";
    ASSERT_TRUE(eeg.SaveData(dir / "out.dat"));
    EXPECT_EQ(testsupport::ReadFile(dir / "out.dat"), Bytes(Range(0, 6)));

    WriteFile(dir / "s1.raw", "stale");
    ASSERT_TRUE(eeg.SaveRawData());
    EXPECT_FALSE(testsupport::Exists(dir / "s1.raw"));

    WriteFile(dir / "s1.eeg", Bytes(Range(0, 6)));
    ASSERT_TRUE(eeg.ProcessRestored(dir / "s1.eeg", {{1, 1}}, 2, false));
    ASSERT_TRUE(eeg.SaveRawData());
    EXPECT_EQ(testsupport::ReadFile(dir / "s1.raw"), Bytes(Join({Range(0, 2), Fill(2), Range(2, 6)})));
}

}  // namespace
