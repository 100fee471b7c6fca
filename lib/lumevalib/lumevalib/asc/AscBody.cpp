// Body of an ASC file: one pass over the lines from the first body line,
// storing gaze samples on the grid and creating the tracker's and the
// stimulation program's events, with one handler per kind of line.
// Anomalies are noted in the log; a corrupted file stops the parse.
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

// The states a body line opens or closes, in the order the end of the file checks them.
enum OpenState : unsigned {
    kInDisplayable,
    kInFixL,
    kInFixR,
    kInSaccL,
    kInSaccR,
    kInBlinkL,
    kInBlinkR,
    kInPhase,
    kInSequence,
    kInRecord,
    kOpenStates
};

// Their names in the log notes.
constexpr const char* kStateNames[kOpenStates] = {"InDisplayable", "InFixL",   "InFixR",  "InSaccL",    "InSaccR",
                                                  "InBlinkL",      "InBlinkR", "InPhase", "InSequence", "InRecord"};

// The tracker events of one eye that a start line opens and an end line closes.
enum EyeEvent : unsigned { kFixation, kSaccade, kBlink, kEyeEvents };

// The state of an eye event of the left (0) or right (1) eye.
OpenState EyeState(EyeEvent kind, unsigned eye)
{
    return static_cast<OpenState>(kInFixL + 2 * kind + eye);
}

// The line where a fixation, saccade or blink started, or its own end line
// when no start line came; the start line is used once.
std::uint32_t TakeStartLine(std::uint32_t& remembered, std::uint32_t current)
{
    const std::uint32_t line = remembered == kNoLine ? current : remembered;
    remembered = kNoLine;
    return line;
}

}  // namespace

// One body pass: the state between lines, and one handler per kind of line.
class AscRawData::BodyParser {
public:
    explicit BodyParser(AscRawData& data)
        : data_(data),
          width_(data.myHeader.screenWidth),
          height_(data.myHeader.screenHeight),
          period_(data.myHeader.samplePeriod)
    {
        sw_.missing = data.myMissingValue;
        words_.reserve(32);
    }

    // Reads the lines from the current one to the last; false when a corrupted file stopped it.
    bool Run()
    {
        data_.myStoredSamples = 0;
        for (; data_.HasLine(data_.myCurrentLine); ++data_.myCurrentLine) {
            // A line before stopped the parse as a corrupted file.
            if (data_.Aborted()) return false;
            const std::string_view line = data_.Line(data_.myCurrentLine);
            // A line led by a time stamp is a sample line: it needs no more than its first words.
            sw_.Scan(line);
            if (sw_.count + sw_.more < 3) continue;
            if (sw_.time) {
                if (sw_.timeValue > std::numeric_limits<std::uint32_t>::max())
                    return data_.AbortAtLine(Site::AscSampleTimeBeyond32Bits,
                                             static_cast<std::size_t>(line.data() - data_.myBytes.data()));
                // Most files sample every millisecond: no division per line for them.
                const std::uint32_t offset = static_cast<std::uint32_t>(sw_.timeValue) - data_.myStartTime;
                const std::uint32_t m = period_ == 1 ? offset : offset / period_;
                if (m != kNoSample && recordingEyes_ != 0 && !SampleLine(m)) return false;
                continue;
            }
            SplitAscWords(line, words_);
            if (!OtherLine()) return false;
        }
        if (data_.Aborted()) return false;
        CheckClosedAtEnd();
        data_.FillSamples(data_.myNbSamples);
        std::printf("100 %%\n");
        std::fflush(stdout);
        return data_.SortEvents(false);
    }

private:
    // A line that is no sample line, by its first word; false when it stopped the parse.
    bool OtherLine()
    {
        const std::string_view kind = words_[0];
        const unsigned eye = words_[1] == "L" ? 0 : 1;
        if (kind == "MSG") return Message();
        if (kind == "SFIX")
            EyeEventStart(kFixation, eye);
        else if (kind == "SSACC")
            EyeEventStart(kSaccade, eye);
        else if (kind == "SBLINK")
            EyeEventStart(kBlink, eye);
        else if (kind == "EFIX")
            FixationSaccadeEnd(kFixation, eye);
        else if (kind == "ESACC")
            FixationSaccadeEnd(kSaccade, eye);
        else if (kind == "EBLINK")
            BlinkEnd(eye);
        else if (kind == "INPUT")
            Input();
        else if (kind == "START")
            StartRecord();
        else if (kind == "END")
            EndRecord();
        // Any other line (calibration, commands, buttons, ...) holds nothing the reader keeps.
        return true;
    }

