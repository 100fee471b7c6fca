// Body of an ASC file: one pass over the lines from the first body line,
// storing gaze samples on the grid and creating the tracker's and the
// stimulation program's events, with one handler per kind of line.
// Anomalies are noted in the log; a corrupted file stops the parse.
// The lines are split and their numbers read ahead, in blocks, by a second
// thread and by the pass; the pass alone keeps state, in file order.
#include "asc/AscBody.h"

#include "asc/AscEvents.h"
#include "asc/AscHeader.h"
#include "text/RunContext.h"

#include "text/Paths.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr std::uint32_t kNoLine = 0xFFFFFFFFu;
constexpr std::uint32_t kNoSample = AscParse::kNoSample;
constexpr std::uint32_t kNoPosition = AscParse::kNoPosition;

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

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of a decimal digit; 10 or more for any other character.
unsigned Digit(char c)
{
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - static_cast<unsigned>('0');
}

// One body line, read ahead of the pass that handles it: where it lies and, for a line led by
// a time, the numbers of its first words. Nine lines in ten are sample lines, and reading their
// numbers is most of the work of the body; it needs no state, so both cores do it ahead, while
// the pass handles the lines in order with the state they carry.
struct alignas(64) ScannedLine {            // one cache line: the pass reads what the other core wrote
    static constexpr std::size_t kMax = 7;  // the time and two eyes of three values
    std::uint32_t offset = 0;               // of its first byte in the file
    std::uint32_t length = 0;               // without its line feed
    std::uint32_t time = 0;                 // the time's whole milliseconds, when it is one within 32 bits
    std::uint8_t shape = 0;                 // the words read (up to kMax) and the bits below
    std::uint8_t numberText = 0;            // bit k: word k holds only digits, '.' and '-'
    std::uint8_t negative = 0;              // bit k: word k starts with '-'
    std::uint8_t dot = 0;                   // bit k: word k is "." (a missing value)
    double value[kMax - 1] = {};            // words 1 on as numbers, when the first is a time

    static constexpr std::uint8_t kWords = 0x07, kMore = 0x08, kTime = 0x10, kBeyond = 0x20;
    std::size_t Count() const { return shape & kWords; }
    bool More() const { return shape & kMore; }      // words follow the last one read
    bool Time() const { return shape & kTime; }      // the first word is a time
    bool Beyond() const { return shape & kBeyond; }  // ... beyond 32 bits
    double Value(std::size_t k) const { return value[k - 1]; }
    bool NumberText(std::size_t k) const { return (numberText >> k) & 1u; }
    bool Negative(std::size_t k) const { return (negative >> k) & 1u; }
    bool Dot(std::size_t k) const { return (dot >> k) & 1u; }
};

