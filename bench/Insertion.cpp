// The EVENT_STIM insertion on a large study: an hour of 64 channels at
// 1000 Hz, 3,000 trials and 200,000 synchronisation markers.
//
// Prints the whole ombrix run against a plain copy of the data file (the
// floor any run must pay to read and write the recording), then the time of
// the insertion alone at N and 2N synchronisation markers, which must grow
// about linearly, and what proving each pairing costs against pairing by order alone.
//
//   bench_Insertion [WORK_DIR]   (default: a fresh directory in the temp directory, removed afterwards)
//
// Each insertion is timed in a fresh process of its own (bench_Insertion
// --insert STUDY_DIR prints its seconds), so that one size never runs on the
// heap another size left behind.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "brainvision/BrainampVhdr.h"
#include "brainvision/BrainampVmrk.h"
#include "insertion/EnvironmentList.h"
#include "insertion/EventStimInsertion.h"
#include "platform/Platform.h"
#include "text/DerivedNames.h"
#include "text/Paths.h"
#include "text/RunContext.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTrials = 3000;
constexpr int kSamplesPerTrial = 1200;  // 3,600,000 samples: one hour at 1000 Hz
constexpr int kMarkers = 200000;
constexpr int kStimsPerTrial = 33;  // about 100,000 stimulations

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

// Runs a shell command and returns its wall time, or a negative time when it failed.
double Timed(const std::string& command)
{
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = Seconds(start);
    if (status != 0) {
        std::fprintf(stderr, "bench: failed (%d): %s\n", status, command.c_str());
        return -1.0;
    }
    return seconds;
}

bool MakeStudy(const std::string& dir, int channels, int markers, int stimsPerTrial)
{
    const std::string command = Quote(OMBRIX_MAKE_STUDY) + " " + Quote(dir) + " --channels " +
                                std::to_string(channels) + " --trials " + std::to_string(kTrials) + " --samples " +
                                std::to_string(kSamplesPerTrial) + " --markers " + std::to_string(markers) +
                                " --stims " + std::to_string(stimsPerTrial) + " > /dev/null";
    return Timed(command) >= 0.0;
}

// One insertion (its inputs read as in a run) into the study's recording
// after rejection; negative when the insertion fails.
double InsertionTime(const std::string& dir, bool provePairing)
{
    RunContext context;
    const std::optional<std::vector<Environment>> list = ReadEnvironmentList(context, dir + "/study.txt");
    if (!list || list->empty() || !Validate(context, list->front())) return -1.0;
    const Environment& environment = list->front();
    const InsertionInputs inputs{environment.eventStim, environment.synchro, RecordingEventLogPath(environment.synchro),
                                 environment.clean, environment.recording};
    BrainampVmrk target;
    target.Process(context, ReplaceExtension(environment.recording, "vmrk"), true);

    // The recording's rate, as a run gives it: the pairing by segment dates and the rate rule run.
    BrainampVhdr header;
    const double interval = header.GetHeaderDouble(context, ReplaceExtension(environment.recording, "vhdr"),
                                                   "Common Infos", "SamplingInterval", 0.0);

    const auto start = Clock::now();
    InsertionResult result;
    if (!InsertEventStim(context, inputs,
                         {environment.referenceTrigger, environment.HasReferenceTrigger(), interval, 0, provePairing},
                         target, result))
        return -1.0;
    return Seconds(start);
}

// Best of five insertions, each in a fresh process; negative on failure.
// One insertion in a fresh process (mode "--insert", or "--insert-unproved" for the pairing by
// order alone); negative on failure.
double OneInsertionTime(const std::string& self, const std::string& dir, const char* mode)
{
    const std::string result = dir + "/insertion-seconds.txt";
    if (Timed(Quote(self) + " " + mode + " " + Quote(dir) + " > " + Quote(result)) < 0.0) return -1.0;
    std::FILE* file = std::fopen(result.c_str(), "r");
    double seconds = -1.0;
    if (file == nullptr || std::fscanf(file, "%lf", &seconds) != 1) seconds = -1.0;
    if (file != nullptr) std::fclose(file);
    return seconds;
}

