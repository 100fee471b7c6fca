// Writes a complete small study for one subject into a directory, so that
// `ombrix` can be tried without real recordings and benchmarks can make large
// ones:
//
//   s01_sync.vhdr/.vmrk/.eeg   synchronisation recording: every trial, each
//                              opened by the reference trigger (Stimulus S 20)
//   s01_sync.eeg.event.txt     its stimulation log (code, name, count)
//   s01_stim.txt               event-stimulation file (code name position)
//   s01_clean.txt              trials rejected by the artefact rejection
//   s01_reject.vhdr/.vmrk/.eeg recording after rejection: one segment per kept
//                              trial, each opened by a dated "New Segment"
//   study.txt                  environment list naming all of the above with
//                              absolute paths, output into <dir>/out
//
// Every value derives from the options and the seed, so the same command
// always writes the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "text/File.h"
#include "text/Paths.h"
#include "text/RunContext.h"

namespace {

// ParseOptions fills this once and the rest of the program reads it unchanged. After a successful
// parse markers is no longer 0: the default has been replaced by the computed number.
struct Options {
    std::string directory;
    std::uint32_t channels = 4;
    std::uint32_t trials = 12;
    std::uint32_t samplesPerTrial = 500;
    std::uint64_t markers = 0;  // stimulus markers of the synchronisation recording; 0 = 5 per trial
    std::uint32_t stimsPerTrial = 3;
    std::uint64_t seed = 1;
    std::int32_t rejectedPercent = -1;  // share of trials the artefact rejection drops; -1 = one in six
};

constexpr std::uint32_t kSamplingInterval = 1000;  // microseconds: 1000 samples per second
// Must stay outside 1 to kCodes: the marker loop in WriteStudy tells the reference trigger from
// the counted codes by this value alone.
constexpr int kReferenceTrigger = 20;
constexpr const char* kDay = "20240115";
constexpr std::uint64_t kStartOfDay = 10ull * 3600 * 1000000;  // 10:00:00 in microseconds

// Trigger codes the stimulation program sends to the amplifier besides the reference trigger.
constexpr const char* kTriggerNames[] = {"Fixation", "Cue", "Target", "Probe", "Response", "Feedback", "Blank", "Mask"};
// Stimulations of the event-stimulation file, codes 1 to 8.
constexpr const char* kStimulationNames[] = {"FaceLeft", "FaceRight", "HouseLeft",  "HouseRight",
                                             "Fixation", "Target",    "Distractor", "Blank"};
// The length of both name tables above, which are indexed by code - 1. A larger value without new
// names would read past their ends.
constexpr std::uint32_t kCodes = 8;

const char kUsage[] =
    "usage: make_study DIR [--channels N] [--trials N] [--samples N] [--markers N]\n"
    "                      [--stims N] [--rejected PERCENT] [--seed N]\n"
    "  --channels  channels of both recordings (default 4)\n"
    "  --trials    trials of the synchronisation recording (default 12)\n"
    "  --samples   samples per trial at 1000 Hz (default 500)\n"
    "  --markers   stimulus markers of the synchronisation recording, reference\n"
    "              triggers included (default 5 per trial)\n"
    "  --stims     stimulations per trial (default 3)\n"
    "  --rejected  percent of the trials rejected (default one in six)\n"
    "  --seed      seed of the generated markers, rejections and samples (default 1)\n";

// splitmix64: small, fast and the same on every platform.
std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A counter hashed by Mix, so the n-th draw depends only on the seed and n. One draw more or less
// in MakeTrials therefore changes every value drawn after it.
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint64_t Next() { return Mix(state++); }
    // 0 .. bound-1 (bound > 0)
    std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }

private:
    std::uint64_t state;
};

// At most 18 digits are taken, so the value stays below 10^18 and fits a signed 64-bit number too.
// On failure value is left as it was.
bool ParseNumber(std::string_view text, std::uint64_t& value)
{
    if (text.empty() || text.size() > 18 || !IsDigits(text)) return false;
    value = static_cast<std::uint64_t>(DecimalValue(text));
    return true;
}

// The result is false in every case, so that a caller can report and give up in one statement:
// return Fail(...).
bool Fail(const std::string& message)
{
    std::fprintf(stderr, "make_study: %s\n", message.c_str());
    return false;
}

