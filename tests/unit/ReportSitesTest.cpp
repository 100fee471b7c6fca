#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TestSupport.h"
#include "text/RunContext.h"
#include "text/Types.h"

namespace {
// Tells the console, where the tests read what the library told.
RunContext context;
}  // namespace

namespace {

using testsupport::CaptureStdout;

// The console line of a report without its object, or the log line of a parse abort without the
// place in the file; escaped so that each entry stays on one line.
std::string Line(const ReportSite& site)
{
    std::string line = std::string(site.name) + ": ";
    if (site.kind == ReportKind::ParseAbort)
        line += std::string(site.location) + "::" + std::to_string(site.line) + " ";
    else
        line += std::string(site.kind == ReportKind::Error ? "ERROR" : "WARNING") + " in : " + site.location + " (" +
                std::to_string(site.line) + ") ";
    for (const char* c = site.message; *c != '\0'; ++c) {
        if (*c == '\n')
            line += "\\n";
        else if (*c == '\t')
            line += "\\t";
        else
            line += *c;
    }
    return line + "\n";
}

// Every report text is part of the output: a change to one shows here as one changed line of
// tests/fixtures/reports/sites.txt, which is then updated on purpose or the change undone.
TEST(ReportSites, MatchTheKeptList)
{
    std::string lines;
    std::set<std::string> names;
    for (const ReportSite& site : ReportSites()) {
        lines += Line(site);
        EXPECT_TRUE(names.insert(site.name).second) << site.name;
    }
    EXPECT_EQ(lines, testsupport::ReadFile(std::string(OMBRIX_FIXTURES) + "/reports/sites.txt"));
}

TEST(ReportSites, WriteKindLocationLineMessageAndObject)
{
    CaptureStdout capture;
    std::fputs("open line", stdout);
    EXPECT_FALSE(context.Report(Site::DriverInvalidBrainamp, "/x/s1.vhdr"));
    context.Report(Site::LineSkipped);
    EXPECT_FALSE(context.Report(Site::AscTimeRangeRefused, {"10", "4"}, "s.asc"));
    context.Report(Site::InsertionStimulationNotPlaced, {"a", "3", "0", "no trial", "its position is no sample", "2"},
                   "e.txt");
    EXPECT_EQ(
        capture.Finish(),
        "open line\nERROR in : lib/lumevalib/lumevalib/Types.h (13) Invalid BRAINAMP file /x/s1.vhdr\n"
        "\nWARNING in : lib/lumevalib/lumevalib/TextScan.cpp (20) Line does not parse, skipped : \n"
        "\nERROR in : lib/lumevalib/lumevalib/asc/AscRawData.cpp (206) ASC recording time range refused : 10 "
        "to 4 s.asc\n"
        "\nWARNING in : lib/lumevalib/lumevalib/BrainampVmrk.cpp (350) EventStim a (3) at 0 of no trial not placed, "
        "its position is no sample : line 2 of e.txt\n");
}

}  // namespace
