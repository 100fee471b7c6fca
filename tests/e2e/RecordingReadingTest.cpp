// Recordings read as their files say, through fenwold and ombrix: counts past
// 4 G values, data files that end before their markers or hold no sample,
// vectorized files that do not divide among their channels, channel tables,
// long channel names, marker codes without a letter, repeated header keys and
// files a header names that do not exist. Each is read in full, or refused or
// warned of by name; none gives a wrong MAT file with exit 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleTexts.h"
#include "MatDump.h"
#include "RecordingFiles.h"
#include "TestSupport.h"

namespace {

using testsupport::Exists;
using testsupport::ExpectMatLines;
using testsupport::HeaderSpec;
using testsupport::kBanner;
using testsupport::MatDump;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kLib = "lib/lumevalib/lumevalib/";

std::string Stimulus(const std::string& description, std::int64_t filePosition)
{
    return "Stimulus," + description + "," + std::to_string(filePosition) + ",1,0";
}

// The header of spec with its [Channel Infos] lines replaced by lines.
std::string WithChannelLines(const HeaderSpec& spec, const std::string& lines)
{
    std::string text = testsupport::HeaderText(spec);
    return text.substr(0, text.find("[Channel Infos]\r\n") + 17) + lines;
}

// fenwold's standard output for a conversion of source (the data file rec.eeg of dir), with the
// reports the reading gives; converted: the run ended with its MAT file (after the report of
// the stimulation log it writes).
std::string ConversionOut(const TempDir& dir, const std::string& argument, const std::vector<std::string>& reports,
                          bool converted)
{
    std::string out = kBanner + "Fenwold " + argument + "\n\n" + "  File name        : " + (dir / "rec.eeg") + "\n" +
                      "  MAT file name    : " + (dir / "rec.eeg.mat") + "\n\n";
    for (const std::string& report : reports) out += "\n" + report + "\n";
    if (converted) out += "!!! Fenwold END !!! \n";
    return out;
}

}  // namespace

