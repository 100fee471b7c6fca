// The state of one parse of an eye tracker's ASC file: its bytes and line list, the header
// values, the gaze samples on one sample grid, per-sample flags and the working lists of the
// gaze and stimulation events, with the steps every pass shares (lines, times, the log, the
// stop of a corrupted file, the grid). The passes work on it in turn: header (AscHeader.h),
// body (AscBody.h), events (AscEvents.h), and the parse dump (AscParseDump.h); the reader
// (AscReader.h) runs them and fills the recording model from the result.
#pragma once

#include "asc/AscLog.h"
#include "asc/Event.h"
#include "model/Recording.h"
#include "platform/Memory.h"
#include "platform/Platform.h"
#include "text/ReportSites.h"
#include "text/TextScan.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class RunContext;

// Flag bits of one sample, laid out as the table they are.
// clang-format off
enum AscSampleFlag : std::uint8_t {
    kSampleInRecord = 0x01, kSampleLeftEye = 0x02, kSampleRightEye = 0x04, kSampleEventStart = 0x08,
    kSampleFrame = 0x10, kSampleOffScreen = 0x20, kSampleOffDisplayable = 0x40,
};
// clang-format on

// Splits one line into its words (blank, tab, carriage return and line feed
// separate them); words views into line.
void SplitAscWords(std::string_view line, std::vector<std::string_view>& words);

// Reads a tracker time word: digits, with decimals where the rate is above
// 1000 Hz ("2154556.5"); whole receives its whole milliseconds, held at 2^32
// when larger. False when the word is no time.
bool ReadAscTime(std::string_view word, std::uint64_t& whole);

template <class T>
using EventList = std::vector<std::unique_ptr<T>>;

// One value per sample: hundreds of megabytes for a long recording, so taken
// from the platform's large-block memory and never zeroed before being filled.
using SampleValues = std::vector<double, UninitializedAllocator<double>>;

// The slots of the seven values a sample may carry. Until OrganizeData keeps those its channels
// need, they lie one after the other in myData, sample by sample, so the matrix is built where
// the values were read.
enum AscSlot : unsigned { kEyeLx, kEyeLy, kEyeLp, kEyeRx, kEyeRy, kEyeRp, kBlinkSlot, kSlots };

struct AscParse {
    // Longest recording accepted, in milliseconds of tracker time: one day.
    // A grid spanning more would be held in memory sample by sample.
    static constexpr std::uint32_t kDefaultMaxGridMsec = 24u * 3600u * 1000u;

    // A parse that tells context, and notes its anomalies in the log at logPath (none when empty).
    explicit AscParse(RunContext& context, std::string logPath = {});
    ~AscParse();
    AscParse(const AscParse&) = delete;
    AscParse& operator=(const AscParse&) = delete;

    double& Value(AscSlot slot, std::uint32_t i) { return myData[std::size_t{i} * kSlots + slot]; }
    double Value(AscSlot slot, std::uint32_t i) const { return myData[std::size_t{i} * kSlots + slot]; }

    // Notes message in the log at the tracker time of sample index; without a position for kNoPosition.
    void LogNote(std::string_view message, std::uint32_t index);
    static constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;
    // Stops the parse of a corrupted file: logs and tells the site's message with the file and
    // the tracker time of the fault, closes the log and marks the parse aborted; always false, for
    // the parse to return at once. The run then ends with -1 and no further message.
    bool AbortParse(Site site, std::uint32_t time);
    // As AbortParse, naming the line of the file that holds the byte at offset.
    bool AbortAtLine(Site site, std::size_t offset);
    // True once AbortParse or AbortAtLine stopped a parse.
    bool Aborted() const { return myAborted; }

    // Sample index of a time word; kNoSample when it is no time. A time beyond
    // 32 bits stops the parse as a corrupted file, naming its line (Aborted() then true).
    std::uint32_t TimeToSample(std::string_view word);
    static constexpr std::uint32_t kNoSample = 0xFFFFFFFFu;
    // The whole milliseconds of a time word of the file's bytes within 32 bits; false when the
    // word is no time, and when it is a time beyond, which stops the parse as a corrupted file
    // naming its line (Aborted() then true).
    bool TimeOf(std::string_view word, std::uint32_t& time);
    // The time of a header line's word (TimeOf), or the number at its start when it is no time.
    std::uint32_t TimeValue(std::string_view word);

    // True when the file has a line i in its line list. Lines are indexed as
    // the passes reach them, so the body pass reads each byte of the file once.
    bool HasLine(std::uint32_t i);
    // The text of line i of the line list (HasLine(i) true).
    std::string_view Line(std::uint32_t i);

    // The number of line i of the line list as an editor shows it, counted from 1 with the empty
    // lines (which the line list leaves out): the line every note names. Counted on from the line
    // asked before, so the notes of a pass in file order read the file once for their numbers.
    std::size_t FileLine(std::uint32_t i) { return myLineNumbers.At(myLineOffsets[i]); }

