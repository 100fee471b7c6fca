// Header of an ASC file: the forward pass reads the header messages, finds
// the line where the body begins with its start time and the sampling rate;
// the backward pass finds the end time.
#include "asc/AscHeader.h"

#include "text/Paths.h"

#include <algorithm>
#include <cmath>

namespace {

// The integer at the start of a word, kept in 16 bits.
template <class T>
T Number16(std::string_view word)
{
    return static_cast<T>(DecimalValue(word));
}

using Words = std::vector<std::string_view>;

// A header message the line contains, and what of its words it stores.
struct HeaderKey {
    std::string_view text;
    void (*store)(EyeTrackerHeader& header, const Words& words);
};

// The keys in the order they are tried: a line stores under the first it contains.
constexpr HeaderKey kHeaderKeys[] = {
    {"SOFTWARE NAME", [](EyeTrackerHeader& h, const Words& w) { h.softwareName = std::string(w.back()); }},
    {"SOFTWARE VERSION", [](EyeTrackerHeader& h, const Words& w) { h.softwareVersion = std::string(w.back()); }},
    {"SUBJECT NAME", [](EyeTrackerHeader& h, const Words& w) { h.subjectName = std::string(w.back()); }},
    {"SUBJECT SESSION",
     [](EyeTrackerHeader& h, const Words& w) { h.subjectSession = Number16<std::int16_t>(w.back()); }},
    {"SCREEN WIDTH", [](EyeTrackerHeader& h, const Words& w) { h.screenWidth = Number16<std::uint16_t>(w.back()); }},
    {"SCREEN HEIGHT", [](EyeTrackerHeader& h, const Words& w) { h.screenHeight = Number16<std::uint16_t>(w.back()); }},
    {"SCREEN PHYS DIMX MM",
     [](EyeTrackerHeader& h, const Words& w) { h.screenDimXmm = Number16<std::int16_t>(w.back()); }},
    {"SCREEN PHYS DIMY MM",
     [](EyeTrackerHeader& h, const Words& w) { h.screenDimYmm = Number16<std::int16_t>(w.back()); }},
    {"SCREEN DISTANCE",
     [](EyeTrackerHeader& h, const Words& w) { h.screenDistance = Number16<std::int16_t>(w.back()); }},
    {"GUIDING EYE", [](EyeTrackerHeader& h, const Words& w) { h.guidingEye = std::string(w.back()); }},
    // "FRAMERATE 60 Hz": the number before the unit.
    {"FRAMERATE", [](EyeTrackerHeader& h, const Words& w) { h.frameRate = Number16<std::int16_t>(w[w.size() - 2]); }},
};

// A "** CONVERTED FROM" line names the tracker's own file: its name goes into the header.
void ReadConvertedLine(const Words& words, EyeTrackerHeader& header)
{
    if (words[1] != "CONVERTED") return;
    for (std::size_t k = 2; k < words.size(); ++k) {
        if (Contains(words[k], "edf")) {
            header.fileName = FileNameOf(std::string(words[k]));
            return;
        }
    }
}

// Stores the value of the first header key the line contains; false when it contains none.
bool StoreHeaderKey(std::string_view line, const Words& words, EyeTrackerHeader& header)
{
    for (const HeaderKey& key : kHeaderKeys) {
        if (Contains(line, key.text)) {
            key.store(header, words);
            return true;
        }
    }
    return false;
}

// True for the lines that may open the body: the start of the initial calibration,
// a lone input value, the calibration points message or the start of a recording block.
bool OpensBody(std::string_view line, const Words& words)
{
    const std::size_t n = words.size();
    const std::string_view last = words.back();
    return Contains(line, "START CALIBRATION INITIAL") || Contains(line, "BEGIN CALIBRATION INITIAL") ||
           (n == 3 && words[0] == "INPUT") ||
           (words[0] == "MSG" && last == "points:" && n >= 4 && words[2] == "!CAL" && words[3] == "Calibration") ||
           (words[0] == "START" && last == "EVENTS" && words[n - 2] == "SAMPLES");
}

// True for the line that gives the eyes and the sampling rate ("SAMPLES GAZE LEFT RATE 500.00 ...").
bool IsSamplesLine(const Words& words)
{
    return words[0] == "SAMPLES" && words[1] == "GAZE";
}

// True for a line from which the backward pass takes the end time: a message, the
// closing of the data file, an input value or the end of a recording block.
bool GivesEndTime(const Words& words)
{
    const std::size_t n = words.size();
    const std::string_view first = words[0];
    return (n >= 2 && Contains(first, "MSG")) ||
           (n >= 3 && Contains(first, "CMD") && Contains(words[2], "close_data_file")) ||
           (n >= 2 && Contains(first, "INPUT")) ||
           (n >= 4 && Contains(first, "END") && Contains(words[2], "SAMPLES") && Contains(words[3], "EVENTS"));
}

}  // namespace

