// Converting a one-hour binocular 1000 Hz ASC file (about 225 MB, 3.7 million
// lines) with fenwold, against counting its lines with `wc -l` in the same run.
// Generates the file with make_asc in a temporary directory.
//
//   bench_AscConvert [seconds]    (default 3600)
//
// Prints the best of three times of each, their ratio, and fenwold's peak
// resident memory against the file's size.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

// Runs a shell command and returns its wall time, or a negative time when it failed.
double Timed(const std::string& command)
{
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0) {
        std::fprintf(stderr, "bench: failed (%d): %s\n", status, command.c_str());
        return -1.0;
    }
    return seconds;
}

double Best(const std::string& command)
{
    double best = -1.0;
    for (int round = 0; round < 3; ++round) {
        const double seconds = Timed(command);
        if (seconds < 0.0) return -1.0;
        if (best < 0.0 || seconds < best) best = seconds;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string seconds = argc > 1 ? argv[1] : "3600";
    const fs::path dir = fs::temp_directory_path() / "ombrix-bench-asc";
    fs::create_directories(dir);
    const std::string asc = (dir / "hour.asc").string();
    std::printf("bench: generating %s s of binocular 1000 Hz samples into %s\n", seconds.c_str(), asc.c_str());
    if (Timed(Quote(MAKE_ASC) + " " + Quote(asc) + " " + seconds) < 0.0) return 1;
    const auto bytes = fs::file_size(asc);

    // The file is read once first, so both commands find it in the page cache.
    const double wc = Best("wc -l " + Quote(asc) + " > /dev/null");
    // Notes and the progress line are part of the job; only the console is discarded.
    const double convert = Best("TMPDIR=" + Quote(dir.string()) + " " + Quote(FENWOLD_BINARY) + " " + Quote(asc) +
                                " -p -f 100 > /dev/null");
    if (wc < 0.0 || convert < 0.0) return 1;
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;  // kilobytes on Linux

    std::printf("file            %.1f MB\n", static_cast<double>(bytes) / 1e6);
    std::printf("wc -l           %.3f s\n", wc);
    std::printf("fenwold         %.3f s   (%.1fx wc -l; target 15x)\n", convert, convert / wc);
    std::printf("peak memory     %.1f MB  (%.2fx the file; target 3x)\n", peak / 1e6, peak / static_cast<double>(bytes));
    fs::remove_all(dir);
    return 0;
}
