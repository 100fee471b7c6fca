// The converter as a routine of another program: every way a conversion ends
// comes back to the caller, which alone ends the process, so one process can
// run conversion after conversion whatever became of the one before.
#include "AscText.h"
#include "RecordingFiles.h"

#include <gtest/gtest.h>

#include "ConvertToMat.h"
#include "platform/Platform.h"
#include "text/RunContext.h"

using asctext::End;
using asctext::Header;
using asctext::Samples;

namespace {

struct Conversion {
    RunEnd end;
    std::string said;  // standard output
};

Conversion Convert(const ConverterOptions& options)
{
    testsupport::CaptureStdout capture;
    RunContext console;
    Conversion result{ConvertToMat(console, options), ""};
    result.said = capture.Finish();
    return result;
}

}  // namespace

TEST(ConverterLibrary, EveryEndReturnsToTheCaller)
{
    asctext::LogDir log;
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "good.asc", Header(1000) + Samples(1000, 1004) + End(1005));
    // A sample before the one read last: the parse stops on a corrupted file.
    testsupport::WriteFile(dir / "corrupted.asc", Header(1000) + Samples(1000, 1002) + Samples(1001, 1001) + End(1005));
    testsupport::WriteFile(dir / "blocker", "a file where the output folder should go");

    const struct {
        const char* source;
        const char* outputPath;
        bool pauseAtEnd;
        RunEnd expected;
        const char* said;  // a part of standard output
    } cases[] = {
        {"corrupted.asc", "", false, {-1, "", true}, "Corrupted ASC file "},
        {"good.asc", "", false, {0, "", false}, "!!! Fenwold END !!! "},
        {"good.asc", "", true, {0, "", true}, "!!! Fenwold END !!! "},
        {"missing.eeg", "", false, {-1, "", true}, "Invalid Source file : "},
        {"good.asc", "blocker/out", false, {-3, "!!! Can not create output path -> ", true}, ""},
    };
    for (const auto& c : cases) {
        ConverterOptions options;
        options.source = dir / c.source;
        if (*c.outputPath) options.outputPath = dir / c.outputPath;
        options.pauseAtEnd = c.pauseAtEnd;
        options.banner = {options.source};
        const Conversion done = Convert(options);
        EXPECT_EQ(done.end.exitCode, c.expected.exitCode) << c.source;
        EXPECT_EQ(done.end.fatalMessage.substr(0, c.expected.fatalMessage.size()), c.expected.fatalMessage) << c.source;
        EXPECT_EQ(done.end.pause, c.expected.pause) << c.source;
        EXPECT_NE(done.said.find(c.said), std::string::npos) << done.said;
    }
    // The corrupted file's conversion left the process running and the good one its MAT file.
    EXPECT_TRUE(Platform::Status(dir / "good.asc.mat"));
    EXPECT_FALSE(Platform::Status(dir / "corrupted.asc.mat"));
}

// The options a command line gives, and what ombrix passes without one.
TEST(ConverterLibrary, CommandLineWordsBecomeTypedOptions)
{
    std::string words[] = {"-f", "100", "rec.asc", "-t", "names.txt", "-h", "out", "-p", "-v", "-G", "-P", "-h"};
    char* arguments[std::size(words)];
    for (std::size_t i = 0; i < std::size(words); ++i) arguments[i] = words[i].data();
    const ConverterOptions options = ReadConverterArguments(arguments, static_cast<int>(std::size(words)));
    EXPECT_EQ(options.source, "rec.asc");
    EXPECT_EQ(options.falseBlinkMsec, 100);
    EXPECT_EQ(options.triggerNamesFile, "names.txt");
    EXPECT_EQ(options.outputPath, "out");  // the last "-h" has no value and is ignored
    EXPECT_TRUE(options.pupilSize && options.videoFrames && options.debugDump && options.pauseAtEnd);
    EXPECT_EQ(options.banner, std::vector<std::string>(std::begin(words), std::end(words)));
    EXPECT_TRUE(options.argumentFault.empty());

    // A -f value the converter cannot take ends the reading there; the conversion shows the usage.
    std::string bad[] = {"-f", "-5", "rec.asc"};
    char* badArguments[std::size(bad)];
    for (std::size_t i = 0; i < std::size(bad); ++i) badArguments[i] = bad[i].data();
    const ConverterOptions refused = ReadConverterArguments(badArguments, static_cast<int>(std::size(bad)));
    EXPECT_EQ(refused.argumentFault, "-f takes a whole number of milliseconds from 0 to 65535 : -5");
    EXPECT_TRUE(refused.source.empty());
    testsupport::CaptureStdout capture;
    RunContext console;
    const RunEnd end = ConvertToMat(console, refused);
    EXPECT_NE(capture.Finish().find("Invalid argument list\n-f takes a whole number"), std::string::npos);
    EXPECT_EQ(end.exitCode, -1);
    EXPECT_TRUE(end.pause);
}

// A library caller hands its own context: every report of a conversion comes to it, in order, and
// none goes to the console.
TEST(ConverterLibrary, ReportsGoToTheCallersContext)
{
    struct Kept : RunContext::Sink {
        std::vector<std::string> reports;
        void Report(const ReportSite&, std::string_view line) override { reports.emplace_back(line); }
        void Text(std::string_view) override {}
        void Progress(int) override {}
    } kept;
    testsupport::TempDir dir;
    // The header names a data file that is not there (read from rec.eeg instead), and a date runs
    // backwards (its gap is not put back): two warnings, one of the header and one of the restoration.
    testsupport::WriteRecording(
        dir / "rec", testsupport::HeaderText(testsupport::HeaderSpec().DataFile("gone.eeg")),
        testsupport::MarkerText({testsupport::SegmentStart(1, "100000"), testsupport::SegmentStart(11, "090000")}),
        testsupport::Bytes(std::vector<std::int16_t>(40, 1)));
    ConverterOptions options;
    options.source = dir / "rec.vhdr";
    options.banner = {options.source};
    RunContext context(kept);
    testsupport::CaptureStdout capture;
    const RunEnd end = ConvertToMat(context, options);
    const std::string said = capture.Finish();
    EXPECT_EQ(end.exitCode, 0) << said;
    EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
    ASSERT_EQ(kept.reports.size(), 2u);
    EXPECT_NE(kept.reports[0].find("gone.eeg -> " + (dir / "rec.eeg")), std::string::npos) << kept.reports[0];
    EXPECT_NE(kept.reports[1].find("gap"), std::string::npos) << kept.reports[1];
    EXPECT_TRUE(Platform::Status(dir / "rec.eeg.mat"));
}
