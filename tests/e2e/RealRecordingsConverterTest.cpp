// fenwold on recordings made by real acquisition and export software, from the
// shared data folder when it is there: each is converted into a MAT file that
// scipy reads, or refused with the usage screen or a fatal message. None crashes.
// Each recording's folder is mirrored by links in a scratch folder, so that the
// log, raw copy and MAT file written next to the source land there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "MatDump.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(RealRecordings, FenwoldConvertsOrRefusesEachOne)
{
    const fs::path root = testsupport::RealRecordingsRoot();
    const auto headers = testsupport::RealRecordingFiles({".vhdr"});
    if (headers.empty()) GTEST_SKIP() << "no real recordings at " << root.string();
    // Recordings known to hold their data and markers: they must convert.
    const std::set<std::string> mustConvert = {"mne-python/test.vhdr", "BrainVisionDataFormat.jl/test1.vhdr"};
    int converted = 0;
    std::string refused;
    for (const std::string& header : headers) {
        const std::string name = fs::relative(header, root).generic_string();
        SCOPED_TRACE(name);
        testsupport::TempDir dir;
        for (const auto& entry : fs::directory_iterator(fs::path(header).parent_path()))
            if (entry.is_regular_file())
                fs::create_symlink(entry.path(), fs::path(dir.path()) / entry.path().filename());
        const std::string source = dir / fs::path(header).filename().string();
        const auto r = testsupport::RunProgram(FENWOLD_BINARY, {source});
        if (r.code == 0) {
            ++converted;
            std::string matFile;
            for (const auto& entry : fs::directory_iterator(dir.path()))
                if (entry.path().extension() == ".mat") matFile = entry.path().string();
            ASSERT_FALSE(matFile.empty()) << r.out;
            const std::string dump = testsupport::MatDump(matFile);
            EXPECT_EQ(dump.rfind("top EegAcq struct\n", 0), 0u) << dump;
            // Every marker is in "AllEvents"; without markers "Events" holds only "EventTypes".
            EXPECT_TRUE(dump.find("EegAcq.Events.AllEvents ") != std::string::npos ||
                        dump.find("EegAcq.Events struct 1x1 EventTypes\n") != std::string::npos)
                << dump;
        } else {
            refused += "\n  " + name + ": " + (r.code == 255 ? "usage" : r.err);
            EXPECT_TRUE(mustConvert.count(name) == 0) << r.out << r.err;
            // Refused with the usage screen (a missing file) or one of the converter's fatal messages.
            EXPECT_TRUE((r.code == 255 && r.out.find("Invalid Source file : ") != std::string::npos) ||
                        (r.code == 253 && r.err.rfind("!!! ", 0) == 0))
                << "exit " << r.code << "\n"
                << r.out << r.err;
        }
    }
    std::printf("real recordings: %zu headers, %d converted%s\n", headers.size(), converted, refused.c_str());
    EXPECT_GE(converted, 2);
}

}  // namespace