// Reads the arguments in the loop and checks ranges only afterwards, because limits such as the
// markers per trial depend on several options that may come in any order. A repeated option takes
// its last value, while a second directory is an error.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.size() < 2 || argument.substr(0, 2) != "--") {
            if (!options.directory.empty()) return Fail("more than one directory given");
            options.directory = argument;
            continue;
        }
        // Each option takes a number, so this is checked before the name is known: an unknown
        // option at the very end is reported as lacking its number.
        if (i + 1 >= argc) return Fail(std::string(argument) + " needs a number");
        std::uint64_t value = 0;
        if (!ParseNumber(argv[++i], value)) return Fail(std::string(argument) + " needs a number");
        // Values are capped before they are narrowed to 32 bits. Without the cap, 4294967297
        // channels would become 1 and pass the check below; capped to 1048576 it is refused.
        if (argument == "--channels")
            options.channels = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 1u << 20));
        else if (argument == "--trials")
            options.trials = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 1u << 30));
        else if (argument == "--samples")
            options.samplesPerTrial = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 1u << 30));
        else if (argument == "--markers")
            options.markers = value;
        else if (argument == "--stims")
            options.stimsPerTrial = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 1u << 20));
        else if (argument == "--rejected") {
            // Checked while the value is still 64 bits wide. Once stored it is 0 or more, so an
            // explicit 0 stays distinct from the default of -1.
            if (value > 100) return Fail("--rejected must be 0 to 100");
            options.rejectedPercent = static_cast<std::int32_t>(value);
        } else if (argument == "--seed")
            options.seed = value;
        else
            return Fail("unknown option " + std::string(argument));
    }
    if (options.directory.empty()) return Fail("no directory given");
    if (options.channels < 1 || options.channels > 1024) return Fail("--channels must be 1 to 1024");
    if (options.trials < 1) return Fail("--trials must be at least 1");
    if (options.samplesPerTrial < 20) return Fail("--samples must be at least 20");
    // Has to wait until the loop is over, since --trials may follow --markers. An explicit
    // --markers 0 also ends up here.
    if (options.markers == 0) options.markers = 5ull * options.trials;
    // Gives each trial a marker count of at least 1 in MakeTrials, which divides by that count.
    if (options.markers < options.trials) return Fail("--markers must be at least one per trial");
    // Markers of a trial stand at least two samples apart after the reference
    // trigger, so that no two of them merge into one when read.
    const std::uint64_t room = (options.samplesPerTrial - options.samplesPerTrial / 10) / 2;
    // The left side is the largest count a trial can get, the quotient rounded up. With the
    // defaults that is (60 + 11) / 12 = 5, against a room of (500 - 50) / 2 = 225.
    if ((options.markers + options.trials - 1) / options.trials > room)
        return Fail("--markers: too many markers per trial for --samples");
    // The whole recording must stay addressable by 32-bit marker positions.
    if (static_cast<std::uint64_t>(options.trials) * options.samplesPerTrial >= 0xFFFFFFF0ull)
        return Fail("--trials times --samples is too large");
    return true;
}

// Makes a directory absolute by putting the current directory before it. Leading "./" parts are
// dropped, so "./data" becomes <current>/data and "." the current directory itself; ".." is kept
// as written. If the current directory can't be found out, the argument comes back unchanged.
std::string Absolute(const std::string& directory)
{
    const bool rooted = !directory.empty() &&
                        (directory[0] == '/' || directory[0] == '\\' || (directory.size() > 1 && directory[1] == ':'));
    if (rooted) return directory;
    std::string base = Platform::CurrentDirectory();
    if (base.empty()) return directory;
    std::string relative = directory;
    while (relative.size() > 2 && (relative.compare(0, 2, "./") == 0 || relative.compare(0, 2, ".\\") == 0))
        relative.erase(0, 2);
    if (relative == ".") return base;
    return base + Platform::kSeparator + relative;
}

// Text already as long as width or longer is returned whole, never cut.
std::string PadRight(std::string text, std::size_t width)
{
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The date of a segment start: the day, then hhmmss and microseconds.
std::string DateAt(std::uint64_t sampleIndex)
{
    // Sample 1500 lies 1.5 seconds after the start, so t is 36001500000 microseconds: micro is
    // 500000, the remaining 36001 seconds are 10:00:01, and the result is "20240115100001500000".
    std::uint64_t t = kStartOfDay + sampleIndex * kSamplingInterval;
    const std::uint64_t micro = t % 1000000;
    t /= 1000000;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%02u%02u%02u%06u", kDay, static_cast<unsigned>(t / 3600 % 24),
                  static_cast<unsigned>(t / 60 % 60), static_cast<unsigned>(t % 60), static_cast<unsigned>(micro));
    return buffer;
}