    // --- Sample lines ---

    // A sample line whose words are in sw_, for sample m; false when it stopped the parse.
    bool SampleLine(std::uint32_t m)
    {
        const bool left = (recordingEyes_ & kSampleLeftEye) != 0;
        const bool right = (recordingEyes_ & kSampleRightEye) != 0;
        const std::size_t needed = left && right ? 7 : (left || right ? 4 : 1);
        if (sw_.count < needed) {
            ShortLine(m < data_.myNbSamples ? m : lastSample_);
            return true;
        }
        const auto time = static_cast<std::uint32_t>(sw_.timeValue);
        if (m < lastSample_) return Abort(Site::AscSampleBeforeLast, time);
        if (m >= data_.myNbSamples) return Abort(Site::AscSamplePastGrid, time);
        lastSample_ = m;
        data_.myCurrentSample = m;
        ShowProgress(m);
        data_.FillSamples(m + 1);
        data_.mySampleFlags[m] |= static_cast<std::uint8_t>(recordingEyes_);
        if (left && right) {
            if (!sw_.numberText[1] || !sw_.numberText[2]) return Abort(Site::AscSampleLeftOfTwoUnread, time);
            if (!sw_.numberText[4] || !sw_.numberText[5]) return Abort(Site::AscSampleRightOfTwoUnread, time);
            if (StartsNegative(sw_.word[1]) || StartsNegative(sw_.word[2])) data_.LogNote("Negative value", m);
            if (StartsNegative(sw_.word[4]) || StartsNegative(sw_.word[5])) data_.LogNote("Negative value", m);
            StoreEye(m, 1, true);
            StoreEye(m, 4, false);
        } else if (left || right) {
            if (!sw_.numberText[1] || !sw_.numberText[2]) return Abort(left ? Site::AscSampleLeftUnread : Site::AscSampleRightUnread, time);
            if (StartsNegative(sw_.word[1]) || StartsNegative(sw_.word[2])) data_.LogNote("Negative value", m);
            StoreEye(m, 1, left);
        }
        ++data_.myStoredSamples;
        return true;
    }

    // The percentage of the grid read, printed when it changes; it changes once in a
    // hundredth of the grid, so it is computed only past the next step.
    void ShowProgress(std::uint32_t m)
    {
        if (m < nextPercentSample_) return;
        const std::uint32_t samples = data_.myNbSamples;
        const auto percent = static_cast<int>(std::uint64_t{m} * 100u / samples);
        nextPercentSample_ =
            static_cast<std::uint32_t>((std::uint64_t{static_cast<unsigned>(percent) + 1} * samples + 99) / 100);
        if (percent != data_.myLastPercent) {
            std::printf("%3d %%\r", percent);
            std::fflush(stdout);
            data_.myLastPercent = percent;
        }
    }

