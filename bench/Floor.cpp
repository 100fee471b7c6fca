// The conversions against the least any program must do for the same bytes, in one run:
//   P1  fenwold -p -f 100 on a one-hour binocular 1000 Hz ASC file (about 225 MB), against
//       reading the file and writing and flushing as many bytes as its MAT file holds
//       (cat SRC > /dev/null && head -c MATSIZE /dev/zero > DST && sync DST);
//   P2  the whole ombrix run on one environment of a large study (64 channels, 3000 trials of
//       1200 samples at 1000 Hz, INT_16, with gaps), against a durable copy of its data file
//       (cat SRC > DST && sync DST);
//   P4  fenwold on that study's recording with gaps (its raw copy and MAT file), against the
//       same durable copy;
//   P5  the whole ombrix run on one environment of a study of many short trials (3000 trials of
//       30 markers, 22 stimulations each, 10% rejected, 4 channels of 320 samples), against reading
//       every input file and then writing and flushing files of its results' sizes one by one
//       (cat INPUTS > /dev/null, then head -c SIZE /dev/zero > DST && sync DST for each result).
// Every result is flushed to the disk before its rename, so the baselines flush theirs too.
// Each goal runs as pairs, baseline then program, alternating so that neither meets a colder
// cache or a busier disk; it prints the median of the pairs' ratios, their spread (lowest and
// highest) and the program's peak memory against its input.
//
//   bench_Floor [PAIRS [WORK_DIR]]   (default 5 pairs, a fresh directory in the temp directory)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Measure {
    double seconds = -1.0;   // wall time; negative when the command failed
    double peakBytes = 0.0;  // the child's largest resident set
};

// Runs a shell command in a child process; its wall time and peak resident memory.
Measure Run(const std::string& command)
{
    Measure measure;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench: failed: %s\n", command.c_str());
        return measure;
    }
    measure.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    measure.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    return measure;
}

std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

// One goal: its baseline and program commands, and what each run must clear before it starts
// (the outputs of the run before, so that no run pays for replacing them).
struct Goal {
    std::string name;
    std::string baseline;
    std::string program;
    std::string clear;
    double inputBytes = 0.0;
};

