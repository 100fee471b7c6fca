// Body of an ASC file: one pass over the lines from the first body line,
// storing gaze samples on the grid and creating the tracker's and the
// stimulation program's events. Anomalies are noted in the log; a corrupted
// file stops the program.
#include "lumevalib/asc/AscRawData.h"

#include "lumevalib/Paths.h"

#include <charconv>
#include <limits>
#include <cstdio>

namespace {

constexpr std::uint32_t kNoLine = 0xFFFFFFFFu;

// "." is a missing value, given as missing; anything else is the number written at its start.
double ParseSampleValue(std::string_view word, double missing)
{
    if (word == ".") return missing;
    // The tracker writes plain decimals such as "-512.3", which from_chars
    // reads whole; anything else takes the general reader.
    double value = 0.0;
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    if (result.ec == std::errc() && result.ptr == word.data() + word.size()) return value;
    return RealValue(word);
}

bool StartsNegative(std::string_view word)
{
    return !word.empty() && word[0] == '-';
}

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of a decimal digit; 10 or more for any other character.
unsigned Digit(char c)
{
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - static_cast<unsigned>('0');
}

// The first words of a sample line, split and read as numbers in one pass:
// nine lines in ten are sample lines, and each of their values would
// otherwise be scanned three times (split, checked, converted).
struct SampleWords {
    static constexpr std::size_t kMax = 7;  // the time and two eyes of three values
    std::string_view word[kMax];
    std::uint64_t mantissa[kMax] = {};  // a plain decimal's digits
    int decimals[kMax] = {};            // ... and how many follow its point
    bool plain[kMax] = {};              // the word is a plain decimal of up to 15 digits
    bool numberText[kMax] = {};  // only digits, '.' and '-'
    std::size_t count = 0;       // words read, at most kMax
    bool more = false;           // words follow the last one read
    bool time = false;           // the first word is a time
    std::uint64_t timeValue = 0; // its whole milliseconds
    double missing = 0.0;        // the value of a "." word

    void Scan(std::string_view line)
    {
        if (!ScanDecimals(line)) ScanAny(line);
        time = count > 0 && ReadAscTime(word[0], timeValue);
    }

    // The words of a sample line as the tracker writes them, each a run of
    // digits with an optional leading '-' and an optional point: tight digit
    // loops with no test of other characters. False, with the words half
    // read, at any other character; ScanAny then reads the line again and
    // gives the same words the same values.
    bool ScanDecimals(std::string_view line)
    {
        const char* p = line.data();
        const char* const end = p + line.size();
        count = 0;
        more = false;
        while (true) {
            while (p < end && IsSeparator(*p)) ++p;
            if (p == end) return true;
            if (count == kMax) {
                more = true;
                return true;
            }
            const char* const begin = p;
            const bool negative = *p == '-';
            p += negative;
            std::uint64_t value = 0;
            const char* digitsBegin = p;
            for (unsigned digit; p < end && (digit = Digit(*p)) < 10; ++p) value = value * 10 + digit;
            int digits = static_cast<int>(p - digitsBegin);
            int fraction = 0;
            const bool point = p < end && *p == '.';
            if (point) {
                digitsBegin = ++p;
                for (unsigned digit; p < end && (digit = Digit(*p)) < 10; ++p) value = value * 10 + digit;
                fraction = static_cast<int>(p - digitsBegin);
                digits += fraction;
            }
            if (p < end && !IsSeparator(*p)) return false;
            const std::size_t k = count++;
            word[k] = std::string_view(begin, static_cast<std::size_t>(p - begin));
            numberText[k] = true;
            plain[k] = digits > 0 && digits <= 15;
            mantissa[k] = value;
            decimals[k] = fraction;
        }
    }