// One row per fault a review found in the reading of recordings: what the files hold, what
// fenwold must say of them, and what the MAT file then says.
TEST(RecordingReading, EachRecordingIsReadAsItsFilesSayOrRefusedByName)
{
    struct Case {
        const char* what;
        std::string header;
        std::vector<std::string> markers;
        std::uint64_t dataBytes;  // zeros; a sparse file when large
        std::string argument;     // the file named to fenwold in the folder
        int code;
        // Reports with <dir> for the folder; for a failed run, the fatal line of standard error.
        std::vector<std::string> reports;
        std::string err;
        std::vector<std::string> mat;  // lines of the MAT file's dump
    };
    const HeaderSpec two = HeaderSpec().Channels(2);
    const Case cases[] = {
        {"a 10 GiB recording of 64 channels counts its samples in 64 bits",
         testsupport::HeaderText(HeaderSpec().Channels(64)),
         {},
         std::uint64_t{10} << 30,
         "rec.eeg",
         0,
         {},
         "",
         {"EegAcq.Data.Params.nbOfSamples uint32 1x1 83886080", "EegAcq.Data.Params.nbOfChannels uint32 1x1 64"}},
        {"2^32 + 1 samples do not fit nbOfSamples: refused, named, never clamped",
         testsupport::HeaderText(HeaderSpec().Channels(1)),
         {},
         (std::uint64_t{1} << 33) + 2,
         "rec.eeg",
         253,
         {"ERROR in : " + kLib +
          "Brainamp.cpp (94) Brainamp::SaveMatFile number out of range of its uint32 MAT "
          "field : nbOfSamples 4294967297"},
         "!!! Can not create a valid MAT file -> <dir>/rec.eeg.mat\n",
         {}},
        {"a marker whose end passes the uint32 time field: refused, named",
         testsupport::HeaderText(two),
         {Stimulus("S  1", 4294967295)},
         100 * 2 * 2,
         "rec.eeg",
         253,
         {"WARNING in : " + kLib +
              "Brainamp.cpp (82) Brainamp::Process markers past the end of the data, kept "
              "from : <dir>/rec.vmrk Stimulus,S  1,4294967295,1,0",
          "ERROR in : " + kLib +
              "Brainamp.cpp (94) Brainamp::SaveMatFile number out of range of its uint32 MAT "
              "field : time 4294967296"},
         "!!! Can not create a valid MAT file -> <dir>/rec.eeg.mat\n",
         {}},
        {"a data file 100 samples short of its markers: they are kept, the run of them warned of",
         testsupport::HeaderText(two),
         {Stimulus("S  1", 100), Stimulus("S  2", 1951), Stimulus("S  3", 1960)},
         1900 * 2 * 2,
         "rec.eeg",
         0,
         {"WARNING in : " + kLib +
          "Brainamp.cpp (82) Brainamp::Process markers past the end of the data, kept "
          "from : <dir>/rec.vmrk Stimulus,S  2,1951,1,0"},
         "",
         {"EegAcq.Data.Params.nbOfSamples uint32 1x1 1900",
          "EegAcq.Events.AllEvents.time uint32 2x3 100 101 1951 1952 1960 1961"}},
        {"an empty data file with markers holds no sample: refused",
         testsupport::HeaderText(two),
         {Stimulus("S  1", 100)},
         0,
         "rec.eeg",
         253,
         {"ERROR in : " + kLib + "Brainamp.cpp (79) Brainamp::Process data file holds no whole sample : <dir>/rec.eeg"},
         "!!! Can not process the EEG files -> <dir>/rec.eeg\n",
         {}},
        {"a data file of less than one sample: refused",
         testsupport::HeaderText(two),
         {},
         3,
         "rec.eeg",
         253,
         {"ERROR in : " + kLib + "Brainamp.cpp (79) Brainamp::Process data file holds no whole sample : <dir>/rec.eeg"},
         "!!! Can not process the EEG files -> <dir>/rec.eeg\n",
         {}},
        {"VECTORIZED data 2 values short: the channels' runs are unknown, refused",
         testsupport::HeaderText(HeaderSpec().Channels(3).Orientation("VECTORIZED")),
         {},
         100 * 3 * 2 - 4,
         "rec.eeg",
         253,
         {"ERROR in : " + kLib +
          "Brainamp.cpp (80) Brainamp::Process VECTORIZED data file is not a whole number of "
          "values per channel : <dir>/rec.eeg (596 bytes, 3 channels)"},
         "!!! Can not process the EEG files -> <dir>/rec.eeg\n",
         {}},
        {"MULTIPLEXED data 2 values short: read to its last whole sample",
         testsupport::HeaderText(HeaderSpec().Channels(3)),
         {},
         100 * 3 * 2 - 4,
         "rec.eeg",
         0,
         {},
         "",
         {"EegAcq.Data.Params.nbOfSamples uint32 1x1 99"}},
        {"channel values that hold other channels' keys: each line is its key's alone",
         WithChannelLines(HeaderSpec().Channels(4),
                          "Ch1=Ch1-Ch2,,0.1\r\nCh2=Ch2-Ch3,,0.2\r\nCh3=Ch3-Ch4,,0.3\r\nCh4=Ch4-Ch1,,0.4\r\n"),
         {},
         100 * 4 * 2,
         "rec.eeg",
         0,
         {},
         "",
         {"EegAcq.Data.Params.channelNames char 4x16 'Ch1-Ch2' 'Ch2-Ch3' 'Ch3-Ch4' 'Ch4-Ch1'",
          "EegAcq.Data.Params.channelGains double 1x4 0.1 0.2 0.3 0.4"}},
        {"a channel table short of NumberOfChannels: the channels missing are named",
         WithChannelLines(HeaderSpec().Channels(6), "Ch1=E1,,0.5\r\nCh2=E2,,0.5\r\nCh4=E4,,0.5\r\n"),
         {},
         100 * 6 * 2,
         "rec.eeg",
         0,
         {"WARNING in : " + kLib +
          "BrainampVhdr.cpp (75) BrainampVhdr::Process channels without a line in [Channel "
          "Infos], empty name and gain 1 : <dir>/rec.vhdr Ch3, Ch5 to Ch6"},
         "",
         {"EegAcq.Data.Params.channelNames char 6x16 'E1' 'E2' '' 'E4' '' ''",
          "EegAcq.Data.Params.channelGains double 1x6 0.5 0.5 1 0.5 1 1"}},
        {"channel names longer than 16 characters keep every character",
         WithChannelLines(two, "Ch1=BrainVision RDA_Fp1,,0.5\r\nCh2=BrainVision RDA_Fp2,,0.5\r\n"),
         {},
         100 * 2 * 2,
         "rec.eeg",
         0,
         {},
         "",
         {"EegAcq.Data.Params.channelNames char 2x19 'BrainVision RDA_Fp1' 'BrainVision RDA_Fp2'"}},
        {"marker descriptions without a letter: the whole number is the code",
         testsupport::HeaderText(two),
         {Stimulus("254", 10), Stimulus("255", 20), Stimulus("S  1", 30)},
         100 * 2 * 2,
         "rec.eeg",
         0,
         {},
         "",
         {"EegAcq.Events.Triggers.value uint16 1x3 254 255 1",
          "EegAcq.Events.EventTypes struct 1x1 trigger001,trigger254,trigger255"}},
        {"keys repeated in the header: the first lines count, each key warned of once",
         testsupport::HeaderText(
             HeaderSpec(two).ExtraCommon("NumberOfChannels=3\r\nDataFile=other.eeg\r\nMarkerFile=other.vmrk\r\n"
                                         "NumberOfChannels=4\r\n")),
         {},
         100 * 2 * 2,
         "rec.eeg",
         0,
         {"WARNING in : " + kLib +
              "BrainampVhdr.cpp (74) BrainampVhdr::Process key repeated, its first line is read "
              ": <dir>/rec.vhdr NumberOfChannels",
          "WARNING in : " + kLib +
              "BrainampVhdr.cpp (74) BrainampVhdr::Process key repeated, its first line is read "
              ": <dir>/rec.vhdr DataFile",
          "WARNING in : " + kLib +
              "BrainampVhdr.cpp (74) BrainampVhdr::Process key repeated, its first line is read "
              ": <dir>/rec.vhdr MarkerFile"},
         "",
         {"EegAcq.Data.Params.nbOfChannels uint32 1x1 2", "EegAcq.Data.Params.nbOfSamples uint32 1x1 100"}},
        {"a header that names files that do not exist: the recording's own are read, each named",
         testsupport::HeaderText(HeaderSpec(two).DataFile("gone.eeg")),
         {Stimulus("S  1", 10)},
         100 * 2 * 2,
         "rec.vhdr",
         0,
         {"WARNING in : " + kLib +
          "BrainampVhdr.cpp (76) BrainampVhdr::Process file named by the header does not "
          "exist, read instead : <dir>/gone.eeg -> <dir>/rec.eeg"},
         "",
         {"EegAcq.Data.Params.nbOfSamples uint32 1x1 100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "rec.vhdr", c.header);
        WriteFile(dir / "rec.vmrk", testsupport::MarkerText(c.markers));
        WriteFile(dir / "rec.eeg", "");
        // Large files are sparse: they cost no disk, and nothing reads their samples.
        std::filesystem::resize_file(dir / "rec.eeg", c.dataBytes);
        const std::string argument = dir / c.argument;
        const RunResult r = RunProgram(FENWOLD_BINARY, {argument});
        std::vector<std::string> reports;
        for (const std::string& report : c.reports) {
            std::string text = report;
            for (auto at = text.find("<dir>"); at != std::string::npos; at = text.find("<dir>"))
                text.replace(at, 5, dir.path());
            reports.push_back(text);
        }
        std::string err = c.err;
        if (auto at = err.find("<dir>"); at != std::string::npos) err.replace(at, 5, dir.path());
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_EQ(r.out, ConversionOut(dir, argument, reports, c.code == 0));
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(Exists(dir / "rec.eeg.mat"), c.code == 0);
        EXPECT_FALSE(Exists(dir / "rec.raw"));
        if (c.code == 0) ExpectMatLines(MatDump(dir / "rec.eeg.mat"), c.mat);
    }
}

// A file that is refused is named as the user gave it; a sibling found missing is named after it.
// A header whose data file is another recording's is refused: its own header and markers would
// be read in place of the ones named.
TEST(RecordingReading, ARefusedSourceIsNamedAsGiven)
{
    TempDir dir;
    const std::string header = testsupport::HeaderText(HeaderSpec());
    WriteFile(dir / "rec.ahdr", header);
    WriteFile(dir / "rec.vmrk", testsupport::MarkerText({}));
    WriteFile(dir / "other.eeg", std::string(400, '\0'));
    WriteFile(dir / "mine.vhdr", testsupport::HeaderText(HeaderSpec().DataFile("other.eeg")));
    WriteFile(dir / "mine.vmrk", testsupport::MarkerText({}));
    const std::string usageHead = kBanner + "Fenwold ";
    {
        const RunResult r = RunProgram(FENWOLD_BINARY, {dir / "rec.ahdr"});
        EXPECT_EQ(r.code, 255);
        EXPECT_EQ(r.out.substr(0, r.out.find("Converts")),
                  usageHead + (dir / "rec.ahdr") +
                      "\n\n======================\nInvalid Source file : " + (dir / "rec.ahdr") +
                      "\nMissing file        : " + (dir / "rec.vhdr") + "\n======================\n\n\n\n");
    }
    {
        const RunResult r = RunProgram(FENWOLD_BINARY, {dir / "mine.vhdr"});
        EXPECT_EQ(r.code, 255);
        EXPECT_EQ(r.out.substr(0, r.out.find("Converts")),
                  "\nERROR in : " + kLib +
                      "BrainampVhdr.cpp (312) BrainampVhdr::ResolveDataFile header names the "
                      "data file of another recording " +
                      (dir / "mine.vhdr") + " -> " + (dir / "other.eeg") + "\n" + usageHead + (dir / "mine.vhdr") +
                      "\n\n======================\nInvalid Source file : " + (dir / "mine.vhdr") +
                      "\n======================\n\n\n\n");
    }
}

// The output copy of a header whose file keys are repeated names the copy's own files on every
// one of those lines, so that no reader of the copy is sent back to the source.
TEST(RecordingReading, TheCopyOfAHeaderWithRepeatedFileKeysNamesItsOwnFilesOnEveryLine)
{
    TempDir dir;
    const std::string root = dir / "study";
    ASSERT_EQ(RunProgram(OMBRIX_MAKE_STUDY, {root}).code, 0);
    const std::string source = root + "/s01_reject.vhdr";
    std::string text = ReadFile(source);
    const std::string repeated = "DataFile=s01_reject.eeg\nMarkerFile=s01_reject.vmrk\n";
    const auto at = text.find("DataFormat=");
    ASSERT_NE(at, std::string::npos);
    text.insert(at, repeated);
    WriteFile(source, text);
    const RunResult r = RunProgram(OMBRIX_BINARY, {root + "/study.txt"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string copy = ReadFile(root + "/out/s01_stim-s01_reject.vhdr");
    std::string expected = text;
    for (const std::string name : {"eeg", "vmrk"}) {
        const std::string from = "s01_reject." + name, to = "s01_stim-s01_reject." + name;
        for (auto place = expected.find(from); place != std::string::npos;
             place = expected.find(from, place + to.size()))
            expected.replace(place, from.size(), to);
    }
    // The lines added with line feeds end like every other line of the copy.
    EXPECT_EQ(copy, testsupport::WithLineEnds(expected, "\r\n"));
    // The source's header and the copy's are each warned of, once per key.
    for (const std::string& header : {source, root + "/out/s01_stim-s01_reject.vhdr"})
        for (const std::string key : {"DataFile", "MarkerFile"})
            EXPECT_NE(r.out.find("BrainampVhdr::Process key repeated, its first line is read : " + header + " " + key),
                      std::string::npos)
                << r.out;
}

// ombrix reads a recording whose data file ends before its last markers, and the converter reads
// the copy: each warns of the run of markers past the data, naming the marker file it read.
TEST(RecordingReading, AnOmbrixRunWarnsOfMarkersPastAShortDataFile)
{
    TempDir dir;
    const std::string root = dir / "study";
    ASSERT_EQ(RunProgram(OMBRIX_MAKE_STUDY, {root}).code, 0);
    const std::string data = root + "/s01_reject.eeg";
    // 150 samples of 4 channels of 16-bit values fewer: the last two markers lie beyond.
    std::filesystem::resize_file(data, std::filesystem::file_size(data) - 150 * 4 * 2);
    const RunResult r = RunProgram(OMBRIX_BINARY, {root + "/study.txt"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> reports;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("WARNING in : ", 0) == 0 || line.rfind("ERROR in : ", 0) == 0) reports.push_back(line);
    const std::string past = "WARNING in : " + kLib +
                             "Brainamp.cpp (82) Brainamp::Process markers past the end of "
                             "the data, kept from : ";
    EXPECT_EQ(reports,
              (std::vector<std::string>{past + root + "/s01_reject.vmrk Stimulus,S  1,3909,1,0",
                                        past + root + "/out/s01_stim-s01_reject.vmrk Stimulus,S  1,3909,1,0"}));
    EXPECT_TRUE(Exists(root + "/out/s01_stim-s01_reject.eeg.mat"));
}