// The code is padded with blanks to three places: 20 gives "S 20" and 5 gives "S  5".
std::string StimulusDescription(int code)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "S%3d", code);
    return buffer;
}

// The offset counts from 0 within the block, so the same marker can be placed in both recordings
// by adding the start of the block there.
struct Marker {
    std::uint32_t offset;  // samples from the start of the trial's block
    int code;
};

struct Stimulation {
    std::uint64_t position;  // 1-based, in the synchronisation recording
    std::uint32_t code;
};

// The markers are in ascending order of offset and the stimulations in ascending order of
// position. Each stimulation lies on the position of one of the markers.
struct Trial {
    std::vector<Marker> markers;  // the reference trigger first
    std::vector<Stimulation> stimulations;
    bool rejected = false;
};

// Draws everything random about the trials from one generator, in a fixed order per trial: jitter
// and code of each marker, the base codes, then the rejection. Relies on the limits checked by
// ParseOptions, which also keep the 64-bit products of the marker split from overflowing.
std::vector<Trial> MakeTrials(const Options& options)
{
    Random random(Mix(options.seed ^ 0x5EEDull));
    const std::uint32_t lead = options.samplesPerTrial / 10;
    std::vector<Trial> trials(options.trials);
    for (std::uint32_t t = 0; t < options.trials; ++t) {
        Trial& trial = trials[t];
        // Spread the markers evenly over the trials.
        const std::uint64_t count = (t + 1) * options.markers / options.trials - t * options.markers / options.trials;
        trial.markers.push_back({lead, kReferenceTrigger});
        // With the defaults step is 450 / 5 = 90. Marker 1 then falls on offsets 140 to 228 and
        // marker 2 on 230 to 318, since the jitter is at most step - 2 = 88. That keeps the gap of
        // two samples, and the last marker ends at 498, inside the block of 500.
        const std::uint32_t step = static_cast<std::uint32_t>((options.samplesPerTrial - lead) / count);
        for (std::uint64_t k = 1; k < count; ++k) {
            // A step of 2 leaves no room for jitter, and no number is drawn then.
            const std::uint32_t jitter = step > 2 ? random.Below(step - 1) : 0;
            trial.markers.push_back(
                {lead + static_cast<std::uint32_t>(k) * step + jitter, static_cast<int>(1 + random.Below(kCodes))});
        }
        // Stimulations meet markers of the trial, the reference trigger first;
        // when there are more than markers, a marker takes several, each with
        // its own code.
        std::vector<std::uint32_t> base(trial.markers.size());
        for (auto& b : base) b = random.Below(kCodes);
        // A marker has only kCodes distinct codes to give. One stimulation more than count *
        // kCodes would repeat a code at the same position.
        const std::uint64_t stims = std::min<std::uint64_t>(options.stimsPerTrial, count * kCodes);
        const std::uint64_t blockStart = static_cast<std::uint64_t>(t) * options.samplesPerTrial;
        for (std::uint64_t j = 0; j < stims; ++j) {
            // With 5 markers, stimulations 0 to 4 take one marker each in round 0 and stimulation
            // 5 returns to marker 0 in round 1. If base[0] is 6, marker 0 gets code 7, then 8,
            // then 1.
            const std::uint64_t index = j % count;
            const std::uint64_t round = j / count;
            trial.stimulations.push_back({blockStart + trial.markers[index].offset + 1,
                                          static_cast<std::uint32_t>(1 + (base[index] + round) % kCodes)});
        }
        // The rounds above jump back to the first marker each time, so positions are not yet
        // ascending. Ordering equal positions by code leaves no ties, so the result doesn't depend
        // on how the library sorts.
        std::sort(trial.stimulations.begin(), trial.stimulations.end(), [](const Stimulation& a, const Stimulation& b) {
            return a.position != b.position ? a.position < b.position : a.code < b.code;
        });
        // Below(100) gives 0 to 99, so 0 percent draws no rejection and 100 percent rejects each
        // trial.
        trial.rejected = options.rejectedPercent < 0
                             ? random.Below(6) == 0
                             : random.Below(100) < static_cast<std::uint32_t>(options.rejectedPercent);
    }
    // A study shows both sides of the rejection.
    if (options.trials >= 2) {
        // This overrides the requested share: with 12 trials, --rejected 0 still drops the trial
        // at index 6, and --rejected 100 still keeps the first. A single trial is left as drawn.
        const bool anyRejected = std::any_of(trials.begin(), trials.end(), [](const Trial& t) { return t.rejected; });
        const bool anyKept = std::any_of(trials.begin(), trials.end(), [](const Trial& t) { return !t.rejected; });
        if (!anyRejected) trials[options.trials / 2].rejected = true;
        if (!anyKept) trials[0].rejected = false;
    }
    return trials;
}

