#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordingFiles.h"
#include "TestSupport.h"
#include "brainvision/BrainampVmrk.h"
#include "text/RunContext.h"

namespace {

using testsupport::CaptureStdout;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WithLineEnds;
using testsupport::WriteFile;

// Tells the console, which the tests capture.
RunContext console;

const std::string kVmrk = "lib/lumevalib/lumevalib/BrainampVmrk.cpp";

const std::string kHead =
    "Brain Vision Data Exchange Marker File, Version 1.0\r\n"
    "\r\n"
    "[Common Infos]\r\n"
    "Codepage=UTF-8\r\n"
    "DataFile=s1.eeg\r\n"
    "\r\n"
    "[Marker Infos]\r\n"
    "; Each entry: Mk<Marker number>=<Type>,<Description>,<Position in data points>,\r\n";

// A compact view of one marker: kind, code, position (from 0), excluded.
struct View {
    MarkerKind kind;
    std::uint16_t code;
    std::uint32_t position;
    bool excluded;
    bool operator==(const View&) const = default;
};

std::ostream& operator<<(std::ostream& out, const View& v)
{
    return out << "{" << v.kind << "," << v.code << "," << v.position << "," << v.excluded << "}";
}

// Reads a marker file made of kHead and the given definitions, numbered from 1.
BrainampVmrk Read(const std::vector<std::string>& definitions, bool keepOtherMarkers = true)
{
    TempDir dir;
    std::string text = kHead;
    for (std::size_t i = 0; i < definitions.size(); ++i)
        text += "Mk" + std::to_string(i + 1) + "=" + definitions[i] + "\r\n";
    WriteFile(dir / "s1.vmrk", text);
    BrainampVmrk list;
    EXPECT_TRUE(list.Process(console, dir / "s1.vmrk", keepOtherMarkers));
    return list;
}

std::vector<View> Views(const BrainampVmrk& list)
{
    std::vector<View> views;
    for (const auto& m : list.markers) views.push_back({m.kind, m.code, m.position, m.excluded});
    return views;
}

TEST(BrainampVmrk, ReadsEveryNumberedMarkerAndReportsTheGaps)
{
    TempDir dir;
    WriteFile(dir / "s1.vmrk", kHead +
                                   "Mk1=New Segment,,1,1,0,20240101093015250000\r\n"
                                   "Mk2=Stimulus,S  1,100,1,0\r\n"
                                   "Mk4=Stimulus,S  4,400,1,0\r\n");
    BrainampVmrk list;
    CaptureStdout capture;
    ASSERT_TRUE(list.Process(console, dir / "s1.vmrk", false));
    EXPECT_EQ(capture.Finish(),
              "\nWARNING in : lib/lumevalib/lumevalib/BrainampVmrk.cpp (230) BrainampVmrk::Process "
              "marker number missing : " +
                  (dir / "s1.vmrk") + " Mk3\n");
    ASSERT_EQ(list.markers.size(), 3u);
    EXPECT_EQ(list.markers[2].code, 4);
    const CMarker& segment = list.markers[0];
    EXPECT_EQ(segment.text, "New Segment,,1,1,0,20240101093015250000");
    EXPECT_EQ(segment.Date(), "20240101093015250000");
    EXPECT_EQ(View({segment.kind, segment.code, segment.position, segment.excluded}), View({NewSegment, 256, 0, true}));
    const CMarker& stimulus = list.markers[1];
    EXPECT_EQ(stimulus.text, "Stimulus,S  1,100,1,0");
    EXPECT_EQ(stimulus.points, 1);
    EXPECT_EQ(stimulus.Date(), "");
    EXPECT_EQ(list.segments, std::vector<std::size_t>{0});
    EXPECT_EQ(list.mergedCount, 0);
}

TEST(BrainampVmrk, MarkersAreReadInTheOrderOfTheirNumbers)
{
    const struct {
        std::string lines;
        std::vector<std::uint16_t> codes;
        std::string reports;  // "<file>" for the marker file
    } cases[] = {
        {"Mk1=Stimulus,S  1,10,1,0\r\nMk3=Stimulus,S  3,30,1,0\r\nMk2=Stimulus,S  2,20,1,0\r\n", {1, 2, 3}, ""},
        {"Mk1=Stimulus,S  1,10,1,0\r\nMk2=Stimulus,S  2,20,1,0\r\nMk2=Stimulus,S  5,50,1,0\r\n"
         "Mk2=Stimulus,S  6,60,1,0\r\n",
         {1, 2, 5, 6},
         "\nWARNING in : lib/lumevalib/lumevalib/BrainampVmrk.cpp (229) BrainampVmrk::Process "
         "marker number repeated : <file> Mk2\n"},
        {"Mk2=Stimulus,S  2,20,1,0\r\nMk5=Stimulus,S  5,50,1,0\r\n",
         {2, 5},
         "\nWARNING in : lib/lumevalib/lumevalib/BrainampVmrk.cpp (230) BrainampVmrk::Process marker number "
         "missing : <file> Mk1\n\nWARNING in : lib/lumevalib/lumevalib/BrainampVmrk.cpp (230) BrainampVmrk::Process "
         "marker number missing : <file> Mk3 to Mk4\n"},
        // Out of order, with a line skipped and a number missing: the skipped line is told first,
        // then the numbering, as for a file in order.
        {"Mk3=Stimulus,S  3,30,1,0\r\nMk2 Stimulus,S  2,20,1,0\r\nMk1=Stimulus,S  1,10,1,0\r\n",
         {1, 3},
         "\nWARNING in : lib/lumevalib/lumevalib/TextScan.cpp (20) Line does not parse, skipped : <file> line 6\n"
         "\nWARNING in : lib/lumevalib/lumevalib/BrainampVmrk.cpp (230) BrainampVmrk::Process marker number "
         "missing : <file> Mk2\n"},
        // Only the marker section counts; a definition without '=' after its number is reported.
        {"Mk1=Stimulus,S  1,10,1,0\r\nMk2 Stimulus,S  2,20,1,0\r\n[Other]\r\nMk2=Stimulus,S  9,90,1,0\r\n",
         {1},
         "\nWARNING in : lib/lumevalib/lumevalib/TextScan.cpp (20) Line does not parse, skipped : <file> line 6\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFile(dir / "s1.vmrk", "[Common Infos]\r\nDataFile=s1.eeg\r\n\r\n[Marker Infos]\r\n" + c.lines);
        BrainampVmrk list;
        CaptureStdout capture;
        ASSERT_TRUE(list.Process(console, dir / "s1.vmrk", false));
        std::string reports = c.reports;
        for (auto at = reports.find("<file>"); at != std::string::npos; at = reports.find("<file>"))
            reports.replace(at, 6, dir / "s1.vmrk");
        EXPECT_EQ(capture.Finish(), reports) << c.lines;
        std::vector<std::uint16_t> codes;
        for (const CMarker& m : list.markers) codes.push_back(m.code);
        EXPECT_EQ(codes, c.codes) << c.lines;
    }
}

TEST(BrainampVmrk, FieldsAreReadAsDocumented)
{
    struct Case {
        const char* definition;
        std::vector<View> markers;  // empty: the line is skipped
    };
    const Case cases[] = {
        {"Stimulus,S  1,100,1,0", {{Stimulus, 1, 99, false}}},
        {"Stimulus,S 12,100,1,0", {{Stimulus, 12, 99, false}}},
        {"Stimulus,S255,100,1,0", {{Stimulus, 255, 99, false}}},
        {"Stimulus,R  7,100,1,0", {{Stimulus, 7, 99, false}}},   // any letter
        {"Stimulus,,120,1,0", {{Stimulus, 120, 0, false}}},      // empty description: fields shift
        {"Stimulus,254,100,1,0", {{Stimulus, 254, 99, false}}},  // no letter: the whole number
        {"Stimulus, 7,100,1,0", {{Stimulus, 7, 99, false}}},
        {"Stimulus,S65535,100,1,0", {{Stimulus, 65535, 99, false}}},
        {"Stimulus,S65536,100,1,0", {}},  // above 16 bits: skipped, reported
        {"Stimulus,65536,100,1,0", {}},
        {"Stimulus,S  1,100,2147483648,0", {}},                // a size past 32 bits
        {"Stimulus,Sxyz,abc,1,0", {{Stimulus, 0, 0, false}}},  // no number: 0
        {"Stimulus,S  1,0,1,0", {{Stimulus, 1, 0, false}}},    // position 0 does not wrap
        {"Stimulus,S  1,4294967296,1,0", {}},                  // beyond 32 bits: skipped, reported
        {"Stimulus,S  1,4294967297,1,0", {}},
        {"New Segment,,4294967297,1,0,20240101", {}},
        {"Comment,far,4294967297,1,0", {}},
        {"Stimulus,S  1,100", {}},  // too few fields
        {"New Segment", {}},
        {"New Segment,,abc,1,0,20240101", {{NewSegment, 256, 0, true}}},
        {"Comment,Sync On,7630,1,0", {{Other, 0, 7629, true}}},
        {"Event,254,1770,1,0", {{Other, 0, 1769, true}}},  // a number as description
        {"Comment,,500,1,0", {{Other, 0, 499, true}}},
        {"Comment,two, words,42,1,0", {{Other, 0, 41, true}}},  // raw comma in the description
        {"Comment,no position", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // The line is followed by a marker that shows reading goes on.
        const auto list = Read({c.definition, "Stimulus,S  9,9000,1,0"});
        auto expected = c.markers;
        expected.push_back({Stimulus, 9, 8999, false});
        EXPECT_EQ(Views(list), expected) << c.definition;
    }
    EXPECT_EQ(Read({"Stimulus,S  3,100,7,0"}).markers[0].points, 7);
    EXPECT_EQ(Read({"Stimulus,S  3,100,x,0"}).markers[0].points, 0);
    // A number past its field is no marker's number: the line is named, never read as 0.
    CaptureStdout capture;
    EXPECT_TRUE(Read({"Stimulus,S  1,1,1,0", "Stimulus,S70000,100,1,0"}).markers.size() == 1);
    const std::string reports = capture.Finish();
    EXPECT_NE(reports.find("\nWARNING in : lib/lumevalib/lumevalib/BrainampVmrk.cpp (231) BrainampVmrk::Process marker "
                           "position, size or code out of range, skipped : "),
              std::string::npos);
    EXPECT_NE(reports.find("s1.vmrk line "), std::string::npos) << reports;
}

TEST(BrainampVmrk, OtherMarkersAreKeptOnlyOnRequest)
{
    const std::vector<std::string> lines = {"Stimulus,S  1,100,1,0", "Response,R  1,150,1,0", "Comment,hello,160,1,0",
                                            "Stimulus,S  2,200,1,0"};
    EXPECT_EQ(Views(Read(lines, false)), (std::vector<View>{{Stimulus, 1, 99, false}, {Stimulus, 2, 199, false}}));
    EXPECT_EQ(Views(Read(lines, true)),
              (std::vector<View>{
                  {Stimulus, 1, 99, false}, {Other, 0, 149, true}, {Other, 0, 159, true}, {Stimulus, 2, 199, false}}));
}

TEST(BrainampVmrk, StimulusPairsOneSampleApartAreMerged)
{
    struct Case {
        std::vector<std::string> lines;
        std::vector<View> markers;
        std::int32_t merged;
    };
    const Case cases[] = {
        {{"Stimulus,S  1,100,1,0", "Stimulus,S  3,101,1,0"}, {{Stimulus, 1, 99, true}, {Stimulus, 3, 99, false}}, 1},
        {{"Stimulus,S  1,100,1,0", "Stimulus,S300,101,1,0"},
         {{Stimulus, 1, 99, false}, {Stimulus, 300, 100, false}},
         0},
        {{"Stimulus,S  1,100,1,0", "Stimulus,S  3,102,1,0"}, {{Stimulus, 1, 99, false}, {Stimulus, 3, 101, false}}, 0},
        // The third is compared with the second's new place.
        {{"Stimulus,S  1,100,1,0", "Stimulus,S  2,101,1,0", "Stimulus,S  3,102,1,0"},
         {{Stimulus, 1, 99, true}, {Stimulus, 2, 99, false}, {Stimulus, 3, 101, false}},
         1},
        // Only two stimuli in a row count.
        {{"Stimulus,S  1,100,1,0", "Comment,c,100,1,0", "Stimulus,S  3,101,1,0"},
         {{Stimulus, 1, 99, false}, {Other, 0, 99, true}, {Stimulus, 3, 100, false}},
         0},
        {{"New Segment,,100,1,0,2024", "Stimulus,S  3,101,1,0"},
         {{NewSegment, 256, 99, true}, {Stimulus, 3, 100, false}},
         0},
    };
    for (const auto& c : cases) {
        const auto list = Read(c.lines);
        EXPECT_EQ(Views(list), c.markers) << c.lines.back();
        EXPECT_EQ(list.mergedCount, c.merged) << c.lines.back();
    }
}

// The description field of a marker's definition ("s1" of "Stimulus,s1,5,1,0").
std::string Description(const CMarker& marker)
{
    const auto start = marker.text.find(',') + 1;
    return std::string(marker.text.substr(start, marker.text.find(',', start) - start));
}

TEST(BrainampVmrk, SegmentStartsGoBeforeTheMarkersAtTheirPosition)
{
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> order;  // descriptions and dates, in list order
        std::vector<std::size_t> segments;
    };
    const Case cases[] = {
        // Two segment starts alone at one position: the second goes first,
        // and both entries name the index it took.
        {{"New Segment,,10,1,0,A", "New Segment,,10,1,0,B"}, {"B", "A"}, {0, 0}},
        {{"Stimulus,s1,5,1,0", "Stimulus,s2,10,1,0", "Stimulus,s3,10,1,0", "New Segment,,10,1,0,A"},
         {"s1", "A", "s2", "s3"},
         {1}},
        {{"Stimulus,s1,5,1,0", "New Segment,,10,1,0,A"}, {"s1", "A"}, {1}},
        {{"Stimulus,s1,5,1,0", "New Segment,,5,1,0,A", "Stimulus,s2,8,1,0", "New Segment,,8,1,0,B", "Stimulus,s3,8,1,0",
          "New Segment,,8,1,0,C", "Comment,c,11,1,0", "New Segment,,8,1,0,D"},
         {"A", "s1", "C", "B", "s2", "s3", "c", "D"},
         {0, 2, 2, 7}},
        // A merged pair shares its place, so the segment start goes before both.
        {{"Stimulus,S  1,100,1,0", "Stimulus,S  2,101,1,0", "New Segment,,100,1,0,A"}, {"A", "S  1", "S  2"}, {0}},
    };
    for (const auto& c : cases) {
        const auto list = Read(c.lines);
        std::vector<std::string> order;
        for (const auto& m : list.markers)
            order.push_back(m.kind == NewSegment ? std::string(m.Date()) : Description(m));
        EXPECT_EQ(order, c.order) << c.lines.back();
        EXPECT_EQ(list.segments, c.segments) << c.lines.back();
    }
}

TEST(BrainampVmrk, UnreadableFileGivesNoMarker)
{
    TempDir dir;
    BrainampVmrk list;
    CaptureStdout capture;
    EXPECT_FALSE(list.Process(console, dir / "missing.vmrk", true));
    EXPECT_NE(capture.Finish().find("MemoryFile::Read::File::ReadInString"), std::string::npos);
    EXPECT_TRUE(list.markers.empty());
    EXPECT_TRUE(list.segments.empty());
}

TEST(BrainampVmrk, LineEndsAndOddFilesAreReadSafely)
{
    struct Case {
        std::string text;
        std::size_t markers;
    };
    const Case cases[] = {
        {"", 0},
        {"[Marker Infos]\nMk1=Stimulus,S  1,100,1,0\nMk2=Stimulus,S  2,200,1,0\n", 2},  // line feeds only
        {"Mk1=Stimulus,S  1,100,1,0\r\nMk2=Stimulus,S  2,200,1,0", 2},                  // no line end at the end
        {"Mk1=Stimulus,S  1,100,1,0\r", 1},
        {"Mk1=", 0},
        // White space around a definition's key and its '=', as around any key.
        {"[ marker infos ]\n\tMk1 = Stimulus,S  1,100,1,0\n  Mk2\t=Stimulus,S  2,200,1,0 \n", 2},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFile(dir / "s1.vmrk", c.text);
        BrainampVmrk list;
        CaptureStdout capture;
        EXPECT_TRUE(list.Process(console, dir / "s1.vmrk", true));
        EXPECT_EQ(capture.Finish(), "") << c.text;
        ASSERT_EQ(list.markers.size(), c.markers) << c.text;
        if (c.markers == 2) {
            EXPECT_EQ(list.markers[1].text, "Stimulus,S  2,200,1,0");
        }
    }
    // A folder where the marker file should be: reported, no marker.
    std::filesystem::create_directory(dir / "folder.vmrk");
    BrainampVmrk list;
    CaptureStdout capture;
    EXPECT_FALSE(list.Process(console, dir / "folder.vmrk", true));
    EXPECT_NE(capture.Finish().find("MemoryFile::Read::File::ReadInString"), std::string::npos);
    EXPECT_TRUE(list.markers.empty());
}

TEST(CMarker, StartTimeIsTheTimeOfDayInSamples)
{
    struct Case {
        const char* date;
        double rate;
        double startTime;
    };
    const Case cases[] = {
        {"20240101093015250000", 1000.0, 34215250.0},
        {"19991231093015250000", 1000.0, 34215250.0},  // the day plays no part
        {"20240101000000000001", 500.0, 0.0005},
        {"202401010930152", 1000.0, 34215000.002},  // 15 characters: one digit of microseconds
        {"20240101093015", 1000.0, 0.0},            // shorter: no time
        {"", 1000.0, 0.0},
    };
    for (const auto& c : cases) {
        // The date is the last field of a segment start's definition.
        const std::string text = std::string("New Segment,,1,1,0,") + c.date;
        const CMarker segment(NewSegment, text, 0);
        EXPECT_DOUBLE_EQ(StartTimeOfDay(c.date, c.rate), c.startTime) << c.date;
        if (*c.date) {
            EXPECT_EQ(segment.Date(), c.date);
        }
    }
}

TEST(CMarker, ConstructorsSetKindExclusionAndCode)
{
    const CMarker stimulus("Stimulus,S  5,10,2,0", 5, 9, 2);
    const CMarker segment(NewSegment, "New Segment,,1,1,0,2024,,", 0);
    const CMarker other(Other, "Comment,c,3,1,0", 2);
    const CMarker event(2005, "Stimulus,Face,", 1234);
    EXPECT_EQ(View({stimulus.kind, stimulus.code, stimulus.position, stimulus.excluded}),
              View({Stimulus, 5, 9, false}));
    EXPECT_EQ(stimulus.points, 2);
    EXPECT_EQ(View({segment.kind, segment.code, segment.position, segment.excluded}), View({NewSegment, 256, 0, true}));
    EXPECT_EQ(segment.points, 0);
    EXPECT_EQ(View({other.kind, other.code, other.position, other.excluded}), View({Other, 0, 2, true}));
    EXPECT_EQ(View({event.kind, event.code, event.position, event.excluded}), View({Other, 2005, 1234, false}));
    EXPECT_EQ(segment.Date(), "2024");  // the last field that is not empty
    EXPECT_EQ(other.Date(), "");
    EXPECT_EQ(event.text, "Stimulus,Face,");
    EXPECT_EQ(event.channel, 0);
}

TEST(BrainampVmrk, OutputRenumbersMarkersAndKeepsHeadAndTail)
{
    TempDir dir;
    WriteFile(dir / "s1.vmrk", kHead +
                                   "Mk1=New Segment,,1,1,0,20240101093015250000\r\n"
                                   "Mk2=Stimulus,S  1,100,1,0\r\n"
                                   "Mk3=Comment,note,150,1,0\r\n"
                                   "\r\n"
                                   "[Marker User Infos]\r\n"
                                   "Prop1=Mk2,string,name,value\r\n");
    BrainampVmrk list;
    ASSERT_TRUE(list.Process(console, dir / "s1.vmrk", true));
    list.markers.insert(list.markers.begin() + 2, CMarker(2005, "Stimulus,S2005,100,1,0", 99));
    list.markers[1].position = 5000;  // positions changed in memory do not reach the file
    ASSERT_TRUE(list.SaveEegLab(console, dir / "ev-s1.eeg", dir / "s1.eeg"));
    EXPECT_EQ(ReadFile(dir / "ev-s1.vmrk"),
              "Brain Vision Data Exchange Marker File, Version 1.0\r\n"
              "\r\n"
              "[Common Infos]\r\n"
              "Codepage=UTF-8\r\n"
              "DataFile=ev-s1.eeg\r\n"
              "\r\n"
              "[Marker Infos]\r\n"
              "; Each entry: Mk<Marker number>=<Type>,<Description>,<Position in data points>,\r\n"
              "Mk1=New Segment,,1,1,0,20240101093015250000\r\n"
              "Mk2=Stimulus,S  1,100,1,0\r\n"
              "Mk3=Stimulus,S2005,100,1,0\r\n"
              "Mk4=Comment,note,150,1,0\r\n"
              "\r\n\r\n"
              "[Marker User Infos]\r\n"
              "Prop1=Mk2,string,name,value\r\n");
}

TEST(BrainampVmrk, OutputOfABrokenMarkerBlockHoldsEachMarkerOnce)
{
    // A blank line and comments inside the marker block: the markers after
    // them are read and renumbered, so their old lines must not follow again.
    TempDir dir;
    const std::string path = std::string(OMBRIX_FIXTURES) + "/brainvision/broken-block.vmrk";
    const std::string source = ReadFile(path);
    ASSERT_FALSE(source.empty()) << path;
    WriteFile(dir / "s1.vmrk", source);
    BrainampVmrk list;
    ASSERT_TRUE(list.Process(console, dir / "s1.vmrk", true));
    ASSERT_EQ(list.markers.size(), 5u);
    ASSERT_TRUE(list.SaveEegLab(console, dir / "out.dat", dir / "s1.dat"));
    const std::string written = ReadFile(dir / "out.vmrk");
    EXPECT_EQ(written.substr(written.find("Mk1=")),
              "Mk1=New Segment,,1,1,0\r\n"
              "Mk2=Stimulus,S  1,487,1,0\r\n"
              "Mk3=Comment,square [brackets],500,1,0\r\n"
              "Mk4=Stimulus,254,620,1,0\r\n"
              "Mk5=Comment,after the gap,630,1,0\r\n"
              "\r\n\r\n"
              ";Markers without a prefix\r\n"
              "\r\n"
              "[Marker User Infos]\r\n"
              "; Each entry: Prop<Number>=Mk<Marker number>,<Type>,<Name>,<Value>\r\n");
    EXPECT_NE(written.find("DataFile=out.dat\r\n"), std::string::npos);

    // Read back: the same definitions in the same order.
    BrainampVmrk again;
    ASSERT_TRUE(again.Process(console, dir / "out.vmrk", true));
    ASSERT_EQ(again.markers.size(), list.markers.size());
    for (std::size_t i = 0; i < list.markers.size(); ++i) EXPECT_EQ(again.markers[i].text, list.markers[i].text);
}

TEST(BrainampVmrk, OutputWithoutMarkers)
{
    TempDir dir;
    WriteFile(dir / "s1.vmrk", "[Common Infos]\nDataFile=s1.eeg\n[Marker Infos]\n");
    BrainampVmrk list;
    ASSERT_TRUE(list.Process(console, dir / "s1.vmrk", true));
    ASSERT_TRUE(list.SaveEegLab(console, dir / "out.eeg", dir / "s1.eeg"));
    EXPECT_EQ(ReadFile(dir / "out.vmrk"), "[Common Infos]\r\nDataFile=out.eeg\r\n[Marker Infos]\r\n\r\n\r\n");

    // A source ending without a line end: the first marker starts a line of its own.
    WriteFile(dir / "s2.vmrk", "[Marker Infos]");
    BrainampVmrk second;
    ASSERT_TRUE(second.Process(console, dir / "s2.vmrk", true));
    second.markers.push_back(CMarker(2005, "Stimulus,S2005,100,1,0", 99));
    ASSERT_TRUE(second.SaveEegLab(console, dir / "out.eeg", dir / "s2.eeg"));
    EXPECT_EQ(ReadFile(dir / "out.vmrk"), "[Marker Infos]\r\nMk1=Stimulus,S2005,100,1,0\r\n\r\n\r\n");
}

// Sections are found by their names wherever they stand and written once where they stand: the
// marker section's definitions give way to the list, every other line is kept, and every line of
// the copy ends in CRLF whatever the source's lines end with.
TEST(BrainampVmrk, OutputKeepsEverySectionWhereItStands)
{
    const struct {
        const char* what;
        std::string source;                // lines ended by '\n', written in each form of line end
        std::vector<std::string> markers;  // what the source's markers are read as
        std::string copy;                  // with S2005 added after the first marker
    } cases[] = {
        {"marker section first",
         "Brain Vision Data Exchange Marker File, Version 1.0\n\n[Marker Infos]\n; Each entry\n"
         "Mk1=Stimulus,S  1,100,1,0\nMk2=Stimulus,S  2,200,1,0\n\n[Common Infos]\nCodepage=UTF-8\nDataFile=s1.eeg\n",
         {"Stimulus,S  1,100,1,0", "Stimulus,S  2,200,1,0"},
         "Brain Vision Data Exchange Marker File, Version 1.0\r\n\r\n[Marker Infos]\r\n; Each entry\r\n"
         "Mk1=Stimulus,S  1,100,1,0\r\nMk2=Stimulus,S2005,100,1,0\r\nMk3=Stimulus,S  2,200,1,0\r\n\r\n\r\n"
         "[Common Infos]\r\nCodepage=UTF-8\r\nDataFile=out.eeg\r\n"},
        {"a marker section without definitions between two others",
         "[Common Infos]\nDataFile=s1.eeg\n\n[Marker Infos]\n; none yet\n\n[Marker User Infos]\nProp1=x\n",
         {},
         "[Common Infos]\r\nDataFile=out.eeg\r\n\r\n[Marker Infos]\r\n; none yet\r\nMk1=Stimulus,S2005,100,1,0\r\n"
         "\r\n\r\n[Marker User Infos]\r\nProp1=x\r\n"},
        {"definitions in another section are no markers and stay",
         "[Marker Infos]\nMk1=Stimulus,S  1,100,1,0\n[Marker User Infos]\nProp1=Mk1\nMk9=Stimulus,S  9,900,1,0\n"
         "[Common Infos]\nDataFile=s1.eeg",
         {"Stimulus,S  1,100,1,0"},
         "[Marker Infos]\r\nMk1=Stimulus,S  1,100,1,0\r\nMk2=Stimulus,S2005,100,1,0\r\n\r\n\r\n"
         "[Marker User Infos]\r\nProp1=Mk1\r\nMk9=Stimulus,S  9,900,1,0\r\n[Common Infos]\r\nDataFile=out.eeg\r\n"},
        {"no sections: every definition is a marker",
         "DataFile=s1.eeg\nMk1=Stimulus,S  1,100,1,0\n\n\n; end\n",
         {"Stimulus,S  1,100,1,0"},
         "DataFile=out.eeg\r\nMk1=Stimulus,S  1,100,1,0\r\nMk2=Stimulus,S2005,100,1,0\r\n\r\n\r\n; end\r\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        for (const std::string end : {"\n", "\r\n", "\r"}) {
            SCOPED_TRACE(std::string(c.what) + (end == "\r" ? ", CR" : end == "\n" ? ", LF" : ", CRLF"));
            WriteFile(dir / "s1.vmrk", WithLineEnds(c.source, end));
            BrainampVmrk list;
            CaptureStdout capture;
            ASSERT_TRUE(list.Process(console, dir / "s1.vmrk", true));
            EXPECT_EQ(capture.Finish(), "");
            std::vector<std::string> texts;
            for (const CMarker& m : list.markers) texts.emplace_back(m.text);
            EXPECT_EQ(texts, c.markers);
            list.markers.insert(list.markers.begin() + (list.markers.empty() ? 0 : 1),
                                CMarker(2005, "Stimulus,S2005,100,1,0", 99));
            ASSERT_TRUE(list.SaveEegLab(console, dir / "out.eeg", dir / "s1.eeg"));
            EXPECT_EQ(ReadFile(dir / "out.vmrk"), c.copy);
        }
    }
}

TEST(BrainampVmrk, OutputFailuresAreReported)
{
    TempDir dir;
    BrainampVmrk list;
    {
        CaptureStdout capture;
        EXPECT_FALSE(list.SaveEegLab(console, dir / "out.eeg", dir / "none.eeg"));
        EXPECT_NE(
            capture.Finish().find("\nERROR in : " + kVmrk + " (223) BrainampVhdr::SaveLumeva::MemoryFile::Read \n"),
            std::string::npos);
    }
    WriteFile(dir / "s1.vmrk", kHead);
    WriteFile(dir / "blocked", "");
    CaptureStdout capture;
    EXPECT_FALSE(list.SaveEegLab(console, dir / "blocked/out.eeg", dir / "s1.eeg"));
    EXPECT_NE(capture.Finish().find("File::Write::pf"), std::string::npos);
}

TEST(BrainampVmrk, ReadsRealMarkerFiles)
{
    const std::string root = testsupport::RealRecordingsRoot() + "/mne-python/";
    if (!testsupport::Exists(root + "test.vmrk"))
        GTEST_SKIP() << "no real recordings at " << testsupport::RealRecordingsRoot();
    BrainampVmrk list;
    ASSERT_TRUE(list.Process(console, root + "test.vmrk", true));
    ASSERT_EQ(list.markers.size(), 14u);
    EXPECT_EQ(list.markers[0].kind, NewSegment);
    EXPECT_EQ(list.markers[0].Date(), "20131113161403794232");
    EXPECT_EQ(list.markers[3].text, "Event,254,1770,1,0");
    EXPECT_EQ(list.markers[3].position, 1769u);  // its position, not its number-like description
    for (std::size_t i = 1; i < list.markers.size(); ++i)
        EXPECT_LE(list.markers[i - 1].position, list.markers[i].position) << list.markers[i].text;
}

TEST(BrainampVmrk, RealMarkerFilesSurviveTheOutputCopy)
{
    // Every real marker file is read, written as an output copy and read
    // back with the same definitions in the same order.
    const auto files = testsupport::RealRecordingFiles({".vmrk"});
    if (files.empty()) GTEST_SKIP() << "no real recordings at " << testsupport::RealRecordingsRoot();
    for (const std::string& path : files) {
        const std::filesystem::path real(path);
        TempDir dir;
        const std::string source = dir / real.stem().string() + ".eeg";
        WriteFile(dir / real.filename().string(), ReadFile(path));
        BrainampVmrk list;
        ASSERT_TRUE(list.Process(console, path, true));
        for (std::size_t segment : list.segments) {
            ASSERT_LT(segment, list.markers.size());
            EXPECT_EQ(list.markers[segment].kind, NewSegment);
        }
        ASSERT_TRUE(list.SaveEegLab(console, dir / "ev-copy.eeg", source)) << path;
        BrainampVmrk again;
        ASSERT_TRUE(again.Process(console, dir / "ev-copy.vmrk", true));
        ASSERT_EQ(again.markers.size(), list.markers.size()) << path;
        for (std::size_t i = 0; i < list.markers.size(); ++i)
            EXPECT_EQ(again.markers[i].text, list.markers[i].text) << path;
    }
}

}  // namespace

TEST(MarkerTexts, EveryPieceStaysWhereItIsWhenTheStoreGrowsAndMoves)
{
    // A text short enough to lie inside a string object, pieces past one block and one larger
    // than a block: each view reads its own bytes after the store has grown and been moved twice.
    MarkerTexts texts;
    std::vector<std::pair<std::string_view, std::string>> pieces;
    const std::string_view shortText = "Mk1=a,1";
    pieces.emplace_back(texts.Keep(Lumeva::TextBytes(shortText.begin(), shortText.end())), "Mk1=a,1");
    for (int i = 0; i < 20000; ++i) {
        const std::string piece = "Stimulus,S" + std::to_string(2000 + i % 64) + "," + std::to_string(i) + ",1,0";
        pieces.emplace_back(texts.Add(piece), piece);
    }
    const std::string large(200000, 'x');
    pieces.emplace_back(texts.Add(large), large);
    pieces.emplace_back(texts.Add("after"), "after");
    MarkerTexts moved(std::move(texts));
    MarkerTexts again;
    again = std::move(moved);
    again.Add("more");
    for (const auto& [view, piece] : pieces) ASSERT_EQ(view, piece);

    // A marker list read from a file keeps its markers' texts when the list is moved.
    TempDir dir;
    WriteFile(dir / "s1.vmrk", "Mk1=a,1\n");
    BrainampVmrk list;
    ASSERT_TRUE(list.Process(console, dir / "s1.vmrk", true));
    BrainampVmrk holder = std::move(list);
    ASSERT_EQ(holder.markers.size(), 1u);
    EXPECT_EQ(holder.markers[0].text, "a,1");
}

TEST(BrainampVmrk, ANumberOutOfOrderLateInTheFileGivesWhatTheSortedFileGives)
{
    // The second file is read into a list that holds the first one's markers, its first stimulus
    // one sample after their last (so the two merge), and its numbers turn back after a merged
    // pair of its own: the list, its exclusions and merge count are those of the sorted file.
    TempDir dir;
    const std::string head = "[Marker Infos]\r\n";
    WriteFile(dir / "a.vmrk", head + "Mk1=Stimulus,S  1,10,1,0\r\n");
    const std::string defs[] = {"Mk1=Stimulus,S  2,11,1,0\r\n", "Mk2=Stimulus,S  3,20,1,0\r\n",
                                "Mk3=Stimulus,S  4,21,1,0\r\n", "Mk5=Stimulus,S  6,50,1,0\r\n",
                                "Mk4=Stimulus,S  5,40,1,0\r\n"};
    WriteFile(dir / "late.vmrk", head + defs[0] + defs[1] + defs[2] + defs[3] + defs[4]);
    WriteFile(dir / "sorted.vmrk", head + defs[0] + defs[1] + defs[2] + defs[4] + defs[3]);
    auto read = [&](const std::string& second) {
        BrainampVmrk list;
        EXPECT_TRUE(list.Process(console, dir / "a.vmrk", true));
        EXPECT_TRUE(list.Process(console, dir / second, true));
        std::vector<View> views = Views(list);
        views.push_back({Other, static_cast<std::uint16_t>(list.mergedCount), 0, false});
        return views;
    };
    const std::vector<View> sorted = read("sorted.vmrk");
    EXPECT_EQ(read("late.vmrk"), sorted);
    EXPECT_EQ(sorted, (std::vector<View>{{Stimulus, 1, 9, true},
                                         {Stimulus, 2, 9, false},
                                         {Stimulus, 3, 19, true},
                                         {Stimulus, 4, 19, false},
                                         {Stimulus, 5, 39, false},
                                         {Stimulus, 6, 49, false},
                                         {Other, 2, 0, false}}));
}