    // Any line: words of any characters, each marked as number text or not.
    void ScanAny(std::string_view line)
    {
        const char* p = line.data();
        const char* const end = p + line.size();
        count = 0;
        more = false;
        while (true) {
            while (p < end && IsSeparator(*p)) ++p;
            if (p == end) return;
            if (count == kMax) {
                more = true;
                return;
            }
            const char* const begin = p;
            std::uint64_t mantissa = 0;
            int digits = 0, decimals = 0;
            bool point = false, number = true, simple = true;
            for (; p < end; ++p) {
                // Digits first: they are most of the characters.
                const unsigned digit = Digit(*p);
                if (digit < 10) {
                    mantissa = mantissa * 10 + digit;
                    ++digits;
                    decimals += point;
                    continue;
                }
                const char c = *p;
                if (IsSeparator(c)) break;
                if (c == '.') {
                    simple = simple && !point;
                    point = true;
                } else if (c == '-') {
                    simple = simple && p == begin;
                } else {
                    number = simple = false;
                }
            }
            const std::size_t k = count++;
            word[k] = std::string_view(begin, static_cast<std::size_t>(p - begin));
            numberText[k] = number;
            plain[k] = simple && digits > 0 && digits <= 15;
            this->mantissa[k] = mantissa;
            this->decimals[k] = decimals;
        }
    }
    // Up to 15 digits make an exact integer, and one division by an exact power
    // of ten rounds as a full conversion of the decimal would.
    double Value(std::size_t k) const
    {
        static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        if (!plain[k]) return ParseSampleValue(word[k], missing);
        const double value = static_cast<double>(mantissa[k]) / kPowers[decimals[k]];
        return word[k][0] == '-' ? -value : value;
    }
};

// Parser state of one body pass.
struct BodyState {
    std::uint32_t recordingEyes = 0;
    bool inRecord = false, inPhase = false, inSequence = false, inDisplayable = false;
    bool inFixL = false, inFixR = false, inSaccL = false, inSaccR = false, inBlinkL = false, inBlinkR = false;
    std::uint32_t lastSample = 0;
    std::int16_t lastInputValue = 0;
    std::uint16_t lastFrameNumber = 0;
    std::uint16_t sequenceCounter = 1;
    // Line of the open start line of each eye's fixation, saccade and blink.
    std::uint32_t fixLine[2] = {kNoLine, kNoLine};
    std::uint32_t saccLine[2] = {kNoLine, kNoLine};
    std::uint32_t blinkLine[2] = {kNoLine, kNoLine};
};

// The line where a fixation, saccade or blink started, or its own end line
// when no start line came; the start line is used once.
std::uint32_t TakeStartLine(std::uint32_t& remembered, std::uint32_t current)
{
    const std::uint32_t line = remembered == kNoLine ? current : remembered;
    remembered = kNoLine;
    return line;
}

}  // namespace

bool AscRawData::CheckState(bool& flag, std::string_view name, bool expected, std::uint32_t index, bool final)
{
    bool answer = true;
    if (flag != expected) {
        const char* which = flag ? "BEGIN" : "END";
        LogNote(std::string(name) + " = " + (flag ? "true" : "false") + ". It means a detection of an event " + which +
                    " after a previous event " + which,
                index);
        answer = false;
    }
    if (!final) flag = !expected;
    return answer;
}

