// fenwold on an eye tracker's ASC file when the system fails it: the parse
// dump, the ".event.txt" log, the MAT file and the reader's log are each
// complete or absent, the older log stays whole until a new one replaces it,
// and the reports and exit codes say what was lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AscText.h"
#include "TestSupport.h"

#ifdef OMBRIX_FAULT_INJECTION

namespace {

using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

std::string Report(const std::string& module, int line, const std::string& message, const std::string& object)
{
    return "\nERROR in : lib/lumevalib/lumevalib/" + module + " (" + std::to_string(line) + ") " + message + " " +
           object + "\n";
}

// fenwold on s.asc with its dump, in dir, its log in logDir, with the fault ("" for none).
RunResult Convert(const TempDir& dir, const TempDir& logDir, const std::string& fault)
{
    ::setenv("TMPDIR", logDir.path().c_str(), 1);
    if (!fault.empty()) ::setenv("OMBRIX_FAULT", fault.c_str(), 1);
    RunResult r = RunProgram(FENWOLD_BINARY, {"s.asc", "-G"}, dir.path());
    ::unsetenv("OMBRIX_FAULT");
    ::unsetenv("TMPDIR");
    return r;
}

TEST(AscFault, EveryFailingCallLeavesCompleteFilesOrNone)
{
    TempDir dir, logDir;
    // A fixation that ends twice gives the reader notes for its log.
    WriteFile(dir / "s.asc", asctext::Header(1000) + asctext::Samples(1000, 1003) + "EFIX L 1001\t1002\t2\t1\t1\t1\n" +
                                 asctext::End(1003));
    const std::vector<std::string> outputs = {dir / "s.asc.dbg", dir / "s.asc.event.txt", dir / "s.asc.mat",
                                              logDir / "Log-AscRawData.txt"};
    const RunResult complete = Convert(dir, logDir, "");
    ASSERT_EQ(complete.code, 0) << complete.out << complete.err;
    std::vector<std::string> completeFiles;
    for (const std::string& path : outputs) completeFiles.push_back(ReadFile(path));
    ASSERT_FALSE(completeFiles[3].empty());
    const std::string end = "!!! Fenwold END !!! \n";
    ASSERT_TRUE(complete.out.ends_with(end));
    const std::string parsed = complete.out.substr(0, complete.out.size() - end.size());
    const std::string settings = complete.out.substr(0, complete.out.find(" 25 %"));
    const std::string mat = "./s.asc.mat";
    const std::string matFailed = "!!! Can not create a valid MAT file -> " + mat + "\n";
    const std::string matNotWritten = Report("asc/AscRawData.cpp", 1352, "AscRawData::SaveMatFile writing MAT file", mat);

    struct Row {
        std::string fault;
        int code;
        std::string out, err;
        std::string states;  // dump, log of codes, MAT file, reader's log: N new, O older, E empty, - absent
    };
    const std::vector<Row> rows = {
        // The reader's log that cannot be written leaves the older one as it was.
        {"open:1:EACCES", 0, complete.out, "", "NNNO"},
        {"write:1:ENOSPC:Log-AscRawData.txt.part", 0, complete.out, "", "NNNO"},
        {"rename:1:EIO:Log-AscRawData.txt", 0, complete.out, "", "NNNO"},
        // A source that cannot be read: nothing parsed, nothing noted.
        {"read:1:EIO:s.asc", 254, settings + Report("asc/AscRawData.cpp", 194, "File reading", "./s.asc"),
         "!!! Can not parse the source ASC file !!!\n", "---E"},
        // A dump that cannot be written is passed over; the next conversion parses again.
        {"write:1:ENOSPC:.dbg.part", 0, complete.out, "", "-NNN"},
        {"close:1:EIO:.dbg.part", 0, complete.out, "", "-NNN"},
        {"write:1:ENOSPC:.event.txt.part", 0,
         parsed + Report("StimulationMap.cpp", 31, "Writing log file : ", "./s.asc.event.txt") + end, "", "N-NN"},
        {"open:1:EIO:.mat.part", 253,
         parsed + Report("asc/AscRawData.cpp", 1352, "AscRawData::SaveMatFile creating MAT file", mat), matFailed,
         "NN-N"},
        {"write:1:ENOSPC:.mat.part", 253, parsed + matNotWritten, matFailed, "NN-N"},
        {"rename:1:EIO:.mat", 253, parsed + matNotWritten, matFailed, "NN-N"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        for (std::size_t i = 0; i < 3; ++i) std::filesystem::remove(outputs[i]);
        WriteFile(outputs[3], "older");
        const RunResult r = Convert(dir, logDir, row.fault);
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            SCOPED_TRACE(outputs[i]);
            if (row.states[i] == '-') {
                EXPECT_FALSE(testsupport::Exists(outputs[i]));
                continue;
            }
            std::string bytes = ReadFile(outputs[i]);
            std::string expected = row.states[i] == 'N' ? completeFiles[i] : row.states[i] == 'O' ? "older" : "";
            // A MAT file's header text tells when it was made; everything after it must match.
            if (i == 2 && bytes.size() > 116 && expected.size() > 116) {
                bytes.erase(0, 116);
                expected.erase(0, 116);
            }
            EXPECT_TRUE(bytes == expected) << row.states[i] << ", " << bytes.size() << " bytes";
            EXPECT_FALSE(testsupport::Exists(outputs[i] + ".part"));
        }
    }
}

}  // namespace

#endif