AscSamplesLine ReadSamplesLine(const std::vector<std::string_view>& words)
{
    AscSamplesLine line;
    const auto eyes = std::count(words.begin(), words.end(), "LEFT") + std::count(words.begin(), words.end(), "RIGHT");
    line.eyes = static_cast<std::uint32_t>(std::clamp<std::ptrdiff_t>(eyes, 1, 2));
    for (std::size_t k = 2; k + 1 < words.size(); ++k) {
        if (words[k] != "RATE") continue;
        line.rate = words[k + 1];
        const double rate = RealValue(line.rate);
        const double period = rate > 0.0 ? std::trunc(1000.0 / rate) : 0.0;
        // Above 1000 Hz a whole-millisecond period would be 0: the grid
        // keeps 1 ms and samples sharing a time stamp merge, the later
        // one kept, as for any repeated time stamp.
        line.belowMillisecond = !(period >= 1.0);
        line.period = line.belowMillisecond ? 1 : static_cast<std::uint16_t>(period > 65535.0 ? 65535.0 : period);
        break;
    }
    return line;
}

namespace {

// The grid's period, the shortest of every block's SAMPLES line, and the eyes they name.
void ReadBlockRates(AscParse& d, std::int32_t falseBlinkMsec)
{
    // Every SAMPLES line of the file, wherever it lies: each block has its own, and the grid must
    // hold every sample of the fastest block. A SAMPLES line starts its line, after blanks.
    std::vector<std::string_view> words;
    const std::string_view text = d.myBytes;
    std::uint16_t shortest = 0;  // no rate yet
    std::uint32_t eyes = 0;
    constexpr std::string_view kSamples = "SAMPLES";
    for (std::size_t at = text.find(kSamples); at != std::string_view::npos; at = text.find(kSamples, at + 1)) {
        // The last line, cut inside it, may hold a rate cut to fewer digits.
        if (at >= d.myCutLine) break;
        std::size_t begin = at;
        while (begin > 0 && (text[begin - 1] == ' ' || text[begin - 1] == '\t')) --begin;
        if (begin > 0 && text[begin - 1] != d.myLineEnd) continue;
        const std::size_t end = std::min(text.find(d.myLineEnd, at), text.size());
        SplitAscWords(text.substr(at, end - at), words);
        if (words.size() < 2 || !IsSamplesLine(words)) continue;
        const AscSamplesLine line = ReadSamplesLine(words);
        eyes = std::max(eyes, line.eyes);
        d.myLastBlockEyes = line.eyes;
        if (line.period == 0) continue;
        if (line.belowMillisecond && !d.myPeriodNoted) {
            d.LogNote("Sampling rate " + std::string(line.rate) +
                          " gives no whole millisecond: period of 1 ms, samples of one time stamp merge",
                      0);
            d.myPeriodNoted = true;
        }
        if (shortest == 0 || line.period < shortest) shortest = line.period;
    }
    if (eyes != 0) d.myHeaderEyes = eyes;
    if (shortest == 0) return;
    d.myHeader.samplePeriod = shortest;
    d.myHeader.falseBlinkSamples =
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(falseBlinkMsec) / d.myHeader.samplePeriod);
}

// The fewest words of a whole line of the kinds that give the end time: a message has a text
// after its time, an input line its value, the end of a block its SAMPLES and EVENTS, and a
// sample line the time and the three values of each eye of its block.
std::size_t WholeLineWords(const std::vector<std::string_view>& words, bool sampleLine, std::uint32_t eyes)
{
    if (sampleLine) return 1 + 3 * std::size_t{eyes};
    return Contains(words[0], "END") ? 4 : 3;
}

// Marks the line at offset as the cut last line, which every pass skips, and notes why.
void NoteCutLine(AscParse& d, std::size_t offset, const std::string& why)
{
    d.myCutLine = static_cast<std::uint32_t>(offset);
    d.LogNote("Line " + std::to_string(d.myLineNumbers.At(offset)) + " " + why +
                  ", the file cut inside it: it is skipped, and the recording ends at the timed line before it",
              AscParse::kNoPosition);
}