// The format named here, 16-bit integers with the channels interleaved sample by sample, must
// match what FillBlock arranges and DataWriter stores. File names are written without a directory.
std::string HeaderText(const Options& options, const std::string& name)
{
    std::string text =
        "Brain Vision Data Exchange Header File Version 1.0\r\n"
        "; Generated example recording\r\n"
        "\r\n"
        "[Common Infos]\r\n"
        "Codepage=UTF-8\r\n"
        "DataFile=" +
        name +
        ".eeg\r\n"
        "MarkerFile=" +
        name +
        ".vmrk\r\n"
        "DataFormat=BINARY\r\n"
        "DataOrientation=MULTIPLEXED\r\n"
        "DataType=TIMEDOMAIN\r\n"
        "NumberOfChannels=" +
        std::to_string(options.channels) +
        "\r\n"
        "SamplingInterval=" +
        std::to_string(kSamplingInterval) +
        "\r\n"
        "\r\n"
        "[Binary Infos]\r\n"
        "BinaryFormat=INT_16\r\n"
        "\r\n"
        "[Channel Infos]\r\n";
    // Gives lines such as "Ch1=E1,,0.1": name, empty reference, and resolution, so a stored 150
    // stands for 15 units.
    for (std::uint32_t c = 1; c <= options.channels; ++c)
        text += "Ch" + std::to_string(c) + "=E" + std::to_string(c) + ",,0.1\r\n";
    return text;
}

// Ends right after the section line, so markers can be appended directly to the returned text.
std::string MarkerFileStart(const std::string& name)
{
    return "Brain Vision Data Exchange Marker File, Version 1.0\r\n"
           "\r\n"
           "[Common Infos]\r\n"
           "Codepage=UTF-8\r\n"
           "DataFile=" +
           name +
           ".eeg\r\n"
           "\r\n"
           "[Marker Infos]\r\n";
}

// number is the last number used in this file. It starts at 0 for each marker file, which makes
// the first entry Mk1.
void AppendMarker(std::string& text, std::uint64_t& number, const std::string& definition)
{
    text += "Mk" + std::to_string(++number) + "=" + definition + "\r\n";
}

// With the defaults, the first reference trigger of the synchronisation recording becomes
// "Mk2=Stimulus,S 20,51,1,0".
void AppendStimulus(std::string& text, std::uint64_t& number, int code, std::uint64_t position)
{
    AppendMarker(text, number, "Stimulus," + StimulusDescription(code) + "," + std::to_string(position) + ",1,0");
}

// position is the 1-based place in the file being written, while sampleIndex is the 0-based place
// in the synchronisation recording and gives the date. In the recording after rejection the two
// drift apart, and the date still tells when the trial took place.
void AppendSegment(std::string& text, std::uint64_t& number, std::uint64_t position, std::uint64_t sampleIndex)
{
    AppendMarker(text, number, "New Segment,," + std::to_string(position) + ",1,0," + DateAt(sampleIndex));
}

bool WriteText(const std::string& path, const std::string& text)
{
    RunContext context;
    if (Lumeva::File::Write(context, text.size(), path, text.data())) return true;
    return Fail("cannot write " + path);
}