// Best of five insertions, each in a fresh process; negative on failure.
double BestInsertionTime(const std::string& self, const std::string& dir)
{
    double best = -1.0;
    for (int round = 0; round < 5; ++round) {
        const double seconds = OneInsertionTime(self, dir, "--insert");
        if (seconds < 0.0) return -1.0;
        if (best < 0.0 || seconds < best) best = seconds;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && (std::string(argv[1]) == "--insert" || std::string(argv[1]) == "--insert-unproved")) {
        const double seconds = InsertionTime(argv[2], std::string(argv[1]) == "--insert");
        if (seconds < 0.0) return 1;
        std::printf("%.6f\n", seconds);
        return 0;
    }
    const bool ownDirectory = argc < 2;
    const std::string work = ownDirectory ? Platform::TempDirectory() + "/ombrix-bench-insertion" : argv[1];
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);

    // The whole run against a copy of the data file.
    const std::string large = work + "/large";
    std::printf(
        "generating the large study (64 channels, %d trials of %d samples at 1000 Hz, INT_16, "
        "%d synchronisation markers, %d stimulations per trial) ...\n",
        kTrials, kSamplesPerTrial, kMarkers, kStimsPerTrial);
    std::fflush(stdout);
    if (!MakeStudy(large, 64, kMarkers, kStimsPerTrial)) return 1;
    const std::string data = large + "/s01_reject.eeg";
    const double megabytes = static_cast<double>(fs::file_size(data)) / 1e6;
    // Best of three each, alternating, so that neither side alone meets a cold cache.
    double copy = -1.0, run = -1.0;
    for (int round = 0; round < 3; ++round) {
        const double c = Timed("cp " + Quote(data) + " " + Quote(work + "/copy.eeg"));
        const double r =
            Timed(Quote(OMBRIX_BINARY) + " " + Quote(large + "/study.txt") + " > " + Quote(work + "/ombrix.log"));
        if (c < 0.0 || r < 0.0) return 1;
        if (copy < 0.0 || c < copy) copy = c;
        if (run < 0.0 || r < run) run = r;
    }
    std::printf("whole ombrix run:            %8.3f s\n", run);
    std::printf("cp of the data file (%.0f MB): %8.3f s   (run / cp = %.1f)\n", megabytes, copy, run / copy);
    fs::remove_all(large, ec);
    fs::remove(work + "/copy.eeg", ec);

    // The insertion alone at N and 2N synchronisation markers (and stimulations).
    const std::string dirs[2] = {work + "/n1", work + "/n2"};
    double times[2] = {};
    for (int scale = 1; scale <= 2; ++scale) {
        if (!MakeStudy(dirs[scale - 1], 1, scale * kMarkers, scale * kStimsPerTrial)) return 1;
        times[scale - 1] = BestInsertionTime(argv[0], dirs[scale - 1]);
        if (times[scale - 1] < 0.0) {
            std::fprintf(stderr, "bench: the insertion failed on %s\n", dirs[scale - 1].c_str());
            return 1;
        }
    }
    for (int scale = 1; scale <= 2; ++scale)
        std::printf("insertion, %d markers, %d stimulations: %8.3f s\n", scale * kMarkers,
                    scale * kStimsPerTrial * kTrials, times[scale - 1]);
    std::printf("insertion time 2N / N: %.2f (about 2 when linear)\n", times[1] / times[0]);

    // What proving each pairing costs (segment dates, trial content, distances), against the same
    // insertion pairing by order alone: 9 pairs in turn, the median ratio with its spread.
    std::vector<double> ratios;
    for (int pair = 0; pair < 9; ++pair) {
        const double proved = OneInsertionTime(argv[0], dirs[0], "--insert");
        const double unproved = OneInsertionTime(argv[0], dirs[0], "--insert-unproved");
        if (proved < 0.0 || unproved <= 0.0) return 1;
        ratios.push_back(proved / unproved);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("insertion proving its pairings / pairing by order: %.3f median (%.3f to %.3f, 9 pairs)\n",
                ratios[ratios.size() / 2], ratios.front(), ratios.back());
    for (const std::string& dir : dirs) fs::remove_all(dir, ec);
    if (ownDirectory) fs::remove_all(work, ec);
    return 0;
}
