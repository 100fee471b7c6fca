#include <gtest/gtest.h>

#include "TestSupport.h"
#include "insertion/EventStimMap.h"
#include "model/EventTables.h"
#include "model/StimulationMap.h"
#include "text/RunContext.h"

namespace {
// Tells the console, where the tests read what the library told.
RunContext context;
}  // namespace

namespace {

using testsupport::CaptureStdout;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kStimulationMap = "lib/lumevalib/lumevalib/StimulationMap.cpp";

std::vector<std::tuple<std::uint16_t, std::string, std::uint32_t>> Entries(const StimulationMap& map)
{
    std::vector<std::tuple<std::uint16_t, std::string, std::uint32_t>> entries;
    for (const auto& [code, entry] : map) entries.emplace_back(code, entry.name, entry.count);
    return entries;
}

TEST(StimulationMap, AddCountsAndKeepsTheFirstName)
{
    StimulationMap map;
    map.Add(20, "Fixation");
    map.Add(20, "Fixation");
    map.Add(20, "Other");
    map[7].count = 65535;
    map.Add(7, "Past16Bits");
    EXPECT_EQ(Entries(map), (decltype(Entries(map)){{7, "", 65536}, {20, "Fixation", 3}}));
}

TEST(StimulationMap, WritesTheColumnLayoutAndReadsItBack)
{
    TempDir dir;
    const std::string path = dir / "s.eeg.event.txt";
    WriteFile(path, "old content that must go\n");
    StimulationMap map;
    map.Add(20, "Fixation");
    map[20].count = 48;
    map[300];  // a lookup of an unknown code: empty name
    map.Add(2005, "a_name_longer_than_thirty_characters");
    map.Add(65535, "Last");
    ASSERT_TRUE(StimulationMap::Write(context, path, map));
    // Lines end as text files do on the system that writes them.
#ifdef _WIN32
    const std::string end = "\r\n";
#else
    const std::string end = "\n";
#endif
    EXPECT_EQ(ReadFile(path), "20        Fixation                       48" + end +
                                  "300       code300                        0" + end +
                                  "2005      a_name_longer_than_thirty_characters 1" + end +
                                  "65535     Last                           1" + end);

    StimulationMap back;
    back.Add(1, "Kept");
    back.Add(20, "Replaced");
    ASSERT_TRUE(StimulationMap::Read(context, path, back));
    map[300].name = "code300";
    map.Add(1, "Kept");
    EXPECT_EQ(Entries(back), Entries(map));

    ASSERT_TRUE(StimulationMap::Write(context, path, StimulationMap()));
    EXPECT_EQ(ReadFile(path), "");
}

TEST(StimulationMap, ReadSkipsEachLineThatIsNoEntryWithAWarning)
{
    const struct {
        std::string text;
        std::vector<std::uint16_t> codes;
        std::vector<int> skipped;  // lines reported
    } cases[] = {
        {"1 A 2\n3\tB\t4\r\n", {1, 3}, {}},  // single blanks, tabs and CR LF
        {"1 A 2\n3 B 4", {1, 3}, {}},        // the last line without a line end
        {"\xEF\xBB\xBF"
         "1 A 2\n",
         {1},
         {}},                                        // a byte-order mark
        {"1 A 2\n\n  \n3 B 4\n", {1, 3}, {}},        // blank lines
        {"1 A 2\n70000 B 4\n5 C 6\n", {1, 5}, {2}},  // code beyond 16 bits
        {"1 A 2\n3 B x\n5 C 6\n", {1, 5}, {2}},      // count not a number
        {"1 Two Words 2\n5 C 6\n", {5}, {1}},        // a name with a blank
        {"1 A 2 3\n5 C\n7 D 8\n", {7}, {1, 2}},      // a field too many, one too few
        {"1 A 70000\n", {1}, {}},                    // counts hold 32 bits
        {"1 A 4294967296\n", {}, {1}},               // but no more
        {"-1 Minus 2\n", {65535}, {}},               // stream extraction wraps a minus sign
        {"", {}, {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteFile(dir / "log", c.text);
        StimulationMap map;
        CaptureStdout capture;
        ASSERT_TRUE(StimulationMap::Read(context, dir / "log", map)) << c.text;
        std::string expected;
        for (const int line : c.skipped)
            expected += "\nWARNING in : lib/lumevalib/lumevalib/TextScan.cpp (20) Line does not parse, skipped : " +
                        (dir / "log") + " line " + std::to_string(line) + "\n";
        EXPECT_EQ(capture.Finish(), expected) << c.text;
        std::vector<std::uint16_t> read;
        for (const auto& entry : map) read.push_back(entry.first);
        EXPECT_EQ(read, c.codes) << c.text;
    }
}

TEST(StimulationMap, ReportsFilesItCannotUse)
{
    TempDir dir;
    StimulationMap map;
    CaptureStdout capture;
    EXPECT_FALSE(StimulationMap::Read(context, dir / "missing", map));
    EXPECT_FALSE(StimulationMap::Read(context, dir.path(), map));
    EXPECT_FALSE(StimulationMap::Write(context, dir / "no/such/log", map));
    EXPECT_EQ(capture.Finish(),
              "\nERROR in : " + kStimulationMap + " (43) File doesn't exist :  " + (dir / "missing") + "\n" +
                  "\nERROR in : " + kStimulationMap + " (47) Opening log file :  " + dir.path() + "\n" +
                  "\nERROR in : " + kStimulationMap + " (27) Opening log file :  " + (dir / "no/such/log") + "\n");
}

// Every entry is kept as written, in position then code order: two entries with one position and
// code are two stimulations, and a code or position no marker can take is still an entry, for
// the insertion to account for.
TEST(EventStimMap, ReadsInPositionThenCodeOrder)
{
    TempDir dir;
    WriteFile(dir / "stim.txt",
              "9 Nine 100\n"
              "3 Three 100\n"
              "5 FaceLeft 4000000000\n"
              "7 FaceRight 5\n"
              "3 Again 100\n"
              "70000 TooBig 1\n"
              "1 Two words 1\n"
              "-3 Negative -5\n"
              "1 ReadOn 1\n");
    RunContext context;
    EventStimMap table;
    CaptureStdout skipped;
    ASSERT_TRUE(table.Read(context, dir / "stim.txt"));
    EXPECT_EQ(skipped.Finish(),
              "\nWARNING in : lib/lumevalib/lumevalib/TextScan.cpp (20) Line does not parse, skipped : " +
                  (dir / "stim.txt") + " line 7\n");
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string, std::size_t>> entries;
    for (const EventStim& e : table) entries.emplace_back(e.position, e.code, e.name, e.line);
    EXPECT_EQ(entries, (decltype(entries){{-5, -3, "Negative", 8},
                                          {1, 1, "ReadOn", 9},
                                          {1, 70000, "TooBig", 6},
                                          {5, 7, "FaceRight", 4},
                                          {100, 3, "Three", 2},
                                          {100, 3, "Again", 5},
                                          {100, 9, "Nine", 1},
                                          {4000000000, 5, "FaceLeft", 3}}));

    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {" \n", 0},
        {"5 A 12034\n7 B 15010", 2},
        {"5 A 12034\n7 B 15010\n", 2},
        {"5 A 4294967296\n", 1},
        {"5 A 99999999999999999999\n", 0},
        {"5 A 1 2\n", 0},
    };
    for (const auto& [text, size] : cases) {
        WriteFile(dir / "stim.txt", text);
        EventStimMap map;
        CaptureStdout reports;
        ASSERT_TRUE(map.Read(context, dir / "stim.txt")) << text;
        reports.Finish();
        EXPECT_EQ(map.size(), size) << text;
    }

    CaptureStdout capture;
    EXPECT_FALSE(table.Read(context, dir / "missing.txt"));
    EXPECT_EQ(capture.Finish(), "\nERROR in : lib/lumevalib/lumevalib/EventStimMap.cpp (9) Opening log file :  " +
                                    (dir / "missing.txt") + "\n");
}

}  // namespace

// A fixed-width row gives back the text put into it, without its padding, whatever the text holds:
// the MAT writer and the Python module read the rows alike through RowText.
TEST(EventTableRows, ARowGivesBackItsTextWithoutItsPadding)
{
    const struct {
        std::string text;
        std::string_view read;
    } cases[] = {
        {"face.bmp", "face.bmp"},  // the whole width
        {"", ""},
        {std::string("a\0b", 3), std::string_view("a\0b", 3)},  // a NUL inside the text stays
        {"abcdefghijkl", "abcdefgh"},                           // cut to the width
        {"abcdefg\xC3\xA9", "abcdefg"},                         // never inside a UTF-8 character
    };
    std::string rows(5 * 8, 'x');
    for (std::size_t i = 0; i < std::size(cases); ++i) PutRow(rows, 8, i, cases[i].text);
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(RowText(rows, 8, i), cases[i].read) << i;
    EXPECT_EQ(RowText(rows, 8, 5), "");  // past the last row
}
