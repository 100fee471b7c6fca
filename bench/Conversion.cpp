// The MAT conversion on a large study: an hour of 64 channels at 1000 Hz,
// INT_16, whose segment dates leave gaps, so that the ".raw" copy of restored
// samples is written.
//
// Prints, against a plain `cat` copy of the data file measured in the same
// run (best of three each, alternating, so that neither meets a cold cache):
//   - fenwold on the recording after rejection: time ratio and peak memory
//     against the data file's size;
//   - the whole ombrix run on the study's one environment, conversion included.
//
//   bench_Conversion [WORK_DIR]   (default: a fresh directory in the temp directory, removed afterwards)
#ifdef _WIN32
#include <cstdio>
// Peak memory and wall time of a child are measured through POSIX process calls.
int main()
{
    std::puts("bench_Conversion runs on POSIX systems only");
    return 0;
}
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lumevalib/Platform.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Measure {
    double seconds = -1.0;    // wall time; negative when the command failed
    double peakBytes = 0.0;   // the child's largest resident set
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

// Best of three of each command, alternating with the copy.
bool BestOfThree(const std::string& copy, const std::string& command, Measure& bestCopy, Measure& best)
{
    for (int round = 0; round < 3; ++round) {
        const Measure c = Run(copy);
        const Measure m = Run(command);
        if (c.seconds < 0.0 || m.seconds < 0.0) return false;
        if (bestCopy.seconds < 0.0 || c.seconds < bestCopy.seconds) bestCopy = c;
        if (best.seconds < 0.0 || m.seconds < best.seconds) best = m;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool ownDirectory = argc < 2;
    const std::string work = ownDirectory ? Platform::TempDirectory() + "/ombrix-bench-conversion" : argv[1];
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);

    const std::string study = work + "/study";
    std::printf("generating the study (64 channels, 3000 trials of 1200 samples at 1000 Hz, INT_16) ...\n");
    std::fflush(stdout);
    if (Run(Quote(OMBRIX_MAKE_STUDY) + " " + Quote(study) +
            " --channels 64 --trials 3000 --samples 1200 > /dev/null").seconds < 0.0)
        return 1;
    const std::string data = study + "/s01_reject.eeg";
    const double dataBytes = static_cast<double>(fs::file_size(data));
    const std::string copy = "cat " + Quote(data) + " > " + Quote(work + "/copy.eeg");

    Measure copyForConversion, conversion;
    if (!BestOfThree(copy, Quote(FENWOLD_BINARY) + " " + Quote(data) + " > /dev/null", copyForConversion, conversion))
        return 1;
    if (!fs::exists(study + "/s01_reject.raw")) {
        std::fprintf(stderr, "bench: the conversion wrote no raw copy; the study has no gap\n");
        return 1;
    }
    std::printf("data file:                 %8.1f MB\n", dataBytes / 1e6);
    std::printf("cat of the data file:      %8.3f s\n", copyForConversion.seconds);
    std::printf("fenwold (raw copy, MAT):   %8.3f s   (fenwold / cat = %.2f, limit 2)\n", conversion.seconds,
                conversion.seconds / copyForConversion.seconds);
    std::printf("fenwold peak memory:       %8.1f MB  (peak / data file = %.2f, limit 1.2)\n", conversion.peakBytes / 1e6,
                conversion.peakBytes / dataBytes);

    Measure copyForRun, run;
    if (!BestOfThree(copy, Quote(OMBRIX_BINARY) + " " + Quote(study + "/study.txt") + " > /dev/null", copyForRun, run))
        return 1;
    std::printf("cat of the data file:      %8.3f s\n", copyForRun.seconds);
    std::printf("whole ombrix run:          %8.3f s   (ombrix / cat = %.2f, limit 3)\n", run.seconds,
                run.seconds / copyForRun.seconds);
    std::printf("ombrix peak memory:        %8.1f MB  (peak / data file = %.2f)\n", run.peakBytes / 1e6,
                run.peakBytes / dataBytes);

    if (ownDirectory) fs::remove_all(work, ec);
    return 0;
}
#endif
