// Writes an eye tracker's ASC file of a binocular 1000 Hz recording, so that
// `fenwold` can be tried without real recordings and benchmarks can make large
// ones:
//
//   make_asc FILE [seconds]      (default 5 seconds: about 330 KB)
//
// The recording: calibration messages, one recording block, gaze wandering
// over a 1024 x 768 screen in fixations and saccades, a blink every seven
// seconds (its samples missing), an input value every two seconds and, from
// the stimulation program, a learning phase, one sequence per minute and one
// image display per two seconds, ended by a key. Every value derives from the
// time, so the same command always writes the same bytes.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kStart = 6144450;  // tracker clock of the first sample, ms

class Output {
public:
    explicit Output(std::FILE* file) : file_(file) { text_.reserve(kChunk + 4096); }
    ~Output() { Flush(); }
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[512];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text_.append(line, static_cast<std::size_t>(n < 0 ? 0 : n));
        if (text_.size() >= kChunk) Flush();
    }
    void Flush()
    {
        std::fwrite(text_.data(), 1, text_.size(), file_);
        text_.clear();
    }

private:
    static constexpr std::size_t kChunk = 1 << 20;
    std::FILE* file_;
    std::string text_;
};

// Gaze of one eye at a time: fixations of 250 ms at points of a grid, joined by 30 ms saccades.
void Gaze(unsigned ms, double offset, double& x, double& y)
{
    const unsigned cycle = ms / 280, within = ms % 280;
    const double fx = 112.0 + (cycle * 37 % 8) * 100.0, fy = 84.0 + (cycle * 11 % 6) * 100.0;
    const double nx = 112.0 + ((cycle + 1) * 37 % 8) * 100.0, ny = 84.0 + ((cycle + 1) * 11 % 6) * 100.0;
    const double jitter = ((ms * 7919) % 13) * 0.1;
    if (within < 250) {
        x = fx + jitter + offset;
        y = fy + jitter;
    } else {
        const double k = (within - 250) / 30.0;
        x = fx + (nx - fx) * k + offset;
        y = fy + (ny - fy) * k;
    }
}

bool InBlink(unsigned ms)
{
    return ms % 7000 >= 3000 && ms % 7000 < 3120;
}

}  // namespace