// Reads the first words of the line that starts at text (not at a line end) into line, whose
// offset is set, and answers where it ends: at its line end (the byte eol), or at end. A word that is a plain
// decimal of up to 15 digits (an optional '-', digits, an optional point and digits) is read in
// the same pass as it is split; any other word is read as ParseSampleValue reads it.
const char* ScanLine(const char* text, const char* end, char eol, double missing, ScannedLine& line)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    static constexpr std::uint64_t kTens[] = {1ull,
                                              10ull,
                                              100ull,
                                              1000ull,
                                              10000ull,
                                              100000ull,
                                              1000000ull,
                                              10000000ull,
                                              100000000ull,
                                              1000000000ull,
                                              10000000000ull,
                                              100000000000ull,
                                              1000000000000ull,
                                              10000000000000ull,
                                              100000000000000ull,
                                              1000000000000000ull};
    constexpr std::size_t kMax = ScannedLine::kMax;
    std::string_view word[kMax];
    double plainValue[kMax] = {};
    bool plain[kMax] = {};
    const char* p = text;
    std::size_t count = 0;
    bool more = false;
    bool plainTime = false;  // the first word is a time of up to 15 digits, read as it was split
    std::uint64_t time = 0;
    line.numberText = line.negative = line.dot = 0;
    while (true) {
        while (p < end && *p != eol && IsSeparator(*p)) ++p;
        if (p == end || *p == eol) break;
        if (count == kMax) {
            // The rest of the line is not read: only its end is looked for.
            // The rest of a sample line is a few status characters: a loop finds its end sooner
            // than a call would.
            more = true;
            while (p < end && *p != eol) ++p;
            break;
        }
        const char* const begin = p;
        const bool negative = *p == '-';
        p += negative;
        // Tight digit loops first: the tracker writes its values so.
        std::uint64_t mantissa = 0;
        const char* digitsBegin = p;
        for (unsigned digit; p < end && (digit = Digit(*p)) < 10; ++p) mantissa = mantissa * 10 + digit;
        int digits = static_cast<int>(p - digitsBegin);
        int fraction = 0;
        if (p < end && *p == '.') {
            digitsBegin = ++p;
            for (unsigned digit; p < end && (digit = Digit(*p)) < 10; ++p) mantissa = mantissa * 10 + digit;
            fraction = static_cast<int>(p - digitsBegin);
            digits += fraction;
        }
        bool number = true;
        const bool simple = p == end || IsSeparator(*p);
        // Any other word runs to its separator, number text while only digits, '.' and '-' come.
        for (; p < end && !IsSeparator(*p); ++p) number = number && (Digit(*p) < 10 || *p == '.' || *p == '-');
        const std::size_t k = count++;
        word[k] = std::string_view(begin, static_cast<std::size_t>(p - begin));
        line.numberText |= static_cast<std::uint8_t>(number << k);
        line.negative |= static_cast<std::uint8_t>(negative << k);
        line.dot |= static_cast<std::uint8_t>((word[k] == ".") << k);
        plain[k] = simple && digits > 0 && digits <= 15;
        // Up to 15 digits make an exact integer, and one division by an exact power of ten
        // rounds as a full conversion of the decimal would.
        if (plain[k]) plainValue[k] = (negative ? -1.0 : 1.0) * (static_cast<double>(mantissa) / kPowers[fraction]);
        // A time is digits with decimals or none, as ReadAscTime reads it; its whole milliseconds.
        if (k == 0 && plain[0] && !negative && digits > fraction) {
            plainTime = true;
            time = mantissa / kTens[fraction];
        }
    }
    line.length = static_cast<std::uint32_t>(p - text);
    const bool isTime = plainTime || (count > 0 && ReadAscTime(word[0], time));
    const bool beyond = time > std::numeric_limits<std::uint32_t>::max();
    line.shape = static_cast<std::uint8_t>(count | (more ? ScannedLine::kMore : 0) | (isTime ? ScannedLine::kTime : 0) |
                                           (beyond ? ScannedLine::kBeyond : 0));
    line.time = static_cast<std::uint32_t>(time);
    if (isTime)
        for (std::size_t k = 1; k < count; ++k)
            line.value[k - 1] = plain[k] ? plainValue[k] : ParseSampleValue(word[k], missing);
    return p;
}

