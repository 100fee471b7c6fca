// Reading a recording and restoring its rejected segments, against a plain
// read of the same data file. Generates a 64-channel, 1000 Hz INT_16
// recording cut into 500 segments in a temporary directory.
//
//   bench_ReadRestore [seconds]    (default 3600: one hour, about 460 MB)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "brainvision/Brainamp.h"
#include "text/File.h"
#include "text/RunContext.h"

namespace {

constexpr int kChannels = 64;
constexpr int kSegments = 500;
constexpr int kGapPoints = 100;  // points rejected before every segment but the first

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// hhmmss followed by microseconds, for a time of day given in milliseconds after 10:00.
std::string TimeOfDay(std::int64_t millis)
{
    // 36000000 ms is 10:00. In the default run the second segment starts at 7300 ms, which gives
    // 100007300000: 10 h, 00 min, 07 s, 300 ms, then three zeros that fill the microseconds.
    const std::int64_t total = 36000000 + millis;
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d%03d000", static_cast<int>(total / 3600000),
                  static_cast<int>(total / 60000 % 60), static_cast<int>(total / 1000 % 60),
                  static_cast<int>(total % 1000));
    return text;
}

bool WriteText(const std::string& path, const std::string& text)
{
    RunContext context;
    return Lumeva::File::Write(context, text.size(), path, text.data());
}

// Writes the header, marker and data files that share the path base. The samples carry no trace of
// the rejected points; only the segment dates in the marker file tell of them.
bool Generate(const std::string& base, std::int64_t points)
{
    std::string header =
        "Brain Vision Data Exchange Header File Version 1.0\r\n\r\n[Common Infos]\r\n"
        "DataFile=rec.eeg\r\nMarkerFile=rec.vmrk\r\nDataFormat=BINARY\r\nDataOrientation=MULTIPLEXED\r\n"
        "NumberOfChannels=" +
        std::to_string(kChannels) +
        "\r\nSamplingInterval=1000\r\n\r\n"
        "[Binary Infos]\r\nBinaryFormat=INT_16\r\n\r\n[Channel Infos]\r\n";
    for (int c = 1; c <= kChannels; ++c)
        header += "Ch" + std::to_string(c) + "=E" + std::to_string(c) + ",,0.1,\xC2\xB5V\r\n";

    std::string markers =
        "Brain Vision Data Exchange Marker File, Version 1.0\r\n\r\n[Common Infos]\r\nDataFile=rec.eeg\r\n\r\n"
        "[Marker Infos]\r\n";
    // Integer division, so points left over fall into the last segment. The default 3,600,000
    // points give 7200 per segment.
    const std::int64_t length = points / kSegments;
    int number = 1;
    for (int s = 0; s < kSegments; ++s) {
        const std::int64_t position = s * length;
        // Position counts points kept in the data file, clock also those rejected before them. One
        // point lasts 1 ms, so a point count serves directly as milliseconds. Segment 2 starts at
        // position 14400 but at 14600 ms.
        const std::int64_t clock = position + static_cast<std::int64_t>(s) * kGapPoints;
        // Marker positions count from 1, hence the added 1.
        markers += "Mk" + std::to_string(number++) + "=New Segment,," + std::to_string(position + 1) + ",1,0,20240101" +
                   TimeOfDay(clock) + "\r\n";
        markers += "Mk" + std::to_string(number++) + "=Stimulus,S  1," + std::to_string(position + length / 2 + 1) +
                   ",1,0\r\n";
    }

    std::vector<std::int16_t> values(static_cast<std::size_t>(points) * kChannels);
    // A ramp from -1000 to 999 that repeats every 2000 values and stays within 16 bits.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int16_t>(i % 2000 - 1000);
    RunContext context;
    return WriteText(base + ".vhdr", header) && WriteText(base + ".vmrk", markers) &&
           Lumeva::File::Write(context, values.size() * sizeof(std::int16_t), base + ".eeg", values.data());
}

}  // namespace