    // The x, y and pupil words of one eye from word first on, stored for sample m unless missing.
    void StoreEye(std::uint32_t m, std::size_t first, bool left)
    {
        if (sw_.word[first] == "." || sw_.word[first + 1] == ".") return;
        const double x = sw_.Value(first);
        const double y = sw_.Value(first + 1);
        const double p = sw_.Value(first + 2);
        (left ? data_.myHasLeftEye : data_.myHasRightEye) = true;
        double* values = &data_.Value(left ? kEyeLx : kEyeRx, m);
        values[0] = x;
        values[1] = y;
        values[2] = p;
        if (x < 0 || x >= width_ || y < 0 || y >= height_) data_.mySampleFlags[m] |= kSampleOffScreen;
        if (open_[kInDisplayable] && !data_.myDisplayables.empty()) {
            const Displayable& d = *data_.myDisplayables.back();
            if (x < d.leftRect || x >= d.rightRect || y < d.topRect || y >= d.bottomRect)
                data_.mySampleFlags[m] |= kSampleOffDisplayable;
        }
    }

    // --- Fixations, saccades and blinks ---

    // SFIX, SSACC, SBLINK: the start of a tracker event of one eye.
    void EyeEventStart(EyeEvent kind, unsigned eye)
    {
        const std::uint32_t t = SampleOf(words_[2]);
        if (t == kNoSample) return;
        Check(EyeState(kind, eye), false, t);
        startLine_[kind][eye] = data_.myCurrentLine;
    }

    // EFIX, ESACC: a fixation (with its mean position) or a saccade (with its two positions) ends.
    void FixationSaccadeEnd(EyeEvent kind, unsigned eye)
    {
        const bool fixation = kind == kFixation;
        std::uint32_t first = 0, last = 0;
        if (!EndTimes(fixation ? 7 : 9, first, last)) return;
        Check(EyeState(kind, eye), true, last);
        const double sx = ParseSampleValue(words_[5], data_.myMissingValue);
        const double sy = ParseSampleValue(words_[6], data_.myMissingValue);
        const double ex = fixation ? sx : ParseSampleValue(words_[7], data_.myMissingValue);
        const double ey = fixation ? sy : ParseSampleValue(words_[8], data_.myMissingValue);
        const bool left = eye == 0;
        const std::uint16_t code = fixation ? (left ? kFlowFixationLeft : kFlowFixationRight)
                                            : (left ? kFlowSaccadeLeft : kFlowSaccadeRight);
        auto event = std::make_unique<FixationSaccade>(code, static_cast<std::int32_t>(first),
                                                       static_cast<std::int32_t>(last), sx, sy, ex, ey);
        event->fseek = TakeStartLine(startLine_[kind][eye], data_.myCurrentLine);
        (left ? data_.myFixSaccLeft : data_.myFixSaccRight).push_back(std::move(event));
    }

    // EBLINK: a blink ends.
    void BlinkEnd(unsigned eye)
    {
        std::uint32_t first = 0, last = 0;
        if (!EndTimes(4, first, last)) return;
        const bool left = eye == 0;
        // A left eye's blink is checked at its last sample, a right eye's at its first.
        Check(EyeState(kBlink, eye), true, left ? last : first);
        auto blink = std::make_unique<Blink>(left ? kFlowBlinkLeft : kFlowBlinkRight, static_cast<std::int32_t>(first),
                                             static_cast<std::int32_t>(last));
        blink->fseek = TakeStartLine(startLine_[kBlink][eye], data_.myCurrentLine);
        (left ? data_.myBlinksLeft : data_.myBlinksRight).push_back(std::move(blink));
    }

    // The first and last samples of an end line that needs words words; false, after its
    // note, when the line is too short or a time is off the grid.
    bool EndTimes(std::size_t words, std::uint32_t& first, std::uint32_t& last)
    {
        if (words_.size() < words) {
            ShortLine(lastSample_);
            return false;
        }
        first = SampleOf(words_[2]);
        if (first == kNoSample) return false;
        last = SampleOf(words_[3]);
        return last != kNoSample;
    }

    // --- Messages of the stimulation program ---

