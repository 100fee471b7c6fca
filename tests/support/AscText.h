// Small ASC files for the reader's tests: a header, recording blocks and
// sample lines written the way the tracker's converter writes them.
#pragma once

#include "asc/AscBody.h"
#include "asc/AscEvents.h"
#include "asc/AscHeader.h"
#include "asc/AscParse.h"
#include "text/RunContext.h"

#include "Environment.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace asctext {

// The lines before the body: screen 1024 x 768 and the given rate, the block
// starting at start with the given eyes ("LEFT", "RIGHT" or "LEFT RIGHT").
inline std::string Header(unsigned start, const std::string& eyes = "LEFT RIGHT", const std::string& rate = "1000.00")
{
    return "** CONVERTED FROM C:\\data\\s01.edf using edfapi 3.1\n"
           "** DATE: Wed Aug 20 06:55:27 2014\n"
           "MSG\t" +
           std::to_string(start) +
           " DISPLAY_COORDS 0 0 1023 767\n"
           "MSG\t" +
           std::to_string(start) +
           " SCREEN WIDTH 1024\n"
           "MSG\t" +
           std::to_string(start) +
           " SCREEN HEIGHT 768\n"
           "START\t" +
           std::to_string(start) + " \t" + eyes +
           "\tSAMPLES\tEVENTS\n"
           "SAMPLES\tGAZE\t" +
           eyes + "\tRATE\t" + rate + "\tTRACKING\tCR\tFILTER\t2\n";
}

// Sample lines from first to last time (inclusive, every step ms); x = 100 + i, y = 200 + i.
inline std::string Samples(unsigned first, unsigned last, bool both = true, unsigned step = 1)
{
    std::string text;
    for (unsigned t = first, i = 0; t <= last; t += step, ++i) {
        const std::string eye = std::to_string(100 + i) + ".0\t" + std::to_string(200 + i) + ".0\t  900.0";
        text += std::to_string(t) + "\t" + eye + (both ? "\t" + eye : std::string()) + "\t.....\n";
    }
    return text;
}

inline std::string End(unsigned time)
{
    return "END\t" + std::to_string(time) + " \tSAMPLES\tEVENTS\tRES\t 38.96\t 34.40\n";
}

// The log that readers made by Parse are given while a LogDir lives (empty: none).
inline std::string& CurrentLogPath()
{
    static std::string path;
    return path;
}

// A scratch directory for the reader's log, the length of a test: Parse gives its readers the log
// Path(), and a test that makes its own reader gives it that log.
struct LogDir {
    LogDir() { CurrentLogPath() = Path(); }
    ~LogDir() { CurrentLogPath().clear(); }
    std::string Path() const { return dir / "s01.asc.log.txt"; }
    std::string Log() const { return testsupport::ReadFile(Path()); }
    testsupport::TempDir dir;
    testsupport::TempFolderSwap swap{dir.path()};
};

// The context of the stage tests' parses: it tells the console, where a test captures it.
inline RunContext& Console()
{
    static RunContext console(stdout);
    return console;
}

// Runs the header pass, the grid and the body pass on text, as the reader does.
inline std::unique_ptr<AscParse> Parse(const std::string& text, std::int32_t falseBlinkMsec = 0, bool pupil = false,
                                       bool video = false)
{
    auto data = std::make_unique<AscParse>(Console(), CurrentLogPath());
    data->myPupil = pupil;
    data->myVideoFrames = video;
    data->myFileName = "s01.asc";
    EXPECT_TRUE(data->LoadLines(text));
    EXPECT_TRUE(ParseAscHeader(*data, falseBlinkMsec));
    EXPECT_TRUE(data->SizeGrid());
    testsupport::CaptureStdout capture;
    EXPECT_TRUE(ParseAscBody(*data));
    capture.Finish();
    data->myLog.Close();
    return data;
}

}  // namespace asctext