    // Loads the bytes of a file as the line list (for the stage tests); false when empty or without a line end.
    bool LoadLines(std::string bytes);
    // Maps (or reads) the file myFileName as the line list; false after a report.
    bool LoadFile();
    // Rounds the time range to the grid and sizes the per-sample lists; false after a report
    // (a grid of more than a day, a MAT file beyond its format's size limit, or memory refused).
    bool SizeGrid();
    // Gives the samples before end, from the first not yet given, their initial
    // values. Sample lines come in time order, so the body pass fills the grid
    // as it reads, each value written while it is in the cache.
    void FillSamples(std::uint32_t end);
    // Drops the file's bytes: the lines are not read again, their offsets are all that is kept.
    void ReleaseLines();
    void ClearEvents();

    RunContext& myContext;
    AscLog myLog;
    std::size_t myHeaderNotes = 0;  // the bytes of the log's notes made by the header pass
    std::string myFileName;
    EyeTrackerHeader myHeader;
    double myMissingValue = -2000.0;
    double myBlinkValue = -400.0;
    std::uint32_t myCurrentLine = 0;
    std::vector<std::uint32_t> myLineOffsets;
    ZeroedList<std::uint8_t> mySampleFlags;
    ZeroedList<std::uint16_t> myFrameSteps;
    ZeroedList<std::uint16_t> myTriggerValues;
    bool myHasLeftEye = false;
    bool myHasRightEye = false;
    bool myPupil = false;
    SampleValues myData;  // the gaze values (see AscSlot), then the data matrix
    EventList<CSequence> mySequences;
    EventList<Displayable> myDisplayables;
    EventList<Frame> myFrames;
    bool myVideoFrames = false;
    EventList<CTransition> myTransitions;
    EventList<FixationSaccade> myFixSaccLeft, myFixSaccRight;
    EventList<Blink> myBlinksLeft, myBlinksRight;
    EventList<AcqPhase> myAcqPhases;
    EventList<Record> myRecords;
    EventList<Trigger> myTriggers;
    EventList<Message> myMessages;    // every message line no other family takes, in file order
    std::vector<Event*> myAllEvents;  // refers to the events of the lists above
    std::vector<std::string> myChannelNames;
    std::uint32_t myStartTime = 0, myEndTime = 0;
    std::uint32_t myCurrentSample = 0;
    std::uint32_t myNbSamples = 0, myNbChannels = 0;
    std::uint32_t myMaxGridMsec = kDefaultMaxGridMsec;
    std::uint32_t myHeaderEyes = 1;        // the most eyes a SAMPLES line of the file names
    std::uint32_t myLastBlockEyes = 1;     // the eyes named by the file's last SAMPLES line
    std::uint32_t myCutLine = kNoCutLine;  // offset of the last line when the file was cut inside it
    static constexpr std::uint32_t kNoCutLine = 0xFFFFFFFFu;
    std::uint32_t myStoredSamples = 0;  // sample lines stored on the grid by the body pass

    // The bytes a MAT file may give one array; the sample matrix is the largest.
    static constexpr std::uint64_t kMatArrayLimit = 0x7FFFFFFFu;
    static constexpr std::uint64_t kMatArrayTags = 64;  // its tags, dimensions and name

    TextScan::LineWalker myWalker{std::string_view()};  // where the line list goes on
    char myLineEnd = '\n';                              // the byte that ends the file's lines (TextScan::LineEnd)
    TextScan::LineCounter myLineNumbers{std::string_view(), '\n'};  // the file's line numbers (FileLine)

    std::string_view myBytes;  // the file's bytes, read into myReadBytes
    std::vector<char, UninitializedAllocator<char>> myReadBytes;
    int myLastPercent = 0;
    bool myPeriodNoted = false;
    bool myAborted = false;
    std::uint32_t myFilledSamples = 0;

private:
    // What AbortParse and AbortAtLine share, where naming the place of the fault.
    bool Abort(Site site, const std::string& where);
    // Starts the line list of myBytes; false when the memory is refused.
    bool IndexLines();
};

// Called for every line and every sample of the body pass: defined here to be inlined there.
inline bool AscParse::HasLine(std::uint32_t i)
{
    // Empty lines take no place in the line list; every other line is known by its offset. A
    // line of a CRLF file that holds nothing before its end is as empty as one of an LF file.
    std::string_view line;
    while (myLineOffsets.size() <= i) {
        if (!myWalker.Next(line)) return false;
        if (!TextScan::LineText(line).empty())
            myLineOffsets.push_back(static_cast<std::uint32_t>(line.data() - myBytes.data()));
    }
    return true;
}

inline std::string_view AscParse::Line(std::uint32_t i)
{
    // A line ends where the next begins, less the line ends before it: only
    // line ends lie between two lines, since empty lines are not in the list.
    const std::size_t begin = myLineOffsets[i];
    std::size_t end = HasLine(i + 1) ? myLineOffsets[i + 1] : myBytes.size();
    while (end > begin && (myBytes[end - 1] == myLineEnd || myBytes[end - 1] == '\r')) --end;
    return std::string_view(myBytes.data() + begin, end - begin);
}

inline void AscParse::FillSamples(std::uint32_t end)
{
    // Gaze values missing until a sample line gives them; no blink.
    for (; myFilledSamples < end; ++myFilledSamples) {
        double* values = &Value(kEyeLx, myFilledSamples);
        for (unsigned slot = kEyeLx; slot < kBlinkSlot; ++slot) values[slot] = myMissingValue;
        values[kBlinkSlot] = 0.0;
    }
}