    // MSG: the BEGIN and END messages of displays, frames, sequences and phases; false when it
    // stopped the parse. Other messages hold nothing the reader keeps.
    bool Message()
    {
        if (words_.size() < 4) return true;
        const std::string_view what = words_[3];
        const bool begin = words_[2] == "BEGIN";
        if (!begin && words_[2] != "END") return true;
        if (what != "TRANSITION" && what != "SEQUENCE" && what != "PHASE" && !(begin && what == "FRAME")) return true;
        const std::uint32_t s = SampleOf(words_[1]);
        if (s == kNoSample) return true;
        if (begin) {
            if (what == "TRANSITION") return BeginTransition(s);
            if (what == "FRAME") {
                BeginFrame(s);
            } else if (what == "SEQUENCE") {
                if (const CSequence* sequence = BeginFlowEvent(s, 6, kInSequence, data_.mySequences, ParseSequence))
                    sequenceCounter_ = sequence->index;
            } else {
                BeginFlowEvent(s, 5, kInPhase, data_.myAcqPhases, ParseAcqPhase);
            }
        } else if (what == "TRANSITION") {
            EndTransition(s);
        } else if (what == "SEQUENCE") {
            EndSequence(s);
        } else {
            EndPhase(s);
        }
        return true;
    }

    // BEGIN TRANSITION: a display opens; its message must hold 18 words. False when it stopped the parse.
    bool BeginTransition(std::uint32_t s)
    {
        const std::size_t n = words_.size();
        if (n > 9 && words_[9] == "IMAGE") Check(kInDisplayable, false, s);
        data_.mySampleFlags[s] |= kSampleEventStart;
        lastFrameNumber_ = 0;
        if (n < 18) return Abort(Site::AscTransitionShort, TrackerTime(s));
        if (n > 18 && !MergeTextWords())
            return Abort(Site::AscTransitionUnmerged, TrackerTime(s));
        TokenCursor cursor(words_.data(), words_.size(), 4);
        auto display = ParseDisplayable(static_cast<std::int32_t>(s), cursor);
        display->fseek = data_.myCurrentLine;
        data_.myDisplayables.push_back(std::move(display));
        return true;
    }

    // Brings the words of a TEXT display's BEGIN TRANSITION message back to 18
    // by joining the words of its text with '_'; true when there are 18.
    bool MergeTextWords()
    {
        if (words_.size() > 10 && words_[9] == "TEXT") {
            std::size_t k = 10;
            while (k < words_.size() && words_[k] != "TEXT") ++k;
            if (k < words_.size() && k > 11) {
                // The words of the text lie in the line one after the other: the
                // joined word runs from the first to the end of the last, each run
                // of separators between them becoming one '_'.
                std::string joined(words_[10]);
                for (std::size_t j = 11; j < k; ++j) joined.append("_").append(words_[j]);
                mergedText_ = std::move(joined);
                words_[10] = mergedText_;
                words_.erase(words_.begin() + 11, words_.begin() + static_cast<std::ptrdiff_t>(k));
            }
        }
        return words_.size() == 18;
    }

    // BEGIN FRAME: a video frame of the open display, counted from the display's previous frame.
    void BeginFrame(std::uint32_t s)
    {
        if (!open_[kInDisplayable]) return;
        if (words_.size() < 5) {
            ShortLine(s);
            return;
        }
        const auto number = static_cast<std::uint16_t>(ParseNumberToken(words_[4]));
        data_.myFrameSteps[s] |= static_cast<std::uint16_t>(number - lastFrameNumber_);
        lastFrameNumber_ = number;
    }

    // BEGIN SEQUENCE and BEGIN PHASE: the event that parse makes of the words after the
    // message's kind opens at sample s; null when the line is too short for it.
    template <class T, class Parse>
    const T* BeginFlowEvent(std::uint32_t s, std::size_t words, OpenState state, EventList<T>& list, Parse parse)
    {
        if (words_.size() < words) {
            ShortLine(s);
            return nullptr;
        }
        Check(state, false, s);
        data_.mySampleFlags[s] |= kSampleEventStart;
        TokenCursor cursor(words_.data(), words_.size(), 4);
        auto event = parse(static_cast<std::int32_t>(s), cursor);
        event->fseek = data_.myCurrentLine;
        list.push_back(std::move(event));
        return list.back().get();
    }