// The samples of one trial's block, multiplexed: a slow wave per channel,
// an evoked bump after the reference trigger and some noise.
void FillBlock(const Options& options, std::uint32_t trial, std::vector<std::int16_t>& block)
{
    // Must be the same formula as lead in MakeTrials, or the bump would no longer start at the
    // reference trigger.
    const std::uint32_t lead = options.samplesPerTrial / 10;
    block.resize(static_cast<std::size_t>(options.samplesPerTrial) * options.channels);
    std::size_t i = 0;
    const std::uint64_t start = static_cast<std::uint64_t>(trial) * options.samplesPerTrial;
    for (std::uint32_t s = 0; s < options.samplesPerTrial; ++s) {
        // Counted from the start of the recording, not of the block, so the wave runs on without a
        // jump from one trial to the next.
        const std::uint64_t sample = start + s;
        for (std::uint32_t c = 0; c < options.channels; ++c) {
            // Each channel has its own period. Channel 0 has 400 samples: the triangle below rises
            // from -100 at phase 0 to 100 at phase 200 and falls again.
            const std::uint32_t period = 400 + 37 * c;
            const std::uint32_t phase = static_cast<std::uint32_t>(sample % period);
            const int wave =
                static_cast<int>(phase < period / 2 ? phase : period - phase) - static_cast<int>(period / 4);
            int bump = 0;
            // A triangle of 100 samples: 0 at the trigger, 150 fifty samples later, 3 at the last
            // one. The two cases of the unsigned difference keep it from going below zero.
            if (s >= lead && s < lead + 100)
                bump = 150 - 3 * static_cast<int>(s - lead > 50 ? s - lead - 50 : 50 - (s - lead));
            // Sample and channel form one key, distinct for each pair because channels are limited
            // to 1024. The noise, -20 to 20, thus needs no generator state and doesn't depend on
            // the order of the blocks.
            const int noise = static_cast<int>(Mix(options.seed * 0x100000001B3ull + sample * 1024 + c) % 41) - 20;
            // Fits 16 bits: even channel 1023, with a period of 38251, keeps the sum below 9800 in
            // size.
            block[i++] = static_cast<std::int16_t>(wave + bump + noise);
        }
    }
}

// Used in the order Open, Put for each block, Finish. The byte buffer is kept between calls to
// Put, so blocks of equal size reuse it.
class DataWriter {
public:
    // file is built from the member path, which works because path is declared first and members
    // are initialised in order of declaration.
    explicit DataWriter(std::string p) : path(std::move(p)), file(path) {}
    DataWriter(const DataWriter&) = delete;
    DataWriter& operator=(const DataWriter&) = delete;
    bool Put(const std::vector<std::int16_t>& values)
    {
        // Samples are little-endian in the file whatever the machine.
        bytes.resize(values.size() * 2);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // As an unsigned value the sample can be split by mask and shift: -2 is 0xFFFE and is
            // stored as FE, then FF.
            const auto v = static_cast<std::uint16_t>(values[i]);
            bytes[2 * i] = static_cast<char>(v & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(v >> 8);
        }
        return file.Write(bytes.data(), bytes.size());
    }
    bool Open() const { return file.IsOpen(); }
    bool Finish() { return file.Commit(); }
    const std::string path;

private:
    Platform::OutputFile file;
    std::vector<char> bytes;
};

