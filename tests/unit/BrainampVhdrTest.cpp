#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "RecordingFiles.h"
#include "TestSupport.h"
#include "brainvision/BrainampVhdr.h"
#include "text/RunContext.h"

namespace {

using testsupport::CaptureStdout;
using testsupport::ReadFile;
using testsupport::SectionsReversed;
using testsupport::TempDir;
using testsupport::WithLineEnds;
using testsupport::WriteFile;

// Tells the console, which the tests capture.
RunContext console;

const std::string kVhdr = "lib/lumevalib/lumevalib/BrainampVhdr.cpp";
const std::string kFile = "lib/lumevalib/lumevalib/File.cpp";

// The header of a current recorder: channel lines carry a unit after their
// resolution, and some fields are left empty.
const std::string kRecorderHeader =
    "Brain Vision Data Exchange Header File Version 1.0\r\n"
    "\r\n"
    "[Common Infos]\r\n"
    "Codepage=UTF-8\r\n"
    "DataFile=s1.eeg\r\n"
    "MarkerFile=s1.vmrk\r\n"
    "DataFormat=BINARY\r\n"
    "; Data orientation: MULTIPLEXED=ch1,pt1, ch2,pt1 ...\r\n"
    "DataOrientation=VECTORIZED\r\n"
    "DataType=TIMEDOMAIN\r\n"
    "NumberOfChannels=7 channels\r\n"
    "; Sampling interval in microseconds\r\n"
    "SamplingInterval=2000.5\r\n"
    "SegmentationType=MARKERBASED\r\n"
    "SegmentDataPoints=1200\r\n"
    "\r\n"
    "[Binary Infos]\r\n"
    "BinaryFormat=IEEE_FLOAT_32\r\n"
    "\r\n"
    "[Channel Infos]\r\n"
    "; Each entry: Ch<Channel number>=<Name>,<Reference channel name>,\r\n"
    "; <Resolution in \"Unit\">,<Unit>, Future extensions..\r\n"
    "Ch1=Fp1,,0.5,\xC2\xB5V\r\n"
    "Ch2=Fp2,REF,0.1\r\n"
    "Ch3=Cz\r\n"
    "Ch4=,,0.25\r\n"
    "Ch5=O1,,,\xC2\xB5V\r\n"
    "Ch6=O2,,abc,\xC2\xB5V\r\n"
    "\r\n"
    "[Coordinates]\r\n"
    "Ch7=1,-90,-72\r\n";

TEST(BrainampVhdr, ReadsTheHeaderRecord)
{
    TempDir dir;
    const std::string path = dir / "s1.vhdr";
    WriteFile(path, kRecorderHeader);
    BrainampVhdr header;
    CaptureStdout capture;
    ASSERT_TRUE(header.Process(console, path));
    // Ch7 has its line in another section: none in [Channel Infos].
    EXPECT_EQ(capture.Finish(), "\nWARNING in : " + kVhdr +
                                    " (75) BrainampVhdr::Process channels without a line in "
                                    "[Channel Infos], empty name and gain 1 : " +
                                    path + " Ch7\n");
    EXPECT_EQ(header.dataOrientation, Orientation::Vectorized);
    EXPECT_EQ(header.dataType, DomainType::TimeDomain);
    EXPECT_EQ(header.nbOfChannels, 7);  // leading number of "7 channels"
    EXPECT_DOUBLE_EQ(header.samplingInterval, 2000.5);
    EXPECT_EQ(header.segmentationType, Segmentation::MarkerBased);
    EXPECT_EQ(header.segmentDataPoints, 1200);
    EXPECT_EQ(header.binaryFormat, SampleType::Float32);
    EXPECT_EQ(header.nbOfSamples, 0);
    // Name is field 1 and gain field 3 (the resolution), empty fields counted;
    // no number there, or no channel line in its section, means gain 1.
    const std::vector<std::string> names = {"Fp1", "Fp2", "Cz", "", "O1", "O2", ""};
    const std::vector<double> gains = {0.5, 0.1, 1.0, 0.25, 1.0, 1.0, 1.0};
    EXPECT_EQ(header.channelNames, names);
    EXPECT_EQ(header.channelGains, gains);
    // The unit is field 4, empty where the line stops before it.
    const std::vector<std::string> units = {"\xC2\xB5V", "", "", "", "\xC2\xB5V", "\xC2\xB5V", ""};
    EXPECT_EQ(header.channelUnits, units);
    // The reference is field 2, empty where the line leaves it empty or stops before it.
    const std::vector<std::string> references = {"", "REF", "", "", "", "", ""};
    EXPECT_EQ(header.channelReferences, references);
}

// Sections are found by their names wherever they stand, and lines end alike whatever their ends:
// every form of the recorder's header gives its record and its reports.
TEST(BrainampVhdr, EveryFormOfAHeaderGivesItsRecord)
{
    struct Record {
        std::vector<std::string> names, units;
        std::vector<double> gains;
        double interval;
        std::uint16_t channels;
        SampleType format;
        Orientation orientation;
        std::string reports;
        bool operator==(const Record&) const = default;
    };
    TempDir dir;
    const std::string path = dir / "s1.vhdr";
    const auto read = [&](const std::string& text) {
        WriteFile(path, text);
        BrainampVhdr header;
        CaptureStdout capture;
        EXPECT_TRUE(header.Process(console, path));
        return Record{header.channelNames, header.channelUnits, header.channelGains,    header.samplingInterval,
                      header.nbOfChannels, header.binaryFormat, header.dataOrientation, capture.Finish()};
    };
    const Record plain = read(kRecorderHeader);
    const std::pair<const char*, std::string> forms[] = {
        {"line feeds", WithLineEnds(kRecorderHeader, "\n")},
        {"carriage returns", WithLineEnds(kRecorderHeader, "\r")},
        {"sections in reverse order", SectionsReversed(kRecorderHeader)},
        {"reverse order, carriage returns", WithLineEnds(SectionsReversed(kRecorderHeader), "\r")},
        {"byte-order mark, no final line end", "\xEF\xBB\xBF" + kRecorderHeader.substr(0, kRecorderHeader.size() - 2)},
        {"every line after the first indented", WithLineEnds(kRecorderHeader, "\r\n ")},
    };
    for (const auto& [what, text] : forms) EXPECT_EQ(read(text), plain) << what;

    // A channel name with brackets is a name, not the start of another section; a comma the
    // format wrote as "\1" is a comma again, in a name and in a unit.
    const Record named = read(
        "[Common Infos]\nNumberOfChannels=3\n[Channel Infos]\nCh1=Fp[1],,0.5\nCh2=F4\\1foo,REF\\1a,0.25,"
        "\xC2\xB5V\\1x\nCh3=O1\n");
    EXPECT_EQ(named.names, (std::vector<std::string>{"Fp[1]", "F4,foo", "O1"}));
    EXPECT_EQ(named.gains, (std::vector<double>{0.5, 0.25, 1.0}));
    EXPECT_EQ(named.units, (std::vector<std::string>{"", "\xC2\xB5V,x", ""}));
    EXPECT_EQ(named.reports, "");
}

TEST(BrainampVhdr, KeywordsAndNumbersFallBackAsDocumented)
{
    struct Case {
        const char* common;
        Orientation orientation;
        DomainType type;
        Segmentation segmentation;
        double interval;
    };
    const Case cases[] = {
        // Missing keys take the defaults MULTIPLEXED and FREQUENCYDOMAIN.
        {"", Orientation::Multiplexed, DomainType::FrequencyDomain, Segmentation::NotSegmented, 0.0},
        // Keywords match exactly, case included.
        {"DataOrientation=multiplexed\nDataType=TIMEDOMAIN \nSegmentationType=markerbased\n", Orientation::Unknown,
         DomainType::TimeDomain, Segmentation::NotSegmented, 0.0},
        // A value that does not begin with a number reads 0.
        {"SamplingInterval=abc\n", Orientation::Multiplexed, DomainType::FrequencyDomain, Segmentation::NotSegmented,
         0.0},
        {"SamplingInterval= 1e3 us\n", Orientation::Multiplexed, DomainType::FrequencyDomain,
         Segmentation::NotSegmented, 1000.0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "h.vhdr";
        WriteFile(path, std::string("[Common Infos]\nNumberOfChannels=1\n") + c.common + "[Channel Infos]\nCh1=A\n");
        BrainampVhdr header;
        ASSERT_TRUE(header.Process(console, path)) << c.common;
        EXPECT_EQ(header.dataOrientation, c.orientation) << c.common;
        EXPECT_EQ(header.dataType, c.type) << c.common;
        EXPECT_EQ(header.segmentationType, c.segmentation) << c.common;
        EXPECT_DOUBLE_EQ(header.samplingInterval, c.interval) << c.common;
        EXPECT_EQ(header.binaryFormat, SampleType::Int16) << c.common;  // no [Binary Infos]: INT_16
    }
}

TEST(BrainampVhdr, BinaryFormatIsAPrefixTest)
{
    const std::pair<const char*, SampleType> cases[] = {
        {"INT_16", SampleType::Int16},
        {"INT_16_LE", SampleType::Int16},
        {"IEEE_FLOAT_32", SampleType::Float32},
        {"IEEE_FLOAT_64", SampleType::Float64},
        {"UINT_16", SampleType::Unknown},
        {"int_16", SampleType::Unknown},
        {"", SampleType::Unknown} /* empty value: the key's own text */,
    };
    TempDir dir;
    const std::string path = dir / "h.vhdr";
    for (const auto& [value, format] : cases) {
        WriteFile(path, std::string("[Binary Infos]\r\nBinaryFormat=") + value + "\r\n");
        BrainampVhdr header;
        EXPECT_EQ(header.ReadBinaryFormat(console, path), format) << value;
        EXPECT_EQ(header.binaryFormat, header.ReadBinaryFormat(console, path));
    }
    WriteFile(path, "[Common Infos]\nNumberOfChannels=1\n");
    BrainampVhdr header;
    EXPECT_EQ(header.ReadBinaryFormat(console, path), SampleType::Int16);
}

TEST(BrainampVhdr, LookupMatchingRules)
{
    TempDir dir;
    const std::string path = dir / "h.vhdr";
    WriteFile(path,
              "Key=before the section\n"
              "\n"
              "[Channel Infos]\n"
              "Ch10=ten\n"
              "Ch1=one\n"
              " [Common Infos] \r\n"
              "; a comment that names Comment=in a comment\n"
              "Comment=real\n"
              "Empty=\n"
              "Equals=a=b==\n"
              "Spaced=\t padded value \r\n"
              "; a [bracketed] comment opens no section\n"
              "After=found\n"
              "[Other] ; a line with more than its name opens none either\n"
              "Later=found\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Common Infos", "Comment", "real"},  // the key is the text before the first '='
        {"Common Infos", "Empty", ""},        // nothing after '='
        {"Common Infos", "Equals", "a=b=="},  // the value runs from the first '='
        {"Common Infos", "Spaced", "padded value"},
        {"Common Infos", "After", "found"},  // behind the bracketed comment
        {"Common Infos", "Later", "found"},
        {"Common Infos", "Key", "default"},  // lines before the section are not searched
        {"Channel Infos", "Ch1", "one"},     // a section before another; Ch10 is not Ch1
        {"Channel", "Ch1", "default"},       // a section is found by its whole name
        {"Other", "Later", "default"},
        {"Missing", "Comment", "default"},
    };
    std::vector<std::string> values;
    CaptureStdout capture;
    for (const auto& c : cases)
        values.push_back(BrainampVhdr().GetHeaderValue(console, path, c.section, c.key, "default"));
    EXPECT_EQ(capture.Finish(), "");
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(values[i], cases[i].expected) << cases[i].key;
}

TEST(BrainampVhdr, UnreadableOrEmptyHeaderGivesEmptyText)
{
    TempDir dir;
    const std::string empty = dir / "empty.vhdr";
    WriteFile(empty, "");
    const std::string missing = dir / "missing.vhdr";
    CaptureStdout capture;
    EXPECT_EQ(BrainampVhdr().GetHeaderValue(console, empty, "Common Infos", "DataType", "default"), "");
    EXPECT_EQ(BrainampVhdr().GetHeaderValue(console, missing, "Common Infos", "DataType", "default"), "");
    EXPECT_EQ(BrainampVhdr().GetHeaderInt(console, missing, "Common Infos", "NumberOfChannels"), 0);
    EXPECT_EQ(capture.Finish(), "\nERROR in : " + kFile + " (87) File don't extist " + missing + "\n" +
                                    "\nERROR in : " + kFile + " (87) File don't extist " + missing + "\n");
}

TEST(BrainampVhdr, NoChannelIsReported)
{
    TempDir dir;
    const std::string path = dir / "h.vhdr";
    const std::string none = "\nERROR in : " + kVhdr + " (70) BrainampEEG::Process nbChannels < 1 \n";
    // A count past 16 bits is refused as such, never read as its low bits.
    const std::string outOfRange =
        "\nERROR in : " + kVhdr + " (69) BrainampVhdr::Process NumberOfChannels out of range " + path + "\n";
    for (const auto& [count, report] : {std::pair<const char*, std::string>{"", none},
                                        {"NumberOfChannels=0\n", none},
                                        {"NumberOfChannels=65536\n", outOfRange},
                                        {"NumberOfChannels=-2\n", outOfRange},
                                        {"NumberOfChannels=none\n", none}}) {
        WriteFile(path, std::string("[Common Infos]\nDataType=TIMEDOMAIN\n") + count +
                            "SamplingInterval=1000\n[Channel Infos]\nCh1=A\n");
        BrainampVhdr header;
        CaptureStdout capture;
        EXPECT_FALSE(header.Process(console, path)) << count;
        EXPECT_EQ(capture.Finish(), report);
        EXPECT_EQ(header.dataType, DomainType::TimeDomain);  // read before the check
        EXPECT_EQ(header.samplingInterval, 0.0);             // not read after it
        EXPECT_TRUE(header.channelNames.empty());
    }
}

TEST(BrainampVhdr, ChannelLinesFollowTheLookupRules)
{
    // Each channel takes the first line of its section whose key (the text
    // before its first '=') is "Ch<i>", as one lookup per channel would. Random
    // headers with lines that hold several keys, comments and lines out of order.
    std::mt19937 random(7);
    const char* pieces[] = {"Ch", "Ch1", "Ch12", "Ch0", "=", ",", ",,", "x", ";", "0.5", "2", "3", "Ch2", " "};
    for (int round = 0; round < 40; ++round) {
        std::string text = "[Common Infos]\nNumberOfChannels=23\n[Channel Infos]\n";
        for (int line = 0; line < 25; ++line) {
            const int count = 1 + static_cast<int>(random() % 6);
            for (int k = 0; k < count; ++k) text += pieces[random() % std::size(pieces)];
            text += "\n";
        }
        text += "[Other]\nCh3=outside\n";
        TempDir dir;
        const std::string path = dir / "h.vhdr";
        WriteFile(path, text);
        BrainampVhdr header;
        ASSERT_TRUE(header.Process(console, path));
        ASSERT_EQ(header.channelNames.size(), 23u);
        for (int i = 1; i <= 23; ++i) {
            const std::string value =
                BrainampVhdr().GetHeaderValue(console, path, "Channel Infos", "Ch" + std::to_string(i), "");
            EXPECT_EQ(header.channelNames[i - 1], value.substr(0, value.find(','))) << text << i;
        }
    }
}

TEST(BrainampVhdr, ALineOfManyChannelKeysIsNoChannelsLine)
{
    // "Ch1Ch2...Ch3000=<3000 bytes>" is the line of its own key alone: no channel takes its
    // value, so no name is held 3000 times, and every channel is named as missing.
    std::string keys;
    for (int i = 1; i <= 3000; ++i) keys += "Ch" + std::to_string(i);
    TempDir dir;
    const std::string path = dir / "h.vhdr";
    WriteFile(path,
              "[Common Infos]\nNumberOfChannels=3000\n[Channel Infos]\n" + keys + "=" + std::string(3000, 'x') + "\n");
    BrainampVhdr header;
    CaptureStdout capture;
    EXPECT_TRUE(header.Process(console, path));
    EXPECT_EQ(capture.Finish(), "\nWARNING in : " + kVhdr +
                                    " (75) BrainampVhdr::Process channels without a line in [Channel Infos], empty "
                                    "name and gain 1 : " +
                                    path + " Ch1 to Ch3000\n");
    EXPECT_EQ(header.channelNames, std::vector<std::string>(3000));
}

TEST(BrainampVhdr, RepeatedKeysAreReportedAndTheFirstLineCounts)
{
    TempDir dir;
    const std::string path = dir / "h.vhdr";
    WriteFile(path,
              "[Common Infos]\nNumberOfChannels=2\nSamplingInterval=500\n NumberOfChannels = 3\n"
              "SamplingInterval=1000\nNumberOfChannels=4\n; NumberOfChannels=5\n"
              "[Binary Infos]\nBinaryFormat=IEEE_FLOAT_32\nBinaryFormat=INT_16\n"
              "[Channel Infos]\nCh1=A,,0.5\nCh2=B,,0.5\nCh1=C,,2\n"
              "[Comment]\nx=1\nx=2\n");
    BrainampVhdr header;
    CaptureStdout capture;
    ASSERT_TRUE(header.Process(console, path));
    std::string expected;
    for (const char* key : {"NumberOfChannels", "SamplingInterval", "BinaryFormat", "Ch1"})
        expected += "\nWARNING in : " + kVhdr +
                    " (74) BrainampVhdr::Process key repeated, its first line is read : " + path + " " + key + "\n";
    EXPECT_EQ(capture.Finish(), expected);
    EXPECT_EQ(header.nbOfChannels, 2);
    EXPECT_EQ(header.samplingInterval, 500.0);
    EXPECT_EQ(header.binaryFormat, SampleType::Float32);
    EXPECT_EQ(header.channelNames, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(header.channelGains, (std::vector<double>{0.5, 0.5}));
}

TEST(BrainampVhdr, OutputHeaderRenamesBothFiles)
{
    TempDir dir;
    const std::string source = dir / "s1.dat";
    const std::string out = dir / "ev-s1.dat";
    const std::string header =
        "Brain Vision Data Exchange Header File Version 1.0\r\n"
        "[Common Infos]\r\n"
        "MarkerFile=s1.vmrk\r\n"
        "DataFile=s1.dat\r\n"
        "NumberOfChannels=2\r\n"
        "DataPoints=1500";
    WriteFile(dir / "s1.vhdr", header);
    CaptureStdout capture;
    ASSERT_TRUE(BrainampVhdr().SaveEegLab(console, source, out));
    EXPECT_EQ(capture.Finish(), "");
    // Every line ends in CRLF, the last one too.
    EXPECT_EQ(ReadFile(dir / "ev-s1.vhdr"),
              "Brain Vision Data Exchange Header File Version 1.0\r\n"
              "[Common Infos]\r\n"
              "MarkerFile=ev-s1.vmrk\r\n"
              "DataFile=ev-s1.dat\r\n"
              "NumberOfChannels=2\r\n"
              "DataPoints=1500\r\n");

    // A value on the last line runs to the end of the text; a missing key is left alone; keys
    // written with blanks around them are the same keys, and their spacing stays. Whatever the
    // source's line ends and the order of its sections, the copy's lines end in CRLF.
    const std::pair<std::string, std::string> cases[] = {
        {"[Common Infos]\nDataFile=s1.dat", "[Common Infos]\r\nDataFile=ev-s1.dat\r\n"},
        {"[Common Infos]\r\nDataFile = s1.dat\r\n MarkerFile\t=  s1.vmrk \r\n",
         "[Common Infos]\r\nDataFile = ev-s1.dat\r\n MarkerFile\t=  ev-s1.vmrk \r\n"},
        {"; DataFile=comment.dat\nOldDataFile=x\nDataFile=\nMarkerFile=s1.vmrk\n",
         "; DataFile=comment.dat\r\nOldDataFile=x\r\nDataFile=ev-s1.dat\r\nMarkerFile=ev-s1.vmrk\r\n"},
        // Every line of a repeated key names the copy's files.
        {"DataFile=s1.dat\nMarkerFile=s1.vmrk\nDataFile = other.dat\r\nMarkerFile=other.vmrk",
         "DataFile=ev-s1.dat\r\nMarkerFile=ev-s1.vmrk\r\nDataFile = ev-s1.dat\r\nMarkerFile=ev-s1.vmrk\r\n"},
        {"[Channel Infos]\rCh1=a\r\r[Common Infos]\rMarkerFile=s1.vmrk\rDataFile=s1.dat\r",
         "[Channel Infos]\r\nCh1=a\r\n\r\n[Common Infos]\r\nMarkerFile=ev-s1.vmrk\r\nDataFile=ev-s1.dat\r\n"},
        {"\xEF\xBB\xBF[Common Infos]\nDataFile=s1.dat\n", "\xEF\xBB\xBF[Common Infos]\r\nDataFile=ev-s1.dat\r\n"},
    };
    for (const auto& [text, expected] : cases) {
        WriteFile(dir / "s1.vhdr", text);
        ASSERT_TRUE(BrainampVhdr().SaveEegLab(console, source, out));
        EXPECT_EQ(ReadFile(dir / "ev-s1.vhdr"), expected);
    }
}

TEST(BrainampVhdr, OutputHeaderFailuresAreReported)
{
    TempDir dir;
    {
        CaptureStdout capture;
        EXPECT_FALSE(BrainampVhdr().SaveEegLab(console, dir / "none.eeg", dir / "out.eeg"));
        const std::string text = capture.Finish();
        EXPECT_NE(text.find("(87) File don't extist " + dir / "none.vhdr"), std::string::npos) << text;
        EXPECT_NE(text.find("\nERROR in : " + kVhdr + " (269) BrainampVhdr::SaveLumeva::MemoryFile::Read \n"),
                  std::string::npos);
    }
    WriteFile(dir / "s1.vhdr", "[Common Infos]\nDataFile=s1.eeg\n");
    WriteFile(dir / "blocked", "");
    CaptureStdout capture;
    EXPECT_FALSE(BrainampVhdr().SaveEegLab(console, dir / "s1.eeg", dir / "blocked/out.eeg"));
    EXPECT_NE(capture.Finish().find("File::Write::pf"), std::string::npos);
}

TEST(BrainampVhdr, ResolvesTheDataFileOfARecording)
{
    TempDir dir;
    WriteFile(dir / "named.vhdr", "[Common Infos]\r\nMarkerFile=named.vmrk\r\nDataFile = named.dat \r\n");
    WriteFile(dir / "named.dat", "");
    WriteFile(dir / "named.eeg", "");
    WriteFile(dir / "stale.vhdr", "[Common Infos]\nDataFile=old-name.eeg\n");
    WriteFile(dir / "escape.vhdr", "[Common Infos]\nDataFile=../named.dat\n");
    WriteFile(dir / "self.vhdr", "[Common Infos]\nDataFile=self.VHDR\n");
    WriteFile(dir / "blank.vhdr", "[Common Infos]\nDataFile=\n");
    const std::pair<std::string, std::string> cases[] = {
        {dir / "named.vhdr", dir / "named.dat"},
        {dir / "named.vmrk", dir / "named.dat"},  // through its header
        {dir / "named.VHDR", dir / "named.dat"},
        {dir / "stale.vhdr", dir / "stale.eeg"},  // names a missing file: the ".eeg" sibling
        {dir / "self.vhdr", dir / "self.eeg"},    // never the header itself
        {dir / "blank.vhdr", dir / "blank.eeg"},
        {dir / "nohdr.vmrk", dir / "nohdr.eeg"},
        {dir / "named.eeg", dir / "named.eeg"},  // a data path stays as it is
        {dir / "named.dat", dir / "named.dat"},
    };
    std::vector<std::string> resolved;
    CaptureStdout capture;
    for (const auto& c : cases) {
        std::string data;
        EXPECT_TRUE(BrainampVhdr().ResolveDataFile(console, c.first, data)) << c.first;
        resolved.push_back(data);
    }
    EXPECT_EQ(capture.Finish(), "");
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(resolved[i], cases[i].second) << cases[i].first;
}

TEST(BrainampVhdr, AHeaderNamingAnotherRecordingsDataFileIsRefused)
{
    // Header and markers are found next to the data file: through other.eeg they would be
    // other.vhdr and other.vmrk, not the files named. Only the name counts, in the header's folder.
    TempDir dir;
    WriteFile(dir / "other.eeg", "");
    for (const char* value : {"other.eeg", "../other.eeg", " other.eeg "}) {
        WriteFile(dir / "x.vhdr", std::string("[Common Infos]\nDataFile=") + value + "\n");
        for (const std::string& named : {dir / "x.vhdr", dir / "x.vmrk"}) {
            CaptureStdout capture;
            std::string data;
            EXPECT_FALSE(BrainampVhdr().ResolveDataFile(console, named, data)) << value;
            EXPECT_EQ(capture.Finish(), "\nERROR in : " + kVhdr +
                                            " (312) BrainampVhdr::ResolveDataFile header names the data file of "
                                            "another recording " +
                                            (dir / "x.vhdr") + " -> " + (dir / "other.eeg") + "\n")
                << value;
        }
    }
}

TEST(BrainampVhdr, ReadsCurrentRecorderHeaderFromRealRecording)
{
    const std::string path = testsupport::RealRecordingsRoot() + "/mne-python/test.vhdr";
    if (!testsupport::Exists(path)) GTEST_SKIP() << "no real recordings at " << testsupport::RealRecordingsRoot();
    BrainampVhdr header;
    ASSERT_TRUE(header.Process(console, path));
    EXPECT_EQ(header.nbOfChannels, 32);
    EXPECT_EQ(header.samplingInterval, 1000.0);
    EXPECT_EQ(header.binaryFormat, SampleType::Int16);
    ASSERT_EQ(header.channelGains.size(), 32u);
    for (double gain : header.channelGains) EXPECT_EQ(gain, 0.5);  // units after the resolution
    EXPECT_EQ(header.channelNames.front(), "FP1");
    EXPECT_EQ(header.channelNames.back(), "ReRef");
}

TEST(BrainampVhdr, RealHeadersAreReadOrRefused)
{
    const auto files = testsupport::RealRecordingFiles({".vhdr"});
    if (files.empty()) GTEST_SKIP() << "no real recordings at " << testsupport::RealRecordingsRoot();
    for (const std::string& path : files) {
        BrainampVhdr header;
        CaptureStdout capture;
        const bool read = header.Process(console, path);
        const std::string reports = capture.Finish();
        if (!read) {
            EXPECT_EQ(reports, "\nERROR in : " + kVhdr + " (70) BrainampEEG::Process nbChannels < 1 \n") << path;
            continue;
        }
        EXPECT_EQ(reports, "") << path;
        EXPECT_EQ(header.channelNames.size(), header.nbOfChannels) << path;
        EXPECT_EQ(header.channelGains.size(), header.nbOfChannels) << path;
        EXPECT_GT(header.samplingInterval, 0.0) << path;
        EXPECT_NE(header.binaryFormat, SampleType::Unknown) << path;
        // Named by its header, a recording reads the data file that header names, or is refused
        // when that file belongs to another recording.
        std::string data;
        CaptureStdout resolving;
        if (BrainampVhdr().ResolveDataFile(console, path, data)) {
            EXPECT_TRUE(testsupport::Exists(data)) << path << " -> " << data;
            EXPECT_EQ(resolving.Finish(), "") << path;
        } else {
            EXPECT_NE(resolving.Finish().find("header names the data file of another recording " + path + " -> "),
                      std::string::npos)
                << path;
        }
    }
}

}  // namespace