int main(int argc, char** argv)
{
    const std::int64_t seconds = argc > 1 ? std::max<std::int64_t>(1, std::atoll(argv[1])) : 3600;
    // Keeps at least one point per segment, so that the segment length in Generate cannot be 0.
    const std::int64_t points = std::max<std::int64_t>(seconds * 1000, kSegments);
    namespace fs = std::filesystem;
    std::error_code ec;
    // The clock's tick count gives each run a directory of its own, which is removed whole at the
    // end.
    const fs::path dir =
        fs::temp_directory_path() /
        ("ombrix-bench-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir, ec);
    const std::string base = (dir / "rec").string();
    if (ec || !Generate(base, points)) {
        std::fprintf(stderr, "cannot write the recording in %s\n", dir.string().c_str());
        return 1;
    }
    const std::uintmax_t bytes = fs::file_size(base + ".eeg", ec);
    std::printf("recording: %d channels, %lld points, %d segments, %.1f MB\n", kChannels,
                static_cast<long long>(points), kSegments, static_cast<double>(bytes) / 1e6);

    // Best of a few rounds, after a first read that brings the file into the cache.
    constexpr int kRounds = 5;
    // Larger than any real time, so the first counted round replaces it.
    double plainBest = 1e30;
    double recordingBest = 1e30;
    double restoreBest = 1e30;
    std::uint64_t restored = 0;
    bool ok = true;
    // Round 0 only warms the cache, so five of the six rounds count. A failed read ends the loop.
    for (int round = 0; round <= kRounds && ok; ++round) {
        auto start = std::chrono::steady_clock::now();
        {
            // The same list as the sample store's, so that the floor is the read itself.
            BrainampEEG<std::int16_t>::Values values;
            RunContext context;
            ok = Lumeva::ReadVector(context, base + ".eeg", values);
        }
        // The list was freed at the end of its block, so this time covers the release as well as
        // the read, as the recording's time below does.
        const double plain = Seconds(std::chrono::steady_clock::now() - start);

        double timed[2] = {0, 0};
        for (const ReadPurpose purpose : {ReadPurpose::Copy, ReadPurpose::Convert}) {
            start = std::chrono::steady_clock::now();
            {
                // Declared before the recording that is built on it, so it is destroyed after it.
                RunContext console;
                Brainamp recording(console);
                RecordingFiles files;
                ok = ok && recording.FindFiles(base + ".eeg", files) &&
                     recording.ProcessDataType(recording.GetDataType(files.dataFile), files.dataFile, purpose);
                // Taken while the recording still exists. The count covers the values of all
                // channels, not points.
                if (ok && purpose == ReadPurpose::Convert) restored = recording.myEEG->GetSize();
            }
            timed[purpose == ReadPurpose::Copy ? 0 : 1] = Seconds(std::chrono::steady_clock::now() - start);
        }
        if (round == 0) continue;
        plainBest = std::min(plainBest, plain);
        recordingBest = std::min(recordingBest, timed[0]);
        restoreBest = std::min(restoreBest, timed[1]);
    }
    // Comes before the check of ok, so that a failed read leaves no large files behind.
    fs::remove_all(dir, ec);
    if (!ok) {
        std::fprintf(stderr, "reading the recording failed\n");
        return 1;
    }
    // The dates leave 499 gaps of 100 points, which over 64 channels makes 3,193,600 values to
    // fill.
    std::printf("values after restoration: %llu (%llu fill values)\n", static_cast<unsigned long long>(restored),
                static_cast<unsigned long long>(restored - static_cast<std::uint64_t>(points) * kChannels));
    std::printf("plain read:        %.3f s\n", plainBest);
    std::printf("recording read:    %.3f s (header, markers and samples, no restoration)\n", recordingBest);
    std::printf("read and restore:  %.3f s\n", restoreBest);
    // Each best may come from a different round.
    std::printf("ratio:             %.2f\n", restoreBest / plainBest);
    return 0;
}