// Builds the texts in memory, writes them, then streams the samples trial by trial, and writes
// study.txt last, once the files it names are finished. The first failure is reported and ends the
// work. The output directory is only named in the list, not created here.
bool WriteStudy(const Options& options)
{
    const std::string dir = Absolute(options.directory);
    RunContext context;
    if (!Platform::IsDirectory(dir) && !MakeDirectories(context, dir)) return Fail("cannot create " + dir);
    const auto at = [&dir](const std::string& file) { return dir + Platform::kSeparator + file; };

    const std::vector<Trial> trials = MakeTrials(options);

    // Synchronisation recording and its stimulation log.
    std::string syncMarkers = MarkerFileStart("s01_sync");
    std::uint64_t number = 0;
    // Indexed by code, 1 to kCodes; element 0 stays unused.
    std::uint64_t counts[kCodes + 1] = {};
    AppendSegment(syncMarkers, number, 1, 0);
    for (std::uint32_t t = 0; t < options.trials; ++t) {
        const std::uint64_t blockStart = static_cast<std::uint64_t>(t) * options.samplesPerTrial;
        for (const Marker& m : trials[t].markers) {
            AppendStimulus(syncMarkers, number, m.code, blockStart + m.offset + 1);
            // The reference trigger must be skipped: its code lies beyond the end of counts. Its
            // number is simply the number of trials, which is logged below.
            if (m.code != kReferenceTrigger) ++counts[m.code];
        }
    }
    // Counts are 16-bit in every stimulation log; they wrap as the program's own counts do.
    std::string log;
    const auto logLine = [&log](int code, const std::string& name, std::uint64_t count) {
        // The mask turns a count of 70000 into 4464.
        log += PadRight(std::to_string(code), 10) + PadRight(name, 30) + " " + std::to_string(count & 0xFFFF) + "\n";
    };
    // Codes that never occurred get no line in the log.
    for (std::uint32_t code = 1; code <= kCodes; ++code)
        if (counts[code] > 0) logLine(static_cast<int>(code), kTriggerNames[code - 1], counts[code]);
    logLine(kReferenceTrigger, "TrialStart", options.trials);
    logLine(256, "NewSegment", 1);

    // Recording after rejection: one dated segment per kept trial, holding the
    // trial's block and its markers at the same offsets.
    std::string rejectMarkers = MarkerFileStart("s01_reject");
    number = 0;
    std::uint64_t segmentStart = 1;
    std::string clean, stimulations;
    for (std::uint32_t t = 0; t < options.trials; ++t) {
        const Trial& trial = trials[t];
        // Stands before the test for rejection on purpose: the stimulation file lists every trial,
        // with positions in the synchronisation recording.
        for (const Stimulation& s : trial.stimulations)
            stimulations +=
                std::to_string(s.code) + " " + kStimulationNames[s.code - 1] + " " + std::to_string(s.position) + "\n";
        if (trial.rejected) {
            // Trials are numbered from 1 in this file.
            clean += std::to_string(t + 1) + "\n";
            continue;
        }
        AppendSegment(rejectMarkers, number, segmentStart, static_cast<std::uint64_t>(t) * options.samplesPerTrial);
        // No + 1 here, unlike in the synchronisation recording: segmentStart already counts from
        // 1, while blockStart counts from 0.
        for (const Marker& m : trial.markers) AppendStimulus(rejectMarkers, number, m.code, segmentStart + m.offset);
        segmentStart += options.samplesPerTrial;
    }

    if (!WriteText(at("s01_sync.vhdr"), HeaderText(options, "s01_sync")) ||
        !WriteText(at("s01_sync.vmrk"), syncMarkers) || !WriteText(at("s01_sync.eeg.event.txt"), log) ||
        !WriteText(at("s01_reject.vhdr"), HeaderText(options, "s01_reject")) ||
        !WriteText(at("s01_reject.vmrk"), rejectMarkers) || !WriteText(at("s01_stim.txt"), stimulations) ||
        !WriteText(at("s01_clean.txt"), clean))
        return false;

    DataWriter sync(at("s01_sync.eeg"));
    DataWriter reject(at("s01_reject.eeg"));
    if (!sync.Open()) return Fail("cannot write " + sync.path);
    if (!reject.Open()) return Fail("cannot write " + reject.path);
    std::vector<std::int16_t> block;
    for (std::uint32_t t = 0; t < options.trials; ++t) {
        // Each block is made once and goes to both files, so a kept trial has identical samples in
        // each. Only one block is held in memory at a time.
        FillBlock(options, t, block);
        if (!sync.Put(block)) return Fail("cannot write " + sync.path);
        // Must skip the same trials as the marker loop above, or the segment positions would no
        // longer point at their data.
        if (!trials[t].rejected && !reject.Put(block)) return Fail("cannot write " + reject.path);
    }
    if (!sync.Finish()) return Fail("cannot write " + sync.path);
    if (!reject.Finish()) return Fail("cannot write " + reject.path);

    const std::string list = "eegRejectFileFullPath = " + at("s01_reject.eeg") + "\n" +
                             "eventStimFileFullPath = " + at("s01_stim.txt") + "\n" +
                             "synchroFileFullPath = " + at("s01_sync.eeg") + "\n" + "outputFullPath = " + at("out") +
                             "\n" + "cleanFileFullPath = " + at("s01_clean.txt") + "\n" +
                             "referenceTrigger = " + std::to_string(kReferenceTrigger) + "\n";
    if (!WriteText(at("study.txt"), list)) return false;
    std::printf("%s\n", at("study.txt").c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    // argc is tested first because argv[1] may only be read when an argument is there. Help that
    // was asked for goes to standard output with status 0, a missing argument to standard error
    // with status 2.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Status 1 means that the study could not be written, as opposed to 2 for wrong arguments.
    return WriteStudy(options) ? 0 : 1;
}
