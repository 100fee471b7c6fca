// The converter fenwold on small recordings, and ombrix converting its output
// copies. MAT files are read back with scipy (tests/support/matdump.py), an
// independent reader, and compared line by line, never byte for byte (the
// file's header carries a time stamp).
#include <gtest/gtest.h>

#include <functional>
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
using testsupport::MatEntry;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

// A recording rec.vhdr/.vmrk/.eeg of points × channels zero samples with the given markers.
std::string WriteRecording(const TempDir& dir, const HeaderSpec& header, const std::vector<std::string>& markers,
                           std::size_t points = 100)
{
    // A format other than the two named counts as 8 bytes a sample, so the INT_24 case of the
    // refusal test also gets a data file with bytes in it.
    const std::size_t width = header.format == "INT_16" ? 2 : header.format == "IEEE_FLOAT_32" ? 4 : 8;
    // The data file holds points × channels × width zero bytes: 100 points of 3 channels in INT_16
    // make 600. A header with no channel therefore gets an empty .eeg file. Writing again into the
    // same folder uses the same name, rec, which the refusal test relies on to reuse one folder
    // for all its cases.
    testsupport::WriteRecording(dir / "rec", testsupport::HeaderText(header), testsupport::MarkerText(markers),
                                std::string(points * static_cast<std::size_t>(header.channels) * width, '\0'));
    return dir / "rec";
}

// One marker line: its type, the code after an S, the position in the data file, the length in
// points and a channel of 0. Positions count from 1, and the MAT file gives such an event the
// times position and position + points, so Stimulus(1017, 41, 3) reads back as 41 44.
std::string Stimulus(int code, int filePosition, int points = 1)
{
    return "Stimulus,S" + std::to_string(code) + "," + std::to_string(filePosition) + "," + std::to_string(points) +
           ",0";
}

// Runs fenwold under a limit on the size of the files it writes, so that a write fails part way.
RunResult RunWithFileSizeLimit(int blocks, const std::vector<std::string>& arguments)
{
    // The limit set by the shell passes through exec to fenwold, and so does the ignored XFSZ
    // signal. Without the trap, the first write past the limit would kill the process; with it,
    // the write returns an error that fenwold has to handle. The size of a block is the shell's
    // choice, 512 bytes in POSIX, so limits must be well below the size of the file they are to
    // cut.
    std::vector<std::string> shell = {
        "-c", "ulimit -f " + std::to_string(blocks) + "; trap '' XFSZ; exec \"$0\" \"$@\"", FENWOLD_BINARY};
    // After -c and its script, the shell takes the next word as $0, here the binary, and the rest
    // as "$@". The arguments must therefore follow the binary, and quoting in the script keeps a
    // path with spaces in one piece.
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return RunProgram("/bin/sh", shell);
}

}  // namespace