bool AscRawData::MergeTextWords(std::vector<std::string_view>& words)
{
    if (words.size() > 10 && words[9] == "TEXT") {
        std::size_t k = 10;
        while (k < words.size() && words[k] != "TEXT") ++k;
        if (k < words.size() && k > 11) {
            // The words of the text lie in the line one after the other: the
            // joined word runs from the first to the end of the last, each run
            // of separators between them becoming one '_'.
            std::string joined(words[10]);
            for (std::size_t j = 11; j < k; ++j) joined.append("_").append(words[j]);
            myMergedText = std::move(joined);
            words[10] = myMergedText;
            words.erase(words.begin() + 11, words.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    return words.size() == 18;
}

bool AscRawData::ParseBody()
{
    BodyState st;
    std::vector<std::string_view> words;
    words.reserve(32);
    const double width = myHeader.screenWidth;
    const double height = myHeader.screenHeight;
    const std::uint32_t period = myHeader.samplePeriod;
    // The tracker time of sample s, for the reports.
    auto timeOf = [&](std::uint32_t s) { return static_cast<std::uint32_t>(myStartTime + std::uint64_t{s} * period); };
    myStoredSamples = 0;

    // Notes for lines the handlers cannot use: too short, or timed off the grid.
    auto shortLine = [&](std::uint32_t index) {
        LogNote("Line " + std::to_string(myCurrentLine + 1) + " is too short for its kind and is skipped", index);
    };
    auto offGrid = [&](std::string_view word) {
        LogNote("Line " + std::to_string(myCurrentLine + 1) + " has the time " + std::string(word) +
                    " outside the recording and is skipped",
                st.lastSample);
    };
    // The index of a time word, or kNoSample after a note when it is not on the grid.
    auto sampleOf = [&](std::string_view word) {
        const std::uint32_t index = TimeToSample(word);
        if (index >= myNbSamples) {
            offGrid(word);
            return kNoSample;
        }
        return index;
    };

    SampleWords sw;
    sw.missing = myMissingValue;
    std::uint32_t nextPercentSample = 0;
    auto storeEye = [&](std::uint32_t m, std::size_t first, bool left) {
        if (sw.word[first] == "." || sw.word[first + 1] == ".") return;
        const double x = sw.Value(first);
        const double y = sw.Value(first + 1);
        const double p = sw.Value(first + 2);
        if (left) {
            myHasLeftEye = true;
            double* values = &Value(kEyeLx, m);
            values[0] = x;
            values[1] = y;
            values[2] = p;
        } else {
            myHasRightEye = true;
            double* values = &Value(kEyeRx, m);
            values[0] = x;
            values[1] = y;
            values[2] = p;
        }
        if (x < 0 || x >= width || y < 0 || y >= height) mySampleFlags[m] |= kSampleOffScreen;
        if (st.inDisplayable && !myDisplayables.empty()) {
            const Displayable& d = *myDisplayables.back();
            if (x < d.leftRect || x >= d.rightRect || y < d.topRect || y >= d.bottomRect)
                mySampleFlags[m] |= kSampleOffDisplayable;
        }
    };

    // A sample line whose words are in sw.
    auto sampleLine = [&](std::uint32_t m) {
        const bool left = (st.recordingEyes & kSampleLeftEye) != 0;
        const bool right = (st.recordingEyes & kSampleRightEye) != 0;
        const std::size_t needed = left && right ? 7 : (left || right ? 4 : 1);
        if (sw.count < needed) {
            shortLine(m < myNbSamples ? m : st.lastSample);
            return;
        }
        const auto time = static_cast<std::uint32_t>(sw.timeValue);
        if (m < st.lastSample) AbortParse(Site::AscSampleBeforeLast, time);
        if (m >= myNbSamples) AbortParse(Site::AscSamplePastGrid, time);
        st.lastSample = m;
        myCurrentSample = m;
        // The percentage changes once in a hundredth of the grid: computed only past the next step.
        if (m >= nextPercentSample) {
            const auto percent = static_cast<int>(std::uint64_t{m} * 100u / myNbSamples);
            nextPercentSample =
                static_cast<std::uint32_t>((std::uint64_t{static_cast<unsigned>(percent) + 1} * myNbSamples + 99) / 100);
            if (percent != myLastPercent) {
                std::printf("%3d %%\r", percent);
                std::fflush(stdout);
                myLastPercent = percent;
            }
        }
        FillSamples(m + 1);
        mySampleFlags[m] |= static_cast<std::uint8_t>(st.recordingEyes);
        if (left && right) {
            if (!sw.numberText[1] || !sw.numberText[2]) AbortParse(Site::AscSampleLeftOfTwoUnread, time);
            if (!sw.numberText[4] || !sw.numberText[5]) AbortParse(Site::AscSampleRightOfTwoUnread, time);
            if (StartsNegative(sw.word[1]) || StartsNegative(sw.word[2])) LogNote("Negative value", m);
            if (StartsNegative(sw.word[4]) || StartsNegative(sw.word[5])) LogNote("Negative value", m);
            storeEye(m, 1, true);
            storeEye(m, 4, false);
        } else if (left || right) {
            if (!sw.numberText[1] || !sw.numberText[2]) AbortParse(left ? Site::AscSampleLeftUnread : Site::AscSampleRightUnread, time);
            if (StartsNegative(sw.word[1]) || StartsNegative(sw.word[2])) LogNote("Negative value", m);
            storeEye(m, 1, left);
        }
        ++myStoredSamples;
    };

    // SFIX, SSACC, SBLINK: the start of a tracker event of one eye.
    auto startLine = [&](bool& flag, std::string_view name, std::uint32_t& remembered) {
        const std::uint32_t t = sampleOf(words[2]);
        if (t == kNoSample) return;
        CheckState(flag, name, false, t);
        remembered = myCurrentLine;
    };

    for (; HasLine(myCurrentLine); ++myCurrentLine) {
        const std::string_view line = Line(myCurrentLine);
        // A line led by a time stamp is a sample line: it needs no more than its first words.
        sw.Scan(line);
        if (sw.count + sw.more < 3) continue;
        const std::string_view w0 = sw.word[0];
        if (sw.time) {
            if (sw.timeValue > std::numeric_limits<std::uint32_t>::max())
                AbortAtLine(Site::AscSampleTimeBeyond32Bits, static_cast<std::size_t>(line.data() - myBytes.data()));
            // Most files sample every millisecond: no division per line for them.
            const std::uint32_t offset = static_cast<std::uint32_t>(sw.timeValue) - myStartTime;
            const std::uint32_t m = period == 1 ? offset : offset / period;
            if (m != kNoSample && st.recordingEyes != 0) sampleLine(m);
            continue;
        }
        SplitAscWords(line, words);
        const std::size_t n = words.size();

        const bool isLeft = words[1] == "L";
        const int eye = isLeft ? 0 : 1;
        if (w0 == "MSG") {
            if (n < 4) continue;
            const std::string_view w2 = words[2];
            const std::string_view w3 = words[3];
            const bool begin = w2 == "BEGIN";
            if (!begin && w2 != "END") continue;
            if (w3 != "TRANSITION" && w3 != "SEQUENCE" && w3 != "PHASE" && !(begin && w3 == "FRAME")) continue;
            const std::uint32_t s = sampleOf(words[1]);
            if (s == kNoSample) continue;
            if (begin && w3 == "TRANSITION") {
                if (n > 9 && words[9] == "IMAGE") CheckState(st.inDisplayable, "InDisplayable", false, s);
                mySampleFlags[s] |= kSampleEventStart;
                st.lastFrameNumber = 0;
                if (n < 18) AbortParse(Site::AscTransitionShort, timeOf(s));
                if (n > 18 && !MergeTextWords(words))
                    AbortParse(Site::AscTransitionUnmerged, timeOf(s));
                TokenCursor cursor(words.data(), words.size(), 4);
                auto d = ParseDisplayable(static_cast<std::int32_t>(s), cursor);
                d->fseek = myCurrentLine;
                myDisplayables.push_back(std::move(d));
            } else if (begin && w3 == "FRAME") {
                if (!st.inDisplayable) continue;
                if (n < 5) {
                    shortLine(s);
                    continue;
                }
                const auto number = static_cast<std::uint16_t>(ParseNumberToken(words[4]));
                myFrameSteps[s] |= static_cast<std::uint16_t>(number - st.lastFrameNumber);
                st.lastFrameNumber = number;
            } else if (begin && w3 == "SEQUENCE") {
                if (n < 6) {
                    shortLine(s);
                    continue;
                }
                CheckState(st.inSequence, "InSequence", false, s);
                mySampleFlags[s] |= kSampleEventStart;
                TokenCursor cursor(words.data(), words.size(), 4);
                auto sequence = ParseSequence(static_cast<std::int32_t>(s), cursor);
                sequence->fseek = myCurrentLine;
                st.sequenceCounter = sequence->index;
                mySequences.push_back(std::move(sequence));
            } else if (begin && w3 == "PHASE") {
                if (n < 5) {
                    shortLine(s);
                    continue;
                }
                CheckState(st.inPhase, "InPhase", false, s);
                mySampleFlags[s] |= kSampleEventStart;
                TokenCursor cursor(words.data(), words.size(), 4);
                auto phase = ParseAcqPhase(static_cast<std::int32_t>(s), cursor);
                phase->fseek = myCurrentLine;
                myAcqPhases.push_back(std::move(phase));
            } else if (w3 == "TRANSITION") {
                if (myDisplayables.empty()) {
                    LogNote("END TRANSITION without any display is ignored", s);
                    continue;
                }
                CheckState(st.inDisplayable, "InDisplayable", true, s);
                TokenCursor cursor(words.data(), words.size(), 4);
                ParseTransitionResult(*myDisplayables.back(), static_cast<std::int32_t>(s), cursor);
            } else if (w3 == "SEQUENCE") {
                const bool open = st.inSequence;
                if (!open && myRecords.empty()) {
                    LogNote("END SEQUENCE without a sequence or a recording block is ignored", s);
                    continue;
                }
                if (open && mySequences.empty()) {
                    LogNote("END SEQUENCE without any sequence is ignored", s);
                    continue;
                }
                if (!CheckState(st.inSequence, "InSequence", true, s)) {
                    st.sequenceCounter = static_cast<std::uint16_t>(st.sequenceCounter + 1);
                    auto unknown = std::make_unique<CSequence>(kFlowSequence, st.sequenceCounter, "unknown");
                    unknown->start = myRecords.back()->start;
                    unknown->fseek = myRecords.back()->fseek;
                    mySequences.push_back(std::move(unknown));
                }
                mySequences.back()->end = static_cast<std::int32_t>(s);
                if (!myDisplayables.empty() && myDisplayables.back()->start == myDisplayables.back()->end)
                    myDisplayables.back()->end = static_cast<std::int32_t>(s);
            } else {  // END PHASE
                if (myAcqPhases.empty()) {
                    LogNote("END PHASE without any phase is ignored", s);
                    continue;
                }
                CheckState(st.inPhase, "InPhase", true, s);
                myAcqPhases.back()->end = static_cast<std::int32_t>(s);
            }
        } else if (w0 == "SFIX") {
            startLine(isLeft ? st.inFixL : st.inFixR, isLeft ? "InFixL" : "InFixR", st.fixLine[eye]);
        } else if (w0 == "EFIX" || w0 == "ESACC") {
            const bool fixation = w0 == "EFIX";
            if (n < (fixation ? 7u : 9u)) {
                shortLine(st.lastSample);
                continue;
            }
            const std::uint32_t t1 = sampleOf(words[2]);
            if (t1 == kNoSample) continue;
            const std::uint32_t t2 = sampleOf(words[3]);
            if (t2 == kNoSample) continue;
            if (fixation)
                CheckState(isLeft ? st.inFixL : st.inFixR, isLeft ? "InFixL" : "InFixR", true, t2);
            else
                CheckState(isLeft ? st.inSaccL : st.inSaccR, isLeft ? "InSaccL" : "InSaccR", true, t2);
            const double sx = ParseSampleValue(words[5], myMissingValue);
            const double sy = ParseSampleValue(words[6], myMissingValue);
            const double ex = fixation ? sx : ParseSampleValue(words[7], myMissingValue);
            const double ey = fixation ? sy : ParseSampleValue(words[8], myMissingValue);
            const std::uint16_t code = fixation ? (isLeft ? kFlowFixationLeft : kFlowFixationRight)
                                                : (isLeft ? kFlowSaccadeLeft : kFlowSaccadeRight);
            auto event = std::make_unique<FixationSaccade>(code, static_cast<std::int32_t>(t1),
                                                           static_cast<std::int32_t>(t2), sx, sy, ex, ey);
            event->fseek = TakeStartLine(fixation ? st.fixLine[eye] : st.saccLine[eye], myCurrentLine);
            (isLeft ? myFixSaccLeft : myFixSaccRight).push_back(std::move(event));
        } else if (w0 == "SSACC") {
            startLine(isLeft ? st.inSaccL : st.inSaccR, isLeft ? "InSaccL" : "InSaccR", st.saccLine[eye]);
        } else if (w0 == "SBLINK") {
            startLine(isLeft ? st.inBlinkL : st.inBlinkR, isLeft ? "InBlinkL" : "InBlinkR", st.blinkLine[eye]);
        } else if (w0 == "EBLINK") {
            if (n < 4) {
                shortLine(st.lastSample);
                continue;
            }
            const std::uint32_t t1 = sampleOf(words[2]);
            if (t1 == kNoSample) continue;
            const std::uint32_t t2 = sampleOf(words[3]);
            if (t2 == kNoSample) continue;
            if (isLeft)
                CheckState(st.inBlinkL, "InBlinkL", true, t2);
            else
                CheckState(st.inBlinkR, "InBlinkR", true, t1);
            auto blink = std::make_unique<Blink>(isLeft ? kFlowBlinkLeft : kFlowBlinkRight,
                                                 static_cast<std::int32_t>(t1), static_cast<std::int32_t>(t2));
            blink->fseek = TakeStartLine(st.blinkLine[eye], myCurrentLine);
            (isLeft ? myBlinksLeft : myBlinksRight).push_back(std::move(blink));
        } else if (w0 == "INPUT") {
            const auto value = static_cast<std::int16_t>(ParseNumberToken(words.back()));
            if (value == st.lastInputValue) continue;
            st.lastInputValue = value;
            if (value == 0) continue;
            const std::uint32_t i = sampleOf(words[1]);
            if (i == kNoSample) continue;
            myTriggerValues[i] = static_cast<std::uint16_t>(value);
            auto trigger = std::make_unique<Trigger>(static_cast<std::uint16_t>(value), static_cast<std::int32_t>(i));
            trigger->fseek = myCurrentLine;
            myTriggers.push_back(std::move(trigger));
        } else if (w0 == "START") {
            if (words[n - 2] != "SAMPLES" || words[n - 1] != "EVENTS") continue;
            const std::uint32_t s = sampleOf(words[1]);
            if (s == kNoSample) continue;
            CheckState(st.inRecord, "InRecord", false, s);
            const std::string_view line = Line(myCurrentLine);
            st.recordingEyes = 1;
            if (line.find("LEFT") != std::string_view::npos) st.recordingEyes = 3;
            if (line.find("RIGHT") != std::string_view::npos) st.recordingEyes += 4;
            auto record = std::make_unique<Record>(static_cast<std::int32_t>(s));
            record->fseek = myCurrentLine;
            myRecords.push_back(std::move(record));
        } else if (w0 == "END") {
            if (n < 4 || words[2] != "SAMPLES" || words[3] != "EVENTS") continue;
            const std::uint32_t s = sampleOf(words[1]);
            if (s == kNoSample) continue;
            CheckState(st.inRecord, "InRecord", true, s);
            st.recordingEyes = 0;
            if (!myRecords.empty()) myRecords.back()->end = static_cast<std::int32_t>(s);
        }
    }

    CheckState(st.inDisplayable, "End - inDisplayable", false, 0, true);
    CheckState(st.inFixL, "End - inFixL", false, 0, true);
    CheckState(st.inFixR, "End - inFixR", false, 0, true);
    CheckState(st.inSaccL, "End - inSaccL", false, 0, true);
    CheckState(st.inSaccR, "End - inSaccR", false, 0, true);
    CheckState(st.inBlinkL, "End - inBlinkL", false, 0, true);
    CheckState(st.inBlinkR, "End - inBlinkR", false, 0, true);
    CheckState(st.inPhase, "End - inPhase", false, 0, true);
    CheckState(st.inSequence, "End - inSequence", false, 0, true);
    CheckState(st.inRecord, "End - inRecord", false, 0, true);
    FillSamples(myNbSamples);
    std::printf("100 %%\n");
    std::fflush(stdout);
    return SortEvents(false);
}