// The lines of the body, scanned block by block ahead of the pass: by a helper thread, and by
// the pass itself whenever the block it needs next is not ready. A few blocks are held at a
// time, so that the memory does not grow with the file.
class BodyScan {
public:
    // The lines of bytes from offset start (the first byte of a line) to the end, each ended by eol.
    BodyScan(std::string_view bytes, std::size_t start, char eol, double missing)
        : bytes_(bytes), eol_(eol), missing_(missing)
    {
        for (std::size_t at = start; at < bytes.size();) {
            bounds_.push_back(at);
            const std::size_t cut = std::min(bytes.size(), at + kBlockBytes);
            const void* feed = cut < bytes.size() ? std::memchr(bytes.data() + cut, eol, bytes.size() - cut) : nullptr;
            at = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - bytes.data()) + 1 : bytes.size();
        }
        bounds_.push_back(bytes.size());
        // A body of one block is read faster than a thread starts.
        if (Blocks() < 2) return;
        try {
            helper_ = std::thread([this] { Help(); });
        } catch (const std::system_error&) {
            // Without a second thread the pass scans every block itself.
        }
    }

    ~BodyScan()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (helper_.joinable()) helper_.join();
    }

    BodyScan(const BodyScan&) = delete;
    BodyScan& operator=(const BodyScan&) = delete;

    // The lines of the next block, in file order; false after the last block.
    bool Next(const std::vector<ScannedLine>*& lines)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The block handed out before is done with: its slot takes a later block.
        if (next_ > 0) state_[(next_ - 1) % kSlots] = kFree;
        released_ = next_;
        changed_.notify_all();
        if (next_ == Blocks()) return false;
        const std::size_t block = next_;
        while (state_[block % kSlots] != kReady) {
            if (!ScanNext(lock)) changed_.wait(lock);
        }
        ++next_;
        lines = &slots_[block % kSlots];
        return true;
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    static constexpr std::size_t kSlots = 4;  // blocks held at once
    enum SlotState { kFree, kScanning, kReady };

    std::size_t Blocks() const { return bounds_.size() - 1; }

    // The helper thread: scans the next block whenever a slot is free, until the last.
    void Help()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_ && claimed_ < Blocks()) {
            if (!ScanNext(lock)) changed_.wait(lock);
        }
    }

    // Scans the next block not yet claimed, with the lock released meanwhile; false when none
    // may be claimed now (all claimed, or no slot free).
    bool ScanNext(std::unique_lock<std::mutex>& lock)
    {
        if (claimed_ == Blocks() || claimed_ >= released_ + kSlots) return false;
        const std::size_t block = claimed_++;
        std::vector<ScannedLine>& lines = slots_[block % kSlots];
        state_[block % kSlots] = kScanning;
        lock.unlock();
        Scan(bounds_[block], bounds_[block + 1], lines);
        lock.lock();
        state_[block % kSlots] = kReady;
        changed_.notify_all();
        return true;
    }

    // The lines from offset begin to end, empty lines left out as the line list leaves them.
    void Scan(std::size_t begin, std::size_t end, std::vector<ScannedLine>& lines) const
    {
        lines.clear();
        lines.reserve(kBlockBytes / 40);  // a sample line holds about 60 characters
        const char* p = bytes_.data() + begin;
        const char* const stop = bytes_.data() + end;
        for (; p < stop; ++p) {
            // An empty line, also one of a CRLF file (its carriage return then its line feed).
            if (*p == eol_ || (*p == '\r' && p + 1 < stop && p[1] == eol_)) continue;
            lines.emplace_back();
            lines.back().offset = static_cast<std::uint32_t>(p - bytes_.data());
            p = ScanLine(p, stop, eol_, missing_, lines.back());
        }
    }

    const std::string_view bytes_;
    const char eol_;
    const double missing_;
    std::vector<std::size_t> bounds_;  // block k runs from bounds_[k] to bounds_[k + 1]
    std::vector<ScannedLine> slots_[kSlots];
    SlotState state_[kSlots] = {};
    std::size_t claimed_ = 0;   // blocks claimed for scanning
    std::size_t next_ = 0;      // blocks handed to the pass
    std::size_t released_ = 0;  // blocks the pass is done with
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread helper_;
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

// One body pass: the state between lines, and one handler per kind of line.
class BodyParser {
public:
    explicit BodyParser(AscParse& data)
        : data_(data),
          width_(data.myHeader.screenWidth),
          height_(data.myHeader.screenHeight),
          period_(data.myHeader.samplePeriod)
    {
        words_.reserve(32);
    }

    // Reads the lines from the current one to the last; false when a corrupted file stopped it.
    bool Run()
    {
        data_.myStoredSamples = 0;
        if (data_.HasLine(data_.myCurrentLine)) {
            if (!HeaderMessages()) return false;
            // The pass indexes the lines from here on itself, as it reaches them.
            const std::size_t start = data_.myLineOffsets[data_.myCurrentLine];
            data_.myLineOffsets.resize(data_.myCurrentLine);
            data_.myWalker = TextScan::LineWalker(std::string_view());
            BodyScan scan(data_.myBytes, start, data_.myLineEnd, data_.myMissingValue);
            for (const std::vector<ScannedLine>* lines = nullptr; scan.Next(lines);) {
                for (const ScannedLine& line : *lines) {
                    data_.myLineOffsets.push_back(line.offset);
                    if (!Line(line)) return false;
                    ++data_.myCurrentLine;
                }
            }
        }
        if (data_.Aborted()) return false;
        CheckClosedAtEnd();
        NoteBlockRates();
        data_.FillSamples(data_.myNbSamples);
        data_.myContext.Progress(100);
        if (!SortEvents(data_, false)) return false;
        NoteGridOutsideBlocks();
        return true;
    }

private:
    // One line of the body, by its kind; false when it stopped the parse (or a line before did).
    bool Line(const ScannedLine& line)
    {
        if (data_.Aborted()) return false;
        // The last timed line of a file cut inside it was noted by the header pass.
        if (line.offset == data_.myCutLine) return true;
        line_ = &line;
        if (line.Count() + line.More() < 3) {
            // A message of a time and no text is still a message; other lines so short hold nothing.
            if (line.Count() != 2 || line.Time()) return true;
            SplitAscWords(Text(line), words_);
            return words_[0] != "MSG" || KeepMessage(data_.myCurrentLine);
        }
        if (line.Time()) {
            if (line.Beyond()) return data_.AbortAtLine(Site::AscSampleTimeBeyond32Bits, line.offset);
            // Most files sample every millisecond: no division per line for them.
            const std::uint32_t offset = line.time - data_.myStartTime;
            const std::uint32_t m = period_ == 1 ? offset : offset / period_;
            return m == kNoSample || recordingEyes_ == 0 || SampleLine(m);
        }
        SplitAscWords(Text(line), words_);
        return OtherLine();
    }

