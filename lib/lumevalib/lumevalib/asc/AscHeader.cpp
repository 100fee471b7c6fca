// Header of an ASC file: the forward pass reads the header messages, finds
// the line where the body begins with its start time and the sampling rate;
// the backward pass finds the end time.
#include "lumevalib/asc/AscRawData.h"

#include "lumevalib/Paths.h"

#include <algorithm>
#include <cmath>

namespace {

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The integer at the start of a word, kept in 16 bits.
template <class T>
T Number16(std::string_view word)
{
    return static_cast<T>(DecimalValue(word));
}

std::uint32_t Number32(std::string_view word)
{
    return static_cast<std::uint32_t>(DecimalValue(word));
}

}  // namespace

// The word goes to TimeOf first; one it refuses is read as a plain decimal integer instead, so the
// caller gets a number either way.
std::uint32_t AscRawData::TimeValue(std::string_view word)
{
    std::uint32_t time = 0;
    return TimeOf(word, time) ? time : Number32(word);
}

// The result tells only whether the backward pass found an end time. When no start line turns up,
// myCurrentLine stays 0 and myStartTime is left as it was.
bool AscRawData::ParseHeader(std::int32_t falseBlinkMsec)
{
    std::vector<std::string_view> words;
    myCurrentLine = 0;
    bool found = false;
    for (std::uint32_t i = 0; HasLine(i); ++i) {
        const std::string_view line = Line(i);
        SplitAscWords(line, words);
        // With at least two words, words[1] and words[n - 2] can be read below without further
        // tests.
        if (words.size() < 2) continue;
        const std::string_view last = words.back();
        const std::size_t n = words.size();
        if (words[0] == "**") {
            // Lines opening with "**" never reach the key tests below, whatever text they hold.
            if (words[1] != "CONVERTED") continue;
            for (std::size_t k = 2; k < n; ++k) {
                if (Contains(words[k], "edf")) {
                    myHeader.fileName = FileNameOf(std::string(words[k]));
                    break;
                }
            }
            continue;
        }
        bool startLine = false;
        // Keys are looked for anywhere in the line and the first match in the chain wins; the
        // value is the last word, so "MSG 1200 SCREEN WIDTH 1024" gives 1024. Only FRAMERATE takes
        // the word before the last. A key met again replaces the earlier value.
        if (Contains(line, "SOFTWARE NAME"))
            myHeader.softwareName = std::string(last);
        else if (Contains(line, "SOFTWARE VERSION"))
            myHeader.softwareVersion = std::string(last);
        else if (Contains(line, "SUBJECT NAME"))
            myHeader.subjectName = std::string(last);
        else if (Contains(line, "SUBJECT SESSION"))
            myHeader.subjectSession = Number16<std::int16_t>(last);
        else if (Contains(line, "SCREEN WIDTH"))
            myHeader.screenWidth = Number16<std::uint16_t>(last);
        else if (Contains(line, "SCREEN HEIGHT"))
            myHeader.screenHeight = Number16<std::uint16_t>(last);
        else if (Contains(line, "SCREEN PHYS DIMX MM"))
            myHeader.screenDimXmm = Number16<std::int16_t>(last);
        else if (Contains(line, "SCREEN PHYS DIMY MM"))
            myHeader.screenDimYmm = Number16<std::int16_t>(last);
        else if (Contains(line, "SCREEN DISTANCE"))
            myHeader.screenDistance = Number16<std::int16_t>(last);
        else if (Contains(line, "GUIDING EYE"))
            myHeader.guidingEye = std::string(last);
        else if (Contains(line, "FRAMERATE"))
            myHeader.frameRate = Number16<std::int16_t>(words[n - 2]);
        else if (Contains(line, "START CALIBRATION INITIAL") || Contains(line, "BEGIN CALIBRATION INITIAL"))
            startLine = true;
        else if (n == 3 && words[0] == "INPUT")
            startLine = true;
        else if (words[0] == "MSG" && last == "points:" && n >= 4 && words[2] == "!CAL" && words[3] == "Calibration")
            startLine = true;
        else if (words[0] == "START" && last == "EVENTS" && words[n - 2] == "SAMPLES")
            startLine = true;
        else if (words[0] == "SAMPLES" && words[1] == "GAZE") {
            // Only whole words count: LEFT and RIGHT together give 2, and a line with neither is
            // still taken as one eye.
            const auto eyes = std::count(words.begin(), words.end(), "LEFT") + std::count(words.begin(), words.end(), "RIGHT");
            myHeaderEyes = static_cast<std::uint32_t>(std::clamp<std::ptrdiff_t>(eyes, 1, 2));
            for (std::size_t k = 2; k + 1 < n; ++k) {
                if (words[k] != "RATE") continue;
                const double rate = RealValue(words[k + 1]);
                // The fraction is dropped: 500 Hz gives 2 ms, 300 Hz gives 3 ms. A rate that is
                // zero or negative gives 0 and so ends up with the 1 ms period.
                const double period = rate > 0.0 ? std::trunc(1000.0 / rate) : 0.0;
                // Above 1000 Hz a whole-millisecond period would be 0: the grid
                // keeps 1 ms and samples sharing a time stamp merge, the later
                // one kept, as for any repeated time stamp.
                if (!(period >= 1.0)) {
                    myHeader.samplePeriod = 1;
                    // Several SAMPLES lines may be met before the scan stops; the flag keeps the
                    // note to one.
                    if (!myPeriodNoted) {
                        LogNote("Sampling rate " + std::string(words[k + 1]) +
                                    " gives no whole millisecond: period of 1 ms, samples of one time stamp merge",
                                0);
                        myPeriodNoted = true;
                    }
                } else {
                    myHeader.samplePeriod = static_cast<std::uint16_t>(period > 65535.0 ? 65535.0 : period);
                }
                // Both branches above leave a period of at least 1, so this never divides by zero.
                // The division drops the remainder: 50 ms at a 4 ms period gives 12 samples.
                myHeader.falseBlinkSamples = static_cast<std::uint16_t>(static_cast<std::uint32_t>(falseBlinkMsec) /
                                                                        myHeader.samplePeriod);
                break;
            }
            // A SAMPLES line met before the start line sets the rate, but the scan goes on; one
            // met after it ends the forward pass.
            if (found) break;
        }
        // Only the first start line counts, so later ones cannot move the body. Its second word is
        // the time, as in "START 1200 LEFT RIGHT SAMPLES EVENTS", which gives 1200.
        if (startLine && !found) {
            found = true;
            myCurrentLine = i;
            myStartTime = TimeValue(words[1]);
        }
    }

    // From the end: the lines are cut here without the line list, which the body pass builds.
    const std::string_view text(myBytes.data(), myBytes.size());
    // The variable end is the exclusive end of the current line and then moves to the feed before
    // it. For "a\nb\n" the first turn gives an empty line, the second "b", the third "a".
    for (std::size_t end = text.size(); end > 0;) {
        const std::size_t feed = text.rfind('\n', end - 1);
        const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
        SplitAscWords(text.substr(begin, end - begin), words);
        end = feed == std::string_view::npos ? 0 : feed;
        if (words.empty()) continue;
        const std::size_t n = words.size();
        const std::string_view first = words[0];
        // These lines carry their time in the second word. The word counts come first in each test
        // so that words[1] to words[3] exist when they are read.
        if ((n >= 2 && Contains(first, "MSG")) ||
            (n >= 3 && Contains(first, "CMD") && Contains(words[2], "close_data_file")) ||
            (n >= 2 && Contains(first, "INPUT")) ||
            (n >= 4 && Contains(first, "END") && Contains(words[2], "SAMPLES") && Contains(words[3], "EVENTS"))) {
            myEndTime = TimeValue(words[1]);
            return true;
        }
        std::uint64_t time = 0;
        // A sample line begins with its time. ReadAscTime only decides whether the word is one;
        // the stored value comes from TimeValue, so that start and end times are converted alike.
        if (ReadAscTime(first, time)) {
            myEndTime = TimeValue(first);
            return true;
        }
    }
    return false;
}