// Runs pairs of baseline and program; prints the median ratio, its spread and the peak memory.
bool Compare(const Goal& goal, int pairs)
{
    std::vector<double> ratios, baselines, programs;
    double peak = 0.0;
    for (int pair = 0; pair < pairs; ++pair) {
        Run(goal.clear);
        const Measure base = Run(goal.baseline);
        Run(goal.clear);
        const Measure program = Run(goal.program);
        if (base.seconds <= 0.0 || program.seconds < 0.0) return false;
        ratios.push_back(program.seconds / base.seconds);
        baselines.push_back(base.seconds);
        programs.push_back(program.seconds);
        peak = std::max(peak, program.peakBytes);
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    };
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf(
        "%s  ratio %.2f (%.2f-%.2f over %d pairs)   baseline %.3f s, program %.3f s (medians)   "
        "peak %.1f MB = %.2fx the input\n",
        goal.name.c_str(), median(ratios), *low, *high, pairs, median(baselines), median(programs), peak / 1e6,
        peak / goal.inputBytes);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const bool ownDirectory = argc < 3;
    const std::string work = ownDirectory ? Platform::TempDirectory() + "/ombrix-bench-floor" : argv[2];
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);
    const std::string durable = work + "/durable.copy";

    std::printf(
        "generating a one-hour binocular 1000 Hz ASC file and a study of 64 channels, 3000 trials of "
        "1200 samples at 1000 Hz, INT_16 ...\n");
    std::fflush(stdout);
    const std::string asc = work + "/hour.asc";
    const std::string study = work + "/study";
    if (Run(Quote(MAKE_ASC) + " " + Quote(asc) + " 3600 > /dev/null").seconds < 0.0 ||
        Run(Quote(OMBRIX_MAKE_STUDY) + " " + Quote(study) + " --channels 64 --trials 3000 --samples 1200 > /dev/null")
                .seconds < 0.0)
        return 1;

    // The ASC reader's log goes to the temporary directory: the work directory's here.
    const std::string fenwoldAsc =
        "TMPDIR=" + Quote(work) + " " + Quote(FENWOLD_BINARY) + " " + Quote(asc) + " -p -f 100 > /dev/null";
    if (Run(fenwoldAsc).seconds < 0.0) return 1;
    const std::string mat = asc + ".mat";
    Goal p1{"P1 fenwold -p on the ASC file vs its floor",
            "cat " + Quote(asc) + " > /dev/null && head -c " + std::to_string(fs::file_size(mat)) + " /dev/zero > " +
                Quote(durable) + " && sync " + Quote(durable),
            fenwoldAsc, "rm -f " + Quote(durable) + " " + Quote(mat), static_cast<double>(fs::file_size(asc))};

    const std::string data = study + "/s01_reject.eeg";
    const std::string copy = "cat " + Quote(data) + " > " + Quote(durable) + " && sync " + Quote(durable);
    const double dataBytes = static_cast<double>(fs::file_size(data));
    Goal p2{"P2 whole ombrix environment vs a durable copy", copy,
            "TMPDIR=" + Quote(work) + " " + Quote(OMBRIX_BINARY) + " " + Quote(study + "/study.txt") + " > /dev/null",
            "rm -rf " + Quote(durable) + " " + Quote(study + "/out"), dataBytes};
    Goal p4{
        "P4 fenwold on the recording with gaps vs a durable copy", copy,
        "TMPDIR=" + Quote(work) + " " + Quote(FENWOLD_BINARY) + " " + Quote(data) + " > /dev/null",
        "rm -f " + Quote(durable) + " " + Quote(study + "/s01_reject.raw") + " " + Quote(study + "/s01_reject.eeg.mat"),
        dataBytes};
    std::printf("ASC file %.1f MB, its MAT file %.1f MB; data file %.1f MB\n",
                static_cast<double>(fs::file_size(asc)) / 1e6, static_cast<double>(fs::file_size(mat)) / 1e6,
                dataBytes / 1e6);
    std::printf("targets: P1 1.25x (peak 2.5x the file), P2 2.5x, P4 1.5x (peak 0.1x the data file)\n");
    std::fflush(stdout);

    // P5: the results' sizes come from a first run of the program.
    const std::string markers = work + "/markers";
    if (Run(Quote(OMBRIX_MAKE_STUDY) + " " + Quote(markers) +
            " --trials 3000 --markers 90000 --samples 320 --stims 22 --rejected 10 > /dev/null")
            .seconds < 0.0)
        return 1;
    const std::string ombrixMarkers =
        "TMPDIR=" + Quote(work) + " " + Quote(OMBRIX_BINARY) + " " + Quote(markers + "/study.txt") + " > /dev/null";
    if (Run(ombrixMarkers).seconds < 0.0) return 1;
    std::string readInputs = "cat";
    double textBytes = 0.0;
    for (const auto& entry : fs::directory_iterator(markers)) {
        if (!entry.is_regular_file()) continue;
        readInputs += " " + Quote(entry.path().string());
        if (entry.path().extension() != ".eeg") textBytes += static_cast<double>(entry.file_size());
    }
    std::string writeResults;
    for (const auto& entry : fs::directory_iterator(markers + "/out"))
        writeResults += " && head -c " + std::to_string(entry.file_size()) + " /dev/zero > " + Quote(durable) +
                        " && sync " + Quote(durable);
    Goal p5{"P5 whole ombrix environment of many short trials vs its floor", readInputs + " > /dev/null" + writeResults,
            ombrixMarkers, "rm -rf " + Quote(durable) + " " + Quote(markers + "/out"), textBytes};
    std::printf("many short trials: text inputs %.1f MB\n", textBytes / 1e6);
    std::printf("targets: P5 1.5x (peak 4x the text inputs)\n");
    std::fflush(stdout);
    if (!Compare(p1, pairs) || !Compare(p2, pairs) || !Compare(p4, pairs) || !Compare(p5, pairs)) return 1;

    if (ownDirectory) fs::remove_all(work, ec);
    return 0;
}
