// Peak memory of one ombrix run over a long list: the same small environment
// repeated 50 and then 500 times, each into an output folder of its own. What
// one environment needs is freed before the next, so the peak must not grow
// with the length of the list.
//
//   bench_LongList [WORK_DIR]   (default: a fresh directory in the temp directory, removed afterwards)
//
// Prints the peak resident memory of each run; exits 1 when the long list
// needs more than a quarter (and 2 MiB) more than the short one. The list
// itself is held for the whole run, with each environment's code dictionary,
// so the long one may need some kilobytes per environment more.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs binary with arguments, output discarded; peak resident memory in KiB, or -1 on failure.
long PeakKiB(const std::string& binary, const std::vector<std::string>& arguments)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(127);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The study's one environment repeated count times, each with an output folder of its own.
bool WriteList(const std::string& study, int count, const std::string& path)
{
    const std::string one = ReadAll(study + "/study.txt");
    const std::string key = "outputFullPath = " + study + "/out\n";
    const auto at = one.find(key);
    if (at == std::string::npos) return false;
    std::ofstream out(path, std::ios::binary);
    for (int e = 0; e < count; ++e) {
        std::string environment = one;
        environment.replace(
            at, key.size(),
            "outputFullPath = " + study + "/out/" + std::to_string(count) + "-" + std::to_string(e) + "\n");
        out << environment << "\n\n";
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool own = argc < 2;
    const fs::path work =
        own ? fs::temp_directory_path() / ("ombrix-longlist-" + std::to_string(getpid())) : fs::path(argv[1]);
    fs::create_directories(work);
    const std::string study = fs::absolute(work / "study").string();
    int result = 1;
    if (PeakKiB(OMBRIX_MAKE_STUDY, {study, "--channels", "16", "--trials", "20", "--samples", "1000"}) < 0) {
        std::fprintf(stderr, "bench: make_study failed\n");
    } else {
        long peak[2] = {-1, -1};
        const int counts[2] = {50, 500};
        for (int i = 0; i < 2; ++i) {
            const std::string list = study + "/list" + std::to_string(counts[i]) + ".txt";
            if (WriteList(study, counts[i], list)) peak[i] = PeakKiB(OMBRIX_BINARY, {list});
            std::printf("%4d environments: peak resident memory %ld KiB\n", counts[i], peak[i]);
        }
        if (peak[0] > 0 && peak[1] > 0) {
            const bool flat = peak[1] <= peak[0] + peak[0] / 4 + 2048;
            std::printf("%s\n", flat ? "the peak does not grow with the list" : "the peak grows with the list");
            result = flat ? 0 : 1;
        }
    }
    if (own) fs::remove_all(work);
    return result;
}