    // The text of a line of the body.
    std::string_view Text(const ScannedLine& line) const
    {
        return std::string_view(data_.myBytes.data() + line.offset, line.length);
    }

    // A line that is no sample line, by its first word; false when it stopped the parse.
    bool OtherLine()
    {
        const std::string_view kind = words_[0];
        const unsigned eye = words_[1] == "L" ? 0 : 1;
        if (kind == "MSG") return MessageLine();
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
        else if (kind == "SAMPLES")
            BlockRate();
        // Any other line (calibration, commands, buttons, ...) holds nothing the reader keeps.
        return true;
    }

    // --- Sample lines ---

    // A sample line, the line in line_, for sample m; false when it stopped the parse.
    bool SampleLine(std::uint32_t m)
    {
        const ScannedLine& line = *line_;
        const bool left = (recordingEyes_ & kSampleLeftEye) != 0;
        const bool right = (recordingEyes_ & kSampleRightEye) != 0;
        const std::size_t needed = left && right ? 7 : (left || right ? 4 : 1);
        if (line.Count() < needed) {
            ShortLine(m < data_.myNbSamples ? m : lastSample_);
            return true;
        }
        const std::uint32_t time = line.time;
        if (m < lastSample_) return Abort(Site::AscSampleBeforeLast, time);
        if (m >= data_.myNbSamples) return Abort(Site::AscSamplePastGrid, time);
        lastSample_ = m;
        data_.myCurrentSample = m;
        ShowProgress(m);
        data_.FillSamples(m + 1);
        data_.mySampleFlags[m] |= static_cast<std::uint8_t>(recordingEyes_);
        if (left && right) {
            if (!line.NumberText(1) || !line.NumberText(2)) return Abort(Site::AscSampleLeftOfTwoUnread, time);
            if (!line.NumberText(4) || !line.NumberText(5)) return Abort(Site::AscSampleRightOfTwoUnread, time);
            if (line.Negative(1) || line.Negative(2)) data_.LogNote("Negative value", m);
            if (line.Negative(4) || line.Negative(5)) data_.LogNote("Negative value", m);
            StoreEye(m, 1, true);
            StoreEye(m, 4, false);
        } else if (left || right) {
            if (!line.NumberText(1) || !line.NumberText(2))
                return Abort(left ? Site::AscSampleLeftUnread : Site::AscSampleRightUnread, time);
            if (line.Negative(1) || line.Negative(2)) data_.LogNote("Negative value", m);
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
            data_.myContext.Progress(percent);
            data_.myLastPercent = percent;
        }
    }

