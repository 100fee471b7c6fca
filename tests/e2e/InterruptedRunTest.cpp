// A run killed at any moment (a job limit, a machine going down) leaves no
// file under a final name that differs from what a complete run writes, and
// the next complete run leaves no temporary file behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::TempDir;

constexpr int kEnvironments = 3;
constexpr int kKills = 20;

// A MAT file's header text tells when it was made; what follows it is the content.
std::string Content(const std::filesystem::path& file)
{
    std::string bytes = ReadFile(file.string());
    if (file.extension() == ".mat" && bytes.size() >= 116) bytes.erase(0, 116);
    return bytes;
}

// Every file below the study's output folders, by path relative to the study.
std::map<std::string, std::string> Outputs(const std::string& study)
{
    std::map<std::string, std::string> files;
    for (int e = 1; e <= kEnvironments; ++e) {
        const std::string folder = study + "/out" + std::to_string(e);
        if (!std::filesystem::exists(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files[std::filesystem::relative(entry.path(), study).string()] = Content(entry.path());
    }
    return files;
}

bool IsTemporary(const std::string& name)
{
    return name.ends_with(".part");
}

TEST(InterruptedRun, KilledRunsLeaveOnlyCompleteFiles)
{
    TempDir dir;
    const std::string study = dir / "study";
    // Large enough that a complete run takes a good part of a second or more: three environments
    // of some ten megabytes each.
    ASSERT_EQ(RunProgram(OMBRIX_MAKE_STUDY, {study, "--channels", "32", "--trials", "100", "--samples", "2000"}).code, 0);
    std::vector<std::string> folders;
    for (int e = 1; e <= kEnvironments; ++e) folders.push_back("out" + std::to_string(e));
    const std::string list = testsupport::RepeatedStudyList(study, folders);
    ASSERT_FALSE(list.empty());
    const std::string listPath = study + "/three.txt";
    testsupport::WriteFile(listPath, list);

    const auto started = std::chrono::steady_clock::now();
    const auto complete = RunProgram(OMBRIX_BINARY, {listPath});
    const auto duration = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(complete.code, 0) << complete.out << complete.err;
    const std::map<std::string, std::string> expected = Outputs(study);
    ASSERT_EQ(expected.size(), 6u * kEnvironments);

    // One kill in each twentieth of a complete run's time (and a little past it), at a random
    // point within it; the output folders start empty every other time and otherwise hold what
    // the killed run before left.
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    const double span = std::chrono::duration<double>(duration).count() * 1.1;
    for (int kill = 0; kill < kKills; ++kill) {
        if (kill % 2 == 0)
            for (int e = 1; e <= kEnvironments; ++e) std::filesystem::remove_all(study + "/out" + std::to_string(e));
        const double moment = span * (kill + within(random)) / kKills;
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(moment) + " s");
        const pid_t pid = testsupport::StartProgram(OMBRIX_BINARY, {listPath});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::duration<double>(moment));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        for (const auto& [name, bytes] : Outputs(study)) {
            if (IsTemporary(name)) continue;
            ASSERT_TRUE(expected.count(name)) << name;
            EXPECT_TRUE(bytes == expected.at(name)) << name << ": " << bytes.size() << " bytes";
        }
    }

    const auto last = RunProgram(OMBRIX_BINARY, {listPath});
    ASSERT_EQ(last.code, 0) << last.out << last.err;
    EXPECT_TRUE(Outputs(study) == expected);
}

}  // namespace