    // END TRANSITION: the last display ends, and how.
    void EndTransition(std::uint32_t s)
    {
        if (data_.myDisplayables.empty()) {
            data_.LogNote("END TRANSITION without any display is ignored", s);
            return;
        }
        Check(kInDisplayable, true, s);
        TokenCursor cursor(words_.data(), words_.size(), 4);
        ParseTransitionResult(*data_.myDisplayables.back(), static_cast<std::int32_t>(s), cursor);
    }

    // END SEQUENCE: the last sequence ends; one that never began is made up from the
    // recording block, as an "unknown" sequence.
    void EndSequence(std::uint32_t s)
    {
        const bool open = open_[kInSequence];
        if (!open && data_.myRecords.empty()) {
            data_.LogNote("END SEQUENCE without a sequence or a recording block is ignored", s);
            return;
        }
        if (open && data_.mySequences.empty()) {
            data_.LogNote("END SEQUENCE without any sequence is ignored", s);
            return;
        }
        if (!Check(kInSequence, true, s)) {
            sequenceCounter_ = static_cast<std::uint16_t>(sequenceCounter_ + 1);
            auto unknown = std::make_unique<CSequence>(kFlowSequence, sequenceCounter_, "unknown");
            unknown->start = data_.myRecords.back()->start;
            unknown->fseek = data_.myRecords.back()->fseek;
            data_.mySequences.push_back(std::move(unknown));
        }
        data_.mySequences.back()->end = static_cast<std::int32_t>(s);
        auto& displays = data_.myDisplayables;
        if (!displays.empty() && displays.back()->start == displays.back()->end)
            displays.back()->end = static_cast<std::int32_t>(s);
    }

    // END PHASE: the last phase ends.
    void EndPhase(std::uint32_t s)
    {
        if (data_.myAcqPhases.empty()) {
            data_.LogNote("END PHASE without any phase is ignored", s);
            return;
        }
        Check(kInPhase, true, s);
        data_.myAcqPhases.back()->end = static_cast<std::int32_t>(s);
    }

    // --- Input values ---

    // INPUT: a new non-zero value of the input port is a trigger on its sample.
    void Input()
    {
        const auto value = static_cast<std::int16_t>(ParseNumberToken(words_.back()));
        if (value == lastInputValue_) return;
        lastInputValue_ = value;
        if (value == 0) return;
        const std::uint32_t i = SampleOf(words_[1]);
        if (i == kNoSample) return;
        data_.myTriggerValues[i] = static_cast<std::uint16_t>(value);
        auto trigger = std::make_unique<Trigger>(static_cast<std::uint16_t>(value), static_cast<std::int32_t>(i));
        trigger->fseek = data_.myCurrentLine;
        data_.myTriggers.push_back(std::move(trigger));
    }

    // --- Recording blocks ---

    // START ... SAMPLES EVENTS: a recording block opens, with the eyes its line names.
    void StartRecord()
    {
        const std::size_t n = words_.size();
        if (words_[n - 2] != "SAMPLES" || words_[n - 1] != "EVENTS") return;
        const std::uint32_t s = SampleOf(words_[1]);
        if (s == kNoSample) return;
        Check(kInRecord, false, s);
        const std::string_view line = data_.Line(data_.myCurrentLine);
        recordingEyes_ = 1;
        if (line.find("LEFT") != std::string_view::npos) recordingEyes_ = 3;
        if (line.find("RIGHT") != std::string_view::npos) recordingEyes_ += 4;
        auto record = std::make_unique<Record>(static_cast<std::int32_t>(s));
        record->fseek = data_.myCurrentLine;
        data_.myRecords.push_back(std::move(record));
    }