int main(int argc, char** argv)
{
    // An option where the file should be ("--help") is asked for the usage, not a file of that name.
    if (argc < 2 || argc > 3 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_asc FILE [seconds]\n");
        return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) ? 0 : 2;
    }
    const long seconds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 5;
    if (seconds <= 0 || seconds > 24 * 3600) {
        std::fprintf(stderr, "make_asc: seconds between 1 and 86400\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    {
        Output out(file);
        const unsigned duration = static_cast<unsigned>(seconds) * 1000;
        out.Line("** CONVERTED FROM D:\\study\\s01.edf using edfapi 4.2 Jan  1 2024\n");
        out.Line("** DATE: Mon Jan  1 10:00:00 2024\n** TYPE: EDF_FILE BINARY EVENT SAMPLE TAGGED\n**\n\n");
        out.Line("MSG\t%u DISPLAY_COORDS 0 0 1023 767\n", kStart - 400);
        out.Line("MSG\t%u SOFTWARE NAME Stimulus\n", kStart - 400);
        out.Line("MSG\t%u SOFTWARE VERSION 2.1\n", kStart - 400);
        out.Line("MSG\t%u SUBJECT NAME s01\n", kStart - 400);
        out.Line("MSG\t%u SUBJECT SESSION 1\n", kStart - 400);
        out.Line("MSG\t%u SCREEN WIDTH 1024\nMSG\t%u SCREEN HEIGHT 768\n", kStart - 400, kStart - 400);
        out.Line("MSG\t%u SCREEN PHYS DIMX MM 376\nMSG\t%u SCREEN PHYS DIMY MM 301\n", kStart - 400, kStart - 400);
        out.Line("MSG\t%u SCREEN DISTANCE 600\nMSG\t%u FRAMERATE 60 Hz\n", kStart - 400, kStart - 400);
        out.Line("MSG\t%u GUIDING EYE LEFT\n", kStart - 400);
        out.Line("MSG\t%u !CAL Calibration points:  \n", kStart - 300);
        out.Line("MSG\t%u !CAL -40.5, -58.0         0,     34   \n", kStart - 300);
        out.Line("INPUT\t%u\t0\n", kStart - 10);
        out.Line("START\t%u \tLEFT\tRIGHT\tSAMPLES\tEVENTS\n", kStart);
        out.Line(
            "PRE-SCALER\t1\nVPRE-SCALER\t1\nPUPIL\tAREA\nEVENTS\tGAZE\tLEFT\tRIGHT\tRATE\t1000.00\tTRACKING\tCR\n");
        out.Line("SAMPLES\tGAZE\tLEFT\tRIGHT\tRATE\t1000.00\tTRACKING\tCR\tFILTER\t2\n");
        out.Line("MSG\t%u BEGIN PHASE LEARNING\n", kStart);

        unsigned sequence = 0;
        for (unsigned ms = 0; ms < duration; ++ms) {
            const unsigned t = kStart + ms;
            if (ms % 60000 == 0) {
                if (ms > 0) out.Line("MSG\t%u END SEQUENCE\n", t);
                ++sequence;
                out.Line("MSG\t%u BEGIN SEQUENCE %u block%u\n", t, sequence, sequence);
            }
            // Only displays, fixations and saccades that end within the recording are begun.
            const unsigned cycleEnd = ms - ms % 280 + 280;
            if (ms % 2000 == 10 && ms + 1390 < duration) {
                const unsigned image = ms / 2000 % 40;
                out.Line(
                    "MSG\t%u BEGIN TRANSITION keyboard_transition answer 1500 1 0 IMAGE img%02u.bmp "
                    "images/img%02u.bmp 1 0 112 84 912 684\n",
                    t, image, image);
                out.Line("INPUT\t%u\t%u\n", t, 1 + image % 8);
            }
            if (ms % 2000 == 1400 && ms >= 1390) {
                out.Line("MSG\t%u END TRANSITION KEYBOARD %s\n", t, ms / 2000 % 2 ? "s" : "<space>");
                out.Line("INPUT\t%u\t0\n", t);
            }
            const bool blink = InBlink(ms);
            if (ms % 7000 == 3000 && ms + 120 < duration) {
                out.Line("SBLINK L %u\nSBLINK R %u\n", t, t);
            }
            if (ms % 7000 == 3120) {
                out.Line("EBLINK L %u\t%u\t120\nEBLINK R %u\t%u\t120\n", t - 120, t - 1, t - 120, t - 1);
            }
            const unsigned within = ms % 280;
            if (within == 0 && !blink && cycleEnd <= duration) out.Line("SFIX L   %u\nSFIX R   %u\n", t, t);
            if (within == 250 && cycleEnd <= duration) {
                double lx, ly, rx, ry;
                Gaze(ms - 1, 0.0, lx, ly);
                Gaze(ms - 1, 3.0, rx, ry);
                if (!InBlink(ms - 250)) {
                    out.Line("EFIX L   %u\t%u\t250\t%8.1f\t%8.1f\t   1210\n", t - 250, t - 1, lx, ly);
                    out.Line("EFIX R   %u\t%u\t250\t%8.1f\t%8.1f\t   1230\n", t - 250, t - 1, rx, ry);
                }
                out.Line("SSACC L  %u\nSSACC R  %u\n", t, t);
            }
            if (within == 279 && cycleEnd <= duration) {
                double sx, sy, ex, ey;
                Gaze(ms - 29, 0.0, sx, sy);
                Gaze(ms + 1, 0.0, ex, ey);
                out.Line("ESACC L  %u\t%u\t30\t%8.1f\t%8.1f\t%8.1f\t%8.1f\t   3.52\t    188\n", t - 29, t, sx, sy, ex,
                         ey);
                out.Line("ESACC R  %u\t%u\t30\t%8.1f\t%8.1f\t%8.1f\t%8.1f\t   3.50\t    186\n", t - 29, t, sx + 3.0, sy,
                         ex + 3.0, ey);
            }
            if (blink) {
                out.Line("%u\t   .\t   .\t    0.0\t   .\t   .\t    0.0\t.....\n", t);
            } else {
                double lx, ly, rx, ry;
                Gaze(ms, 0.0, lx, ly);
                Gaze(ms, 3.0, rx, ry);
                out.Line("%u\t%7.1f\t%7.1f\t%7.1f\t%7.1f\t%7.1f\t%7.1f\t.....\n", t, lx, ly, 1210.0 + ms % 7, rx, ry,
                         1230.0 + ms % 5);
            }
        }
        const unsigned end = kStart + duration;
        out.Line("MSG\t%u END SEQUENCE\n", end);
        out.Line("MSG\t%u END PHASE\n", end);
        out.Line("END\t%u \tSAMPLES\tEVENTS\tRES\t  38.96\t  34.40\n", end);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