// Marks the last line of a file that does not end with its line end as cut, with its note: the
// tracker writes every line with its line end, so a line without one was cut inside, in its last
// value as likely as anywhere ("INPUT 5039 128" cut to "INPUT 5039 12"), and none of its words can
// be trusted. A last line of white space alone holds nothing to skip.
void FindCutLastLine(AscParse& d)
{
    const std::string_view text = d.myBytes;
    if (text.empty() || text.back() == d.myLineEnd) return;
    // A carriage return that ends a file of line feeds is the first byte of a CRLF line end: the
    // file was cut after its last line's text, which is whole.
    if (d.myLineEnd == '\n' && text.back() == '\r') return;
    const std::size_t feed = text.rfind(d.myLineEnd);
    const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
    std::vector<std::string_view> words;
    SplitAscWords(text.substr(begin), words);
    if (!words.empty()) NoteCutLine(d, begin, "ends without its line end");
}

// The end time, from the last line that gives one; false when no line does or when its
// time stopped the parse. A last timed line that a file cut short has cut gives none.
bool ReadEndTime(AscParse& d)
{
    // The lines are cut here without the line list, which the body pass builds.
    std::vector<std::string_view> words;
    const std::string_view text(d.myBytes.data(), d.myBytes.size());
    // The last timed line of a file cut short may itself be cut: shorter than its kind, or with a
    // time cut to fewer digits, which runs back before the file's start. A file cut without its
    // last line end had that line skipped already, and the lines before it are whole.
    const bool cut = d.myCutLine != AscParse::kNoCutLine;
    bool last = !cut;
    for (std::size_t end = cut ? d.myCutLine : text.size(); end > 0;) {
        const std::size_t feed = text.rfind(d.myLineEnd, end - 1);
        const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
        SplitAscWords(text.substr(begin, end - begin), words);
        end = feed == std::string_view::npos ? 0 : feed;
        if (words.empty()) continue;
        std::uint64_t whole = 0;
        const bool endLine =
            GivesEndTime(words) || (last && words.size() < 4 && words.size() >= 2 && words[0] == "END");
        const bool sampleLine = !endLine && ReadAscTime(words[0], whole);
        if (!endLine && !sampleLine) continue;
        const std::uint32_t time = d.TimeValue(sampleLine ? words[0] : words[1]);
        if (d.Aborted()) return false;
        if (last) {
            last = false;
            if (time < d.myStartTime) {
                NoteCutLine(d, begin,
                            "has the time " + std::to_string(time) + ", before the file's start " +
                                std::to_string(d.myStartTime));
                continue;
            }
            if (words.size() < WholeLineWords(words, sampleLine, d.myLastBlockEyes)) {
                NoteCutLine(d, begin, "is shorter than its kind");
                continue;
            }
        }
        d.myEndTime = time;
        return true;
    }
    return false;
}

}  // namespace

bool ParseAscHeader(AscParse& d, std::int32_t falseBlinkMsec)
{
    std::vector<std::string_view> words;
    d.myCurrentLine = 0;
    bool bodyFound = false;
    // The header ends at the first SAMPLES line after the line that opens the body;
    // without one, the whole file is read for its header messages.
    bool headerDone = false;
    d.myCutLine = AscParse::kNoCutLine;
    FindCutLastLine(d);
    for (std::uint32_t i = 0; !headerDone && d.HasLine(i); ++i) {
        if (d.myLineOffsets[i] == d.myCutLine) break;
        const std::string_view line = d.Line(i);
        SplitAscWords(line, words);
        if (words.size() < 2) continue;
        if (words[0] == "**") {
            ReadConvertedLine(words, d.myHeader);
            continue;
        }
        if (StoreHeaderKey(line, words, d.myHeader)) continue;
        if (OpensBody(line, words)) {
            if (!bodyFound) {
                bodyFound = true;
                d.myCurrentLine = i;
                d.myStartTime = d.TimeValue(words[1]);
                // A time beyond 32 bits stopped the parse as a corrupted file.
                if (d.Aborted()) return false;
            }
            continue;
        }
        if (IsSamplesLine(words)) headerDone = bodyFound;
    }
    ReadBlockRates(d, falseBlinkMsec);
    return ReadEndTime(d);
}
