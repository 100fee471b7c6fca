// A run killed at any moment (a job limit, a machine going down) leaves no
// file under a final name that differs from what a complete run writes, and
// the next complete run leaves no temporary file behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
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

// A MAT file's header text tells when it was made; what follows it is the content. An
// environment's record tells when its run started, by which process, and how long it took; its
// other lines are.
std::string Content(const std::filesystem::path& file)
{
    std::string bytes = ReadFile(file.string());
    if (file.extension() == ".mat" && bytes.size() >= 116) bytes.erase(0, 116);
    if (file.extension() == ".json") {
        std::istringstream lines(bytes);
        bytes.clear();
        for (std::string line; std::getline(lines, line);)
            if (line.find("\"started\": ") == std::string::npos && line.find("\"seconds\": ") == std::string::npos &&
                line.find("\"process\": ") == std::string::npos)
                bytes += line + '\n';
    }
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

#ifdef OMBRIX_FAULT_INJECTION
// The final path that a temporary file is written for: its name is hidden, a unique part, a dot,
// the final name (short enough here to be kept whole) and ".part".
std::string FinalPath(const std::string& path)
{
    if (!IsTemporary(path)) return path;
    const auto slash = path.rfind('/') + 1;
    const auto dot = path.find('.', slash + 1);
    return path.substr(0, slash) + path.substr(dot + 1, path.size() - 5 - dot - 1);
}
#endif

// A study of three environments, what a complete run writes and how long it takes.
class InterruptedRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        study = *dir / "study";
        // Large enough that a complete run takes a second or more: three environments of 1500
        // trials with ten stimulations each, so that the insertion and the conversion take their
        // time too, not only the copies of the data.
        ASSERT_EQ(RunProgram(OMBRIX_MAKE_STUDY,
                             {study, "--channels", "8", "--trials", "1500", "--samples", "200", "--stims", "10"})
                      .code,
                  0);
        std::vector<std::string> folders;
        for (int e = 1; e <= kEnvironments; ++e) folders.push_back("out" + std::to_string(e));
        const std::string list = testsupport::RepeatedStudyList(study, folders);
        ASSERT_FALSE(list.empty());
        listPath = study + "/three.txt";
        testsupport::WriteFile(listPath, list);

        const auto started = std::chrono::steady_clock::now();
        const auto complete = RunProgram(OMBRIX_BINARY, {listPath});
        duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_EQ(complete.code, 0) << complete.out << complete.err;
        std::printf("complete run: %.2f s\n", duration);
        expected = Outputs(study);
        ASSERT_EQ(expected.size(), 7u * kEnvironments);  // the copy, its log, raw, MAT and record
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
        expected.clear();
    }

    static void RemoveOutputs()
    {
        for (int e = 1; e <= kEnvironments; ++e) std::filesystem::remove_all(study + "/out" + std::to_string(e));
    }

    // Every file under a final name is one a complete run writes, as that run writes it.
    static void ExpectOnlyCompleteFiles()
    {
        for (const auto& [name, bytes] : Outputs(study)) {
            if (IsTemporary(name)) continue;
            ASSERT_TRUE(expected.count(name)) << name;
            EXPECT_TRUE(bytes == expected.at(name)) << name << ": " << bytes.size() << " bytes";
        }
    }

    // A complete run after the interrupted ones writes every file and leaves no temporary one.
    static void ExpectACompleteRunCleansUp()
    {
        const auto last = RunProgram(OMBRIX_BINARY, {listPath});
        ASSERT_EQ(last.code, 0) << last.out << last.err;
        EXPECT_TRUE(Outputs(study) == expected);
    }

    static TempDir* dir;
    static std::string study, listPath;
    static double duration;
    static std::map<std::string, std::string> expected;
};

TempDir* InterruptedRun::dir = nullptr;
std::string InterruptedRun::study, InterruptedRun::listPath;
double InterruptedRun::duration = 0;
std::map<std::string, std::string> InterruptedRun::expected;

TEST_F(InterruptedRun, KilledRunsLeaveOnlyCompleteFiles)
{
    // One kill in each twentieth of a complete run's time (and a little past it), at a random
    // point within it; the output folders start empty every other time and otherwise hold what
    // the killed run before left.
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    const double span = duration * 1.1;
    for (int kill = 0; kill < kKills; ++kill) {
        if (kill % 2 == 0) RemoveOutputs();
        const double moment = span * (kill + within(random)) / kKills;
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(moment) + " s");
        const pid_t pid = testsupport::StartProgram(OMBRIX_BINARY, {listPath});
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::duration<double>(moment));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ExpectOnlyCompleteFiles();
    }
    ExpectACompleteRunCleansUp();
}

#ifdef OMBRIX_FAULT_INJECTION
// Most of a run's time goes to reading and computing, and a kill at a random moment rarely meets
// a file half written. Here the run kills itself right at one of its system calls, chosen at
// random among those of a complete run: in the middle of every kind of write.
TEST_F(InterruptedRun, KilledAtAnyCallLeavesOnlyCompleteFiles)
{
    // The first environment alone: its calls are those of every environment.
    const std::string onePath = study + "/one.txt";
    testsupport::WriteFile(onePath, testsupport::RepeatedStudyList(study, {"out1"}));
    ::setenv("OMBRIX_FAULT_TRACE", "1", 1);
    RemoveOutputs();
    const auto traced = RunProgram(OMBRIX_BINARY, {onePath});
    ::unsetenv("OMBRIX_FAULT_TRACE");
    ASSERT_EQ(traced.code, 0);
    // "fault trace: KIND N PATH" for each call; the calls on each output file, temporary or not.
    std::map<std::string, std::vector<std::string>> callsByFile;
    std::istringstream lines(traced.err);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string fault, trace, kind, n, path;
        words >> fault >> trace >> kind >> n >> path;
        if (path.find("/out1/") == std::string::npos) continue;
        path = FinalPath(path);
        callsByFile[path].push_back(kind + ":" + n + ":KILL");
    }
    ASSERT_EQ(callsByFile.size(), 7u);

    // Each file in turn, at a random one of its calls.
    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<std::string> calls;
    for (int kill = 0; kill < kKills; ++kill) {
        auto file = callsByFile.begin();
        std::advance(file, kill % callsByFile.size());
        std::uniform_int_distribution<std::size_t> pick(0, file->second.size() - 1);
        calls.push_back(file->second[pick(random)]);
    }
    for (int kill = 0; kill < kKills; ++kill) {
        if (kill % 2 == 0) RemoveOutputs();
        SCOPED_TRACE("killed at " + calls[kill]);
        ::setenv("OMBRIX_FAULT", calls[kill].c_str(), 1);
        const auto r = RunProgram(OMBRIX_BINARY, {onePath});
        ::unsetenv("OMBRIX_FAULT");
        EXPECT_EQ(r.code, -1);  // did not exit: killed
        ExpectOnlyCompleteFiles();
    }
    ExpectACompleteRunCleansUp();
}
#endif

}  // namespace