    // The x, y and pupil words of one eye from word first on, stored for sample m unless missing.
    void StoreEye(std::uint32_t m, std::size_t first, bool left)
    {
        const ScannedLine& line = *line_;
        if (line.Dot(first) || line.Dot(first + 1)) return;
        const double x = line.Value(first);
        const double y = line.Value(first + 1);
        const double p = line.Value(first + 2);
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
        const std::uint16_t code =
            fixation ? (left ? kFlowFixationLeft : kFlowFixationRight) : (left ? kFlowSaccadeLeft : kFlowSaccadeRight);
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

    // MSG: the BEGIN and END messages of displays, frames, sequences and phases, and every other
    // message, kept as it is; false when it stopped the parse.
    bool MessageLine()
    {
        if (words_.size() < 4) return KeepMessage(data_.myCurrentLine);
        const std::string_view what = words_[3];
        const bool begin = words_[2] == "BEGIN";
        if ((!begin && words_[2] != "END") ||
            (what != "TRANSITION" && what != "SEQUENCE" && what != "PHASE" && !(begin && what == "FRAME")))
            return KeepMessage(data_.myCurrentLine);
        // A frame outside a display makes no frame: it stays a message.
        if (begin && what == "FRAME" && !open_[kInDisplayable]) return KeepMessage(data_.myCurrentLine);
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

    // A message that no other family takes, the words of line index line in words_: kept at the
    // sample of the time it is written with, its text all that follows that time. A whole number
    // that leads a text of more words is also the message's offset, as the tracker writes before
    // the text of a message sent late ("MSG 1000 -12 SYNCTIME", sent at 1012); but a message may
    // as well begin with a number of its own ("MSG 1000 12 trials left"), so the number stays in
    // the text and the message at its time: the offset is told beside them, for the reader of the
    // MAT file to apply. A message off the grid is noted and skipped. False when its time stopped
    // the parse.
    bool KeepMessage(std::uint32_t line)
    {
        std::int32_t offset = 0;
        if (words_.size() > 3) {
            const DecimalRead read = ReadDecimal(words_[2], std::numeric_limits<std::int32_t>::max());
            if (read.digits && !read.overflow && read.end == words_[2].size())
                offset = static_cast<std::int32_t>(read.negative ? -static_cast<std::int64_t>(read.magnitude)
                                                                 : static_cast<std::int64_t>(read.magnitude));
        }
        std::uint32_t time = 0;
        const bool timed = data_.TimeOf(words_[1], time);
        if (data_.Aborted()) return false;
        const std::uint32_t index = (time - data_.myStartTime) / period_;
        if (!timed || time < data_.myStartTime || index >= data_.myNbSamples) {
            data_.LogNote("Line " + std::to_string(data_.FileLine(line)) + " has the time " +
                              (timed ? std::to_string(time) : std::string(words_[1])) +
                              " outside the recording and is skipped",
                          lastSample_);
            return true;
        }
        std::string_view text;
        if (words_.size() > 2) {
            const char* const begin = words_[2].data();
            text =
                std::string_view(begin, static_cast<std::size_t>(words_.back().data() + words_.back().size() - begin));
        }
        auto message = std::make_unique<Message>(static_cast<std::int32_t>(index), std::string(text));
        message->offset = offset;
        message->fseek = line;
        data_.myMessages.push_back(std::move(message));
        return true;
    }

    // The messages of the lines before the body, among the header's: kept as every message is.
    // They were written before the recording's start as a rule, and are then noted as off the grid.
    bool HeaderMessages()
    {
        for (std::uint32_t i = 0; i < data_.myCurrentLine; ++i) {
            const std::string_view text = data_.Line(i);
            if (text.data() - data_.myBytes.data() == static_cast<std::ptrdiff_t>(data_.myCutLine)) continue;
            SplitAscWords(text, words_);
            if (words_.size() >= 2 && words_[0] == "MSG" && !KeepMessage(i)) return false;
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
        if (n > 18 && !MergeTextWords()) return Abort(Site::AscTransitionUnmerged, TrackerTime(s));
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
        const std::string_view line = Text(*line_);
        blockStart_ = std::string(words_[1]);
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
        if (data_.myRecords.empty()) return;
        data_.myRecords.back()->end = static_cast<std::int32_t>(s);
        data_.myRecords.back()->ended = true;
    }

    // SAMPLES GAZE ... RATE r: the rate of the open block. A block slower than the grid, which
    // has the period of the fastest, holds one grid sample in so many; it is named at the end.
    void BlockRate()
    {
        const AscSamplesLine samples = ReadSamplesLine(words_);
        if (words_[1] != "GAZE" || samples.period == 0 || samples.period == period_ || data_.myRecords.empty()) return;
        slowBlocks_ += (slowBlocks_.empty() ? "" : ", ") + std::string("block ") +
                       std::to_string(data_.myRecords.size()) + " at " + std::string(samples.rate) + " Hz from " +
                       blockStart_;
    }

    // Names the blocks sampled more slowly than the grid.
    void NoteBlockRates()
    {
        if (slowBlocks_.empty()) return;
        data_.LogNote("Blocks sampled more slowly than the grid's " + std::to_string(1000 / period_) +
                          " Hz: " + slowBlocks_ +
                          "; each of their samples lies on the grid sample of its time, the grid samples between "
                          "them are missing",
                      kNoPosition);
    }

    // Notes the share of the grid outside every recording block when it is most of it: a long
    // pause between blocks, or a tracker left running, fills the grid with missing values.
    void NoteGridOutsideBlocks()
    {
        const std::uint64_t samples = data_.myNbSamples;
        std::uint64_t inside = 0;
        std::int64_t covered = -1;  // the last sample counted
        for (const auto& record : data_.myRecords) {
            const std::int64_t first = std::max<std::int64_t>(record->start, covered + 1);
            const std::int64_t last = std::min<std::int64_t>(record->end, static_cast<std::int64_t>(samples) - 1);
            if (last >= first) inside += static_cast<std::uint64_t>(last - first + 1);
            covered = std::max(covered, last);
        }
        const std::uint64_t outside = samples - inside;
        if (data_.myRecords.empty() || outside * 2 <= samples) return;
        data_.LogNote(std::to_string(outside * 100 / samples) + "% of the grid (" + std::to_string(outside) + " of " +
                          std::to_string(samples) +
                          " samples) lies outside the recording blocks, where the gaze is missing",
                      kNoPosition);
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

    // Notes every state still open when the file ends ("End - inFixL" for InFixL), at the last
    // sample stored; without a position when none was.
    void CheckClosedAtEnd()
    {
        const std::uint32_t at = data_.myStoredSamples > 0 ? lastSample_ : kNoPosition;
        for (unsigned k = 0; k < kOpenStates; ++k)
            NoteState("End - i" + std::string(kStateNames[k] + 1), open_[k], false, at);
    }

    // Notes a line too short for its kind, which is skipped.
    void ShortLine(std::uint32_t index)
    {
        data_.LogNote(
            "Line " + std::to_string(data_.FileLine(data_.myCurrentLine)) + " is too short for its kind and is skipped",
            index);
    }

    // The sample of a time word, or kNoSample after a note when it is not on the grid. A time
    // beyond 32 bits stops the parse instead: no note then, and Run returns at its next turn.
    std::uint32_t SampleOf(std::string_view word)
    {
        const std::uint32_t index = data_.TimeToSample(word);
        if (data_.Aborted()) return kNoSample;
        if (index >= data_.myNbSamples) {
            data_.LogNote("Line " + std::to_string(data_.FileLine(data_.myCurrentLine)) + " has the time " +
                              std::string(word) + " outside the recording and is skipped",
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
    bool Abort(Site site, std::uint32_t time) { return data_.AbortParse(site, time); }

    AscParse& data_;
    const double width_;
    const double height_;
    const std::uint32_t period_;
    const ScannedLine* line_ = nullptr;    // the current line, read ahead
    std::vector<std::string_view> words_;  // the words of the current line when it is no sample line
    std::string mergedText_;               // the joined text of the current TEXT display's message
    std::uint32_t recordingEyes_ = 0;      // sample flags of the open recording block; 0 outside one
    bool open_[kOpenStates] = {};
    std::uint32_t lastSample_ = 0;
    std::uint32_t nextPercentSample_ = 0;
    std::int16_t lastInputValue_ = 0;
    std::uint16_t lastFrameNumber_ = 0;
    std::uint16_t sequenceCounter_ = 1;
    std::string blockStart_;  // the time word of the open block's START line
    std::string slowBlocks_;  // the blocks slower than the grid, named for the note
    // Line of the open start line of each eye's fixation, saccade and blink.
    std::uint32_t startLine_[kEyeEvents][2] = {{kNoLine, kNoLine}, {kNoLine, kNoLine}, {kNoLine, kNoLine}};
};

}  // namespace

bool ParseAscBody(AscParse& parse)
{
    BodyParser parser(parse);
    return parser.Run();
}