// One run over one code of each sort, checked in its console, its MAT file and its log. EventTypes
// and the log go by ascending code and hold a code once, while AllEvents keeps the order of the
// recording: 300 comes after 2003 there but before 1001 in the log. Code 300 belongs to no family,
// so it shows only in EventTypes and AllEvents, and a family without events has no field at all.
TEST(Converter, MarkersAreSortedIntoTheirFamiliesAndNamedInTheLog)
{
    TempDir dir;
    // Code 5 comes twice, to show one EventTypes field and a count of 2 in the log; 1017 is the
    // only marker longer than a point, to show that the end time follows the length.
    const std::string rec =
        WriteRecording(dir, HeaderSpec(),
                       {Stimulus(5, 11), Stimulus(256, 21), Stimulus(1001, 31), Stimulus(1017, 41, 3),
                        Stimulus(2003, 51), Stimulus(300, 61), Stimulus(5, 71)});
    // Named by its header: the data file is read, and the names follow it.
    const RunResult r = RunProgram(FENWOLD_BINARY, {rec + ".vhdr"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, kBanner + "Fenwold " + rec + ".vhdr\n\n" + "  File name        : " + rec + ".eeg\n" +
                         "  MAT file name    : " + rec + ".eeg.mat\n\n" + "!!! Fenwold END !!! \n");
    EXPECT_EQ(r.err, "");
    // The markers hold no second segment start, so there is no gap to restore and no reason for a
    // raw copy.
    EXPECT_FALSE(Exists(rec + ".raw"));

    // The MAT file is named after the data file, rec.eeg.mat, although the run was given the
    // header.
    const auto dump = MatDump(rec + ".eeg.mat");
    ExpectMatLines(
        dump,
        {
            "EegAcq struct 1x1 Data,Events",
            "EegAcq.Events struct 1x1 "
            "EventTypes,Displayables,FixationSaccadesRight,EventStims,Segments,Triggers,AllEvents",
            "EegAcq.Events.EventTypes struct 1x1 trigger005,segment256,code300,displayableImage,flowFixationRight,"
            "EventStim2003",
            "EegAcq.Events.EventTypes.code300 uint16 1x1 300",
            "EegAcq.Events.Triggers.value uint16 1x2 5 5",
            "EegAcq.Events.Segments.time uint32 2x1 21 22",
            "EegAcq.Events.EventStims.value uint16 1x1 2003",
            "EegAcq.Events.FixationSaccadesRight struct 1x1 value,time,fseek,startPos,endPos",
            "EegAcq.Events.FixationSaccadesRight.time uint32 2x1 41 44",
            "EegAcq.Events.FixationSaccadesRight.endPos double 2x1 0 0",
            "EegAcq.Events.Displayables struct 1x1 value,time,fseek,frameDuration,frameNb,framePlayed,frameFirst,"
            "leftRect,topRect,rightRect,bottomRect,name,relativePath",
            "EegAcq.Events.Displayables.frameNb uint16 1x1 0",
            "EegAcq.Events.Displayables.name char 1x50 ''",
            "EegAcq.Events.Displayables.relativePath char 1x256 ''",
            "EegAcq.Events.AllEvents.value uint16 1x7 5 256 1001 1017 2003 300 5",
            "EegAcq.Events.AllEvents.time uint32 2x7 11 12 21 22 31 32 41 44 51 52 61 62 71 72",
            "EegAcq.Events.AllEvents.fseek uint32 1x7 0 0 0 0 0 0 0",
        });

    // The log names and counts every code; the placeholder keeps a code without a kind readable.
    EXPECT_EQ(ReadFile(rec + ".eeg.event.txt"),
              "5         trigger005                     2\n"
              "256       segment256                     1\n"
              "300       code300                        1\n"
              "1001      displayableImage               1\n"
              "1017      flowFixationRight              1\n"
              "2003      EventStim2003                  1\n");
}

// Each sample type gets a recording with every code from 1000 to 1024, a trigger, an event
// stimulus and a gap between two segments. The families must come out the same for all three
// types; only valNaN depends on the type, being the lowest 16-bit integer where the format has no
// NaN.
TEST(Converter, EveryFamilyAndSampleTypeReadsBackInScipy)
{
    struct Case {
        const char* format;
        const char* valNaN;
    };
    for (const Case& c : {Case{"INT_16", "int16 1x1 -32768"}, Case{"IEEE_FLOAT_32", "single 1x1 nan"},
                          Case{"IEEE_FLOAT_64", "double 1x1 nan"}}) {
        SCOPED_TRACE(c.format);
        TempDir dir;
        std::vector<std::string> markers = {testsupport::SegmentStart(1, "100000"), Stimulus(7, 3)};
        // The codes stand at positions 10 to 34, after the trigger at 3 and before the second
        // segment start at 50, so the restored gap moves none of them.
        for (int code = 1000; code <= 1024; ++code) markers.push_back(Stimulus(code, code - 990));
        markers.push_back(testsupport::SegmentStart(50, "100000", "150000"));  // 100 points rejected before it
        markers.push_back(Stimulus(2001, 60));
        const std::string rec =
            WriteRecording(dir, HeaderSpec().Format(c.format).Interval("1024").Channels(3), markers, 100);
        const RunResult r = RunProgram(FENWOLD_BINARY, {rec + ".eeg"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        // The gap was put back: the raw copy holds the restored samples.
        EXPECT_TRUE(Exists(rec + ".raw"));

        // The rate is 1,000,000 / 1024 = 976.56, rounded to 977. The sample count is the 100
        // points of the file plus the 97 that restore the gap, 197; the stimulus written at 60
        // moves by the same 97, to 157.
        const auto dump = MatDump(rec + ".eeg.mat");
        // rfind with position 0 can match only at the start, so EegAcq must be the first variable
        // of the file.
        EXPECT_EQ(dump.rfind("top EegAcq struct\n", 0), 0u);
        ExpectMatLines(dump,
                       {
                           "EegAcq.Data.Params struct 1x1 binaryFormat,dataOrientation,dataType,segmentationType,"
                           "segmentDataPoints,samplingRate,nbOfChannels,nbOfSamples,valNaN,channelNames,channelGains",
                           std::string("EegAcq.Data.Params.valNaN ") + c.valNaN,
                           "EegAcq.Data.Params.samplingRate double 1x1 977",
                           "EegAcq.Data.Params.nbOfChannels uint32 1x1 3",
                           "EegAcq.Data.Params.nbOfSamples uint32 1x1 197",
                           "EegAcq.Data.Params.channelNames char 3x16 'E1' 'E2' 'E3'",
                           "EegAcq.Data.Params.channelGains double 1x3 0.5 0.5 0.5",
                           "EegAcq.Data.BinaryFormat struct 1x1 tInt16,tFloat32,tFloat64",
                           "EegAcq.Events struct 1x1 EventTypes,AcqPhases,RecordSteps,Sequences,Displayables,Frames,"
                           "Transitions,FixationSaccadesLeft,FixationSaccadesRight,BlinksLeft,BlinksRight,EventStims,"
                           "Segments,Triggers,AllEvents",
                           "EegAcq.Events.Transitions.name char 9x50 '' '' '' '' '' '' '' '' ''",
                           "EegAcq.Events.Sequences struct 1x1 value,time,fseek,index,name",
                           "EegAcq.Events.EventTypes.recordStep uint16 1x1 1024",
                           // The stimulus after the gap moved onto the recording's clock: 150 ms at 1024 µs give 146
                           // points from the first start, 49 of which the data holds, so 97 points later.
                           "EegAcq.Events.EventStims.time uint32 2x1 157 158",
                       });
        struct Family {
            const char* name;
            const char* values;
        };
        // Together the rows place every code written, each in one family: the 25 codes from 1000
        // to 1024, then 2001, 7 and the two segment starts, which have no code in the marker file
        // and read back as 256. A change to the ranges of the families must be made here too. Left
        // and right alternate, 1016 and 1018 against 1017 and 1019.
        for (const Family& f :
             {Family{"AcqPhases", "1x2 1022 1023"}, Family{"RecordSteps", "1x1 1024"}, Family{"Sequences", "1x1 1015"},
              Family{"Displayables", "1x5 1000 1001 1002 1003 1004"}, Family{"Frames", "1x1 1005"},
              Family{"Transitions", "1x9 1006 1007 1008 1009 1010 1011 1012 1013 1014"},
              Family{"FixationSaccadesLeft", "1x2 1016 1018"}, Family{"FixationSaccadesRight", "1x2 1017 1019"},
              Family{"BlinksLeft", "1x1 1020"}, Family{"BlinksRight", "1x1 1021"}, Family{"EventStims", "1x1 2001"},
              Family{"Segments", "1x2 256 256"}, Family{"Triggers", "1x1 7"}})
            EXPECT_EQ(MatEntry(dump, std::string("EegAcq.Events.") + f.name + ".value"),
                      std::string("EegAcq.Events.") + f.name + ".value uint16 " + f.values);
    }
}

// Given the marker file, fenwold still converts the data file beside it. With no event, Events
// keeps EventTypes alone, a struct without fields, and even AllEvents is left out.
TEST(Converter, WithoutMarkersOrLogTheTypesAreEmptyAndAnEmptyLogIsWritten)
{
    TempDir dir;
    const std::string rec = WriteRecording(dir, HeaderSpec(), {});
    const RunResult r = RunProgram(FENWOLD_BINARY, {rec + ".vmrk"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const auto dump = MatDump(rec + ".eeg.mat");
    ExpectMatLines(dump, {
                             "EegAcq.Events struct 1x1 EventTypes",
                             "EegAcq.Events.EventTypes struct 1x1 ",
                         });
    EXPECT_TRUE(Exists(rec + ".eeg.event.txt"));
    EXPECT_EQ(ReadFile(rec + ".eeg.event.txt"), "");
}

TEST(Converter, AnExistingLogNamesTheCodesAndIsNotRewritten)
{
    TempDir dir;
    const std::string rec = WriteRecording(dir, HeaderSpec(), {Stimulus(5, 11), Stimulus(2003, 21)});
    // The log claims 7 events of code 5 where the recording has one. A log written anew would
    // count 1 and carry the default names, so the last comparison would catch it.
    const std::string log = "5         Fixation                       7\n2003      FaceLeft                       1\n";
    WriteFile(rec + ".eeg.event.txt", log);
    const RunResult r = RunProgram(FENWOLD_BINARY, {rec + ".eeg"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Failures with the log are reported on the standard output and need not change the exit code,
    // so the text is searched as well.
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    const auto dump = MatDump(rec + ".eeg.mat");
    EXPECT_EQ(MatEntry(dump, "EegAcq.Events.EventTypes"), "EegAcq.Events.EventTypes struct 1x1 Fixation,FaceLeft");
    EXPECT_EQ(ReadFile(rec + ".eeg.event.txt"), log);
}

// A name from the log becomes a struct field, which must start with a letter and hold only
// letters, digits and underscores. The bad character is replaced, Go-Go giving Go_Go, and a name
// that starts with a digit gets an x in front, 1000 giving x1000. Only the field changes: the log
// keeps its own spelling.
TEST(Converter, EventTypeFieldsOfAnyLogNameAreNamesMatlabLoads)
{
    TempDir dir;
    const std::string rec = WriteRecording(dir, HeaderSpec(), {Stimulus(5, 11), Stimulus(6, 12), Stimulus(2003, 21)});
    // The byte e9 is é in Latin-1 and is not valid UTF-8 here; it must turn into a single
    // underscore. The escape ends at the p, which is no hex digit; a following letter from a to f
    // would be taken into it.
    const std::string log =
        "5         Go-Go                          1\n6         1000                           1\n"
        "2003      R\xe9ponse                        1\n";
    WriteFile(rec + ".eeg.event.txt", log);
    const RunResult r = RunProgram(FENWOLD_BINARY, {rec + ".eeg"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(MatEntry(MatDump(rec + ".eeg.mat"), "EegAcq.Events.EventTypes"),
              "EegAcq.Events.EventTypes struct 1x1 Go_Go,x1000,R_ponse");
    // Octave is asked as well as scipy, because a reader may list a field name that a MATLAB-like
    // program could not use.
    EXPECT_EQ(testsupport::FieldNamesWithOctave(rec + ".eeg.mat", "EegAcq.Events.EventTypes"),
              "Go_Go 1\nx1000 1\nR_ponse 1\n");
    EXPECT_EQ(ReadFile(rec + ".eeg.event.txt"), log);
}

TEST(Converter, OptionsShapeTheSettingsBlockAndTheMatFilePlace)
{
    TempDir dir;
    const std::string rec = WriteRecording(dir, HeaderSpec(), {Stimulus(1, 2)});
    struct Case {
        std::vector<std::string> arguments;
        std::string settingsLines;  // after the MAT file name line
        std::string matFile;
    };
    // Neither mat nor deeper exists yet, so the run has to create both levels.
    const std::string out = dir / "mat/deeper";
    // The second case shows which options print a line: -t, -f and -p do, while -v, -G and the
    // unknown -x are accepted without one. In the third, -f 0 prints no blink line, and the -h
    // without a path leaves the MAT file beside the recording.
    const Case cases[] = {
        {{rec + ".eeg", "-h", out}, "\n", out + "/rec.eeg.mat"},
        {{rec + ".eeg", "-f", "200", "-t", "names.txt", "-p", "-v", "-G", "-x"},
         "  Triggers File    : names.txt\n  False blinks detection     : YES unther 200 msec\n"
         "  Pupile                     : YES\n",
         rec + ".eeg.mat"},
        {{rec + ".eeg", "-f", "0", "-h"}, "\n", rec + ".eeg.mat"},  // a value option given last is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const RunResult r = RunProgram(FENWOLD_BINARY, c.arguments);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        // The console repeats the command with the program's name in place of its path and the
        // arguments as given, the ignored ones included.
        std::string command = "Fenwold";
        for (const std::string& a : c.arguments) command += " " + a;
        const std::string settings = kBanner + command + "\n\n  File name        : " + rec +
                                     ".eeg\n  MAT file name    : " + c.matFile + "\n" + c.settingsLines;
        // Only the start and the end of the console are compared, so text between the settings and
        // the closing line would not fail this test.
        EXPECT_EQ(r.out.substr(0, settings.size()), settings);
        EXPECT_TRUE(Exists(c.matFile));
        EXPECT_EQ(MatEntry(MatDump(c.matFile), "EegAcq.Events.Triggers.value"),
                  "EegAcq.Events.Triggers.value uint16 1x1 1");
        const std::string end = "!!! Fenwold END !!! \n";
        EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
        // The second and third cases write to the same path; without this removal the file of the
        // second would satisfy the existence check of the third.
        testsupport::RunProgram("/bin/rm", {"-f", c.matFile});
    }
}

// A source that does not exist ends with 255 and the usage text. Sources that exist but cannot be
// converted end with 253, one message on the error output and no closing line on the console. The
// cases share one folder, each writing its recording over the last.
TEST(Converter, RefusalsAndFatalExitsLeaveNoMatFile)
{
    TempDir dir;
    // The usage text is compared whole, so a new or reworded option in fenwold needs the same
    // change here.
    const std::string usage =
        "\n\n\nConverts a valid ASC or BRAINAMP file towards MAT format\n\n"
        "Calling convention for ASC : Fenwold fileName [fileName ...] [-f valMsec] [-p] [-v] [-h outputPath]\n\n"
        "fileName            - A valid ASC or EXT source file name\n"
        "[fileName ...]      - More sources, converted in turn; exit code 252 when some convert and others fail\n"
        "[-f valMsec]        - False blink duration (0 = one-sample blinks only)\n"
        "[-t trigFileName]   - File name for the trigger names\n"
        "[-p]                - pupil size processing (default : false)\n"
        "[-v]                - process video frames as events (default : false)\n"
        "[-h outputPath]     - Output path: every file the conversion writes goes there\n"
        "Calling convention for EEG : Fenwold fileName [fileName ...] [-h outputPath]\n\n\n\n"
        "fileName            - A valid EEG | VHDR | VMRK source file name\n"
        "Fenwold --version   - The version of this program\n";
    {
        const RunResult r = RunProgram(FENWOLD_BINARY, {dir / "missing.eeg"});
        EXPECT_EQ(r.code, 255);
        EXPECT_EQ(r.out, kBanner + "Fenwold " + (dir / "missing.eeg") +
                             "\n\n======================\nInvalid Source file : " + (dir / "missing.eeg") +
                             "\n======================\n" + usage);
    }
    // Many markers make a MAT file larger than the limit; no gap, so no raw copy is written.
    std::vector<std::string> many;
    // Codes run from 1 to 200, below the segment code 256, and positions from 1 to 2999, inside
    // the 4000 points of the case that uses them. In AllEvents a marker takes 2 bytes of value, 8
    // of times and 4 of fseek, so 1500 of them make 21,000 bytes before any compression.
    for (int i = 0; i < 1500; ++i) many.push_back(Stimulus(1 + i % 200, 2 * i + 1));
    struct Case {
        const char* what;
        HeaderSpec header;
        std::vector<std::string> markers;
        std::size_t points;
        int limit;  // blocks of the file size limit, 0 for none
        std::vector<std::string> options;
        std::string message;
    };
    const std::string rec = dir / "rec";
    // The path under a file cannot be created because rec.eeg is a regular file, not a folder. The
    // raw copy case has two segment starts, so a gap must be restored, and its 8 channels make
    // that copy large; its failure is reported as a MAT file that could not be made, in the same
    // words as a failure of the MAT file itself.
    const Case cases[] = {
        {"unknown sample type", HeaderSpec().Format("INT_24"), {}, 10, 0, {}, "!!! Invalid EEG data format\n"},
        {"no channel",
         HeaderSpec().Channels(0),
         {},
         10,
         0,
         {},
         "!!! Can not process the EEG files -> " + rec + ".eeg\n"},
        {"output path under a file",
         HeaderSpec(),
         {},
         10,
         0,
         {"-h", rec + ".eeg/sub"},
         "!!! Can not create output path -> " + rec + ".eeg/sub\n"},
        {"MAT file cut short",
         HeaderSpec(),
         many,
         4000,
         8,
         {},
         "!!! Can not create a valid MAT file -> " + rec + ".eeg.mat\n"},
        {"raw copy cut short",
         HeaderSpec().Channels(8),
         {testsupport::SegmentStart(1, "100000"), testsupport::SegmentStart(2000, "100010")},
         4000,
         64,
         {},
         "!!! Can not create a valid MAT file -> " + rec + ".eeg.mat\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRecording(dir, c.header, c.markers, c.points);
        // An older MAT file is put in place so that its absence afterwards proves more than that
        // nothing was written: a failed run must not leave a stale file that looks like its
        // result.
        WriteFile(rec + ".eeg.mat", "an older MAT file");
        std::vector<std::string> arguments = {rec + ".eeg"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // A limit of 0 means a direct run; otherwise the shell sets the limit and then becomes
        // fenwold, so the exit code is still fenwold's own.
        const RunResult r = c.limit ? RunWithFileSizeLimit(c.limit, arguments) : RunProgram(FENWOLD_BINARY, arguments);
        EXPECT_EQ(r.code, 253) << r.out;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out.find("!!! Fenwold END"), std::string::npos);
        // This also covers the raw copy cut short, whose partial file has to be removed.
        EXPECT_FALSE(Exists(rec + ".raw"));
        // With -h the MAT file would have gone to the other folder, so the older one beside the
        // recording is not this run's to remove and is not checked.
        if (c.message.find("output path") == std::string::npos) {
            EXPECT_FALSE(Exists(rec + ".eeg.mat"));
        }
    }
}

TEST(Converter, OmbrixConvertsEveryOutputCopy)
{
    TempDir dir;
    const std::string study = dir / "study";
    ASSERT_EQ(RunProgram(OMBRIX_MAKE_STUDY, {study}).code, 0);
    // The study's one environment twice, into two output folders.
    std::string list = ReadFile(study + "/study.txt");
    std::string second = list;
    // The length replaced is that of the study path plus the 4 characters of "/out". Only the
    // first match changes, and a list without it would make replace throw.
    second.replace(second.find(study + "/out"), study.size() + 4, study + "/out2");
    WriteFile(study + "/twice.txt", list + "\n" + second);
    const RunResult r = RunProgram(OMBRIX_BINARY, {study + "/twice.txt"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::size_t blocks = 0;
    // The line break before the name keeps the count to the lines that open a conversion; in the
    // closing line "!!! Fenwold END !!!" the name does not start the line.
    for (std::size_t at = r.out.find("\nFenwold "); at != std::string::npos; at = r.out.find("\nFenwold ", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 2u) << r.out;
    // The last conversion must close before ombrix prints its own summary, and nothing may follow
    // that.
    const std::string end = "!!! Fenwold END !!! \n" + testsupport::OmbrixEnd("2 environments: 2 done");
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
    for (const char* out : {"/out/", "/out2/"}) {
        const std::string copy = study + out + "s01_stim-s01_reject.eeg";
        EXPECT_NE(r.out.find("Fenwold " + copy + "\n"), std::string::npos);
        const auto dump = MatDump(copy + ".mat");
        // The codes are named from the log the save has just written.
        EXPECT_NE(MatEntry(dump, "EegAcq.Events.EventTypes").find("TrialStart"), std::string::npos);
        EXPECT_NE(MatEntry(dump, "EegAcq.Events.EventStims"), "");
    }
}

// A recording whose header and marker file have their sections in reverse order and their lines
// ended by carriage returns alone converts as the plain one does, and a comma that the header wrote
// as "\1" inside a channel name is a comma in the MAT file.
TEST(Converter, SectionsInAnyOrderAndAnyLineEndsGiveThePlainConversion)
{
    // The second segment start makes a gap, so a misread marker file would show in the event times
    // as well as in the names.
    const std::vector<std::string> markers = {testsupport::SegmentStart(1, "100000"), Stimulus(7, 3),
                                              testsupport::SegmentStart(50, "100000", "150000"), Stimulus(2001, 60)};
    // Writes the recording with both texts passed through form, converts it and returns the dump.
    // The checks inside are EXPECT because ASSERT returns without a value, which a lambda that
    // returns a string cannot do.
    const auto convert = [&](const TempDir& dir, const std::function<std::string(const std::string&)>& form) {
        std::string header = testsupport::HeaderText(HeaderSpec().Channels(3));
        // The C++ literal "\\1" puts a backslash and a 1 in the header. A bare comma there would
        // end the name, since commas separate the fields of a channel line; the rest of the line
        // stays as it was.
        header.replace(header.find("Ch2=E2"), 6, "Ch2=F4\\1foo");
        // The samples are 100 points of 3 channels at 2 bytes, so the size must change with the
        // header's default format.
        testsupport::WriteRecording(dir / "rec", form(header), form(testsupport::MarkerText(markers)),
                                    std::string(100 * 3 * 2, '\0'));
        const RunResult r = RunProgram(FENWOLD_BINARY, {dir / "rec.vhdr"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
        return MatDump(dir / "rec.eeg.mat");
    };
    // The two runs have a folder each, so neither can pick up the log or MAT file of the other.
    TempDir plainDir, quirkDir;
    const std::string plain = convert(plainDir, [](const std::string& text) { return text; });
    EXPECT_EQ(MatEntry(plain, "EegAcq.Data.Params.channelNames"),
              "EegAcq.Data.Params.channelNames char 3x16 'E1' 'F4,foo' 'E3'");
    // The gap before the second segment start (150 ms after the first) is restored: the stimulus at
    // 60 of the file is 10 points after it, at 161.
    EXPECT_EQ(MatEntry(plain, "EegAcq.Events.EventStims.time"), "EegAcq.Events.EventStims.time uint32 2x1 161 162");
    // The whole dumps are compared, names, times and samples alike. As the folders differ, this
    // also needs a dump in which nothing depends on the path.
    EXPECT_EQ(convert(quirkDir,
                      [](const std::string& text) {
                          // The sections are reversed while the lines still end as they were
                          // written; the line ends are changed last, over the whole text.
                          return testsupport::WithLineEnds(testsupport::SectionsReversed(text), "\r");
                      }),
              plain);
}