    // END ... SAMPLES EVENTS: the recording block closes; sample lines are skipped until the next.
    void EndRecord()
    {
        if (words_.size() < 4 || words_[2] != "SAMPLES" || words_[3] != "EVENTS") return;
        const std::uint32_t s = SampleOf(words_[1]);
        if (s == kNoSample) return;
        Check(kInRecord, true, s);
        recordingEyes_ = 0;
        if (!data_.myRecords.empty()) data_.myRecords.back()->end = static_cast<std::int32_t>(s);
    }

    // --- Shared steps ---

    // Notes that a state is open (or closed) where the line expects the other; false then.
    bool NoteState(std::string_view name, bool open, bool expected, std::uint32_t index)
    {
        if (open == expected) return true;
        const char* which = open ? "BEGIN" : "END";
        data_.LogNote(std::string(name) + " = " + (open ? "true" : "false") + ". It means a detection of an event " +
                          which + " after a previous event " + which,
                      index);
        return false;
    }

    // Notes a state that is not the expected one, at sample index; then the state switches.
    bool Check(OpenState state, bool expected, std::uint32_t index)
    {
        const bool answer = NoteState(kStateNames[state], open_[state], expected, index);
        open_[state] = !expected;
        return answer;
    }

    // Notes every state still open when the file ends ("End - inFixL" for InFixL).
    void CheckClosedAtEnd()
    {
        for (unsigned k = 0; k < kOpenStates; ++k)
            NoteState("End - i" + std::string(kStateNames[k] + 1), open_[k], false, 0);
    }

    // Notes a line too short for its kind, which is skipped.
    void ShortLine(std::uint32_t index)
    {
        data_.LogNote("Line " + std::to_string(data_.myCurrentLine + 1) + " is too short for its kind and is skipped",
                      index);
    }

    // The sample of a time word, or kNoSample after a note when it is not on the grid. A time
    // beyond 32 bits stops the parse instead: no note then, and Run returns at its next turn.
    std::uint32_t SampleOf(std::string_view word)
    {
        const std::uint32_t index = data_.TimeToSample(word);
        if (data_.Aborted()) return kNoSample;
        if (index >= data_.myNbSamples) {
            data_.LogNote("Line " + std::to_string(data_.myCurrentLine + 1) + " has the time " + std::string(word) +
                              " outside the recording and is skipped",
                          lastSample_);
            return kNoSample;
        }
        return index;
    }

    // The tracker time of sample s, for the reports.
    std::uint32_t TrackerTime(std::uint32_t s) const
    {
        return static_cast<std::uint32_t>(data_.myStartTime + std::uint64_t{s} * period_);
    }

    // Stops the parse of a corrupted file at tracker time; always false.
    bool Abort(Site site, std::uint32_t time)
    {
        return data_.AbortParse(site, time);
    }

    AscRawData& data_;
    const double width_;
    const double height_;
    const std::uint32_t period_;
    SampleWords sw_;                       // the first words of the current line, as numbers
    std::vector<std::string_view> words_;  // the words of the current line when it is no sample line
    std::string mergedText_;               // the joined text of the current TEXT display's message
    std::uint32_t recordingEyes_ = 0;      // sample flags of the open recording block; 0 outside one
    bool open_[kOpenStates] = {};
    std::uint32_t lastSample_ = 0;
    std::uint32_t nextPercentSample_ = 0;
    std::int16_t lastInputValue_ = 0;
    std::uint16_t lastFrameNumber_ = 0;
    std::uint16_t sequenceCounter_ = 1;
    // Line of the open start line of each eye's fixation, saccade and blink.
    std::uint32_t startLine_[kEyeEvents][2] = {{kNoLine, kNoLine}, {kNoLine, kNoLine}, {kNoLine, kNoLine}};
};

bool AscRawData::ParseBody()
{
    BodyParser parser(*this);
    return parser.Run();
}
