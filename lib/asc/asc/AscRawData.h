// The eye tracker's ASC file read into one object: header values, gaze samples
// on one sample grid, per-sample flags and the gaze and stimulation events.
// The code is split by stage: set-up (AscRawData.cpp), header (AscHeader.cpp),
// body parser (AscBody.cpp), event sorting and organisation (AscEvents.cpp),
// parse dump (AscParseDump.cpp) and MAT file (AscMatFile.cpp).
#pragma once

#include "platform/Memory.h"
#include "platform/Platform.h"
#include "text/ReportSites.h"
#include "text/TextScan.h"
#include "asc/Event.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct RunSettings;
struct matvar_t;
struct MatVarDeleter;

struct AscHeader {
    std::uint16_t samplePeriod = 1;  // milliseconds
    std::string fileName;
    std::string softwareName;
    std::string softwareVersion;
    std::string subjectName;
    std::int16_t subjectSession = 0;
    std::uint16_t screenWidth = 0, screenHeight = 0;  // gaze units
    std::int16_t screenDimXmm = 0, screenDimYmm = 0, screenDistance = 0;
    std::int16_t frameRate = 0;
    std::uint16_t falseBlinkSamples = 0;
    std::string guidingEye;
};

// Flag bits of one sample.
enum AscSampleFlag : std::uint8_t {
    kSampleInRecord = 0x01, kSampleLeftEye = 0x02, kSampleRightEye = 0x04, kSampleEventStart = 0x08,
    kSampleFrame = 0x10, kSampleOffScreen = 0x20, kSampleOffDisplayable = 0x40,
};

// True when path is an ASC file (by its extension or its first line); fills
// the companion, trigger-name, source and MAT file names of settings, or
// invalidFile with the file found missing.
bool IsAscFile(RunSettings& settings, const std::string& path);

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

class AscRawData {
public:
    // Longest recording accepted, in milliseconds of tracker time: one day.
    // A grid spanning more would be held in memory sample by sample.
    static constexpr std::uint32_t kDefaultMaxGridMsec = 24u * 3600u * 1000u;

    AscRawData();
    ~AscRawData();
    AscRawData(const AscRawData&) = delete;
    AscRawData& operator=(const AscRawData&) = delete;

    bool Process(const RunSettings& settings);
    // Writes the MAT file and its ".event.txt" log (their names into settings); the reader is left as it
    // was, so a second call writes the same file.
    bool SaveMatFile(RunSettings& settings) const;
    // The struct "Messages" when there are messages (null when libmatio could not make it); false
    // after a report when their texts do not fit one array of a MAT file or the memory.
    bool MakeMessages(std::unique_ptr<matvar_t, MatVarDeleter>& messages) const;

    void ReadTriggerNames(const std::string& path);
    // Notes message in the log at the tracker time of sample index; without a position for kNoPosition.
    void LogNote(std::string_view message, std::uint32_t index);
    static constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;
    // Stops the parse of a corrupted file: logs and prints the site's message with the file and
    // the tracker time of the fault, closes the log and marks the parse aborted; always false, for
    // the parse to return at once. The run then ends with -1 and no further message.
    bool AbortParse(Site site, std::uint32_t time);
    // As AbortParse, naming the line of the file that holds the byte at offset.
    bool AbortAtLine(Site site, std::size_t offset);
    // True once AbortParse or AbortAtLine stopped a parse.
    bool Aborted() const { return myAborted; }

    // Stage operations, public for the tests of each stage.
    bool ParseHeader(std::int32_t falseBlinkMsec);
    bool ParseBody();
    bool SortEvents(bool readFromDump);
    bool ProcessFrames();
    void RemoveFalseBlinks();
    // The seven values a sample may carry. Until OrganizeData keeps those its
    // channels need, they lie one after the other in myData, sample by
    // sample, so the matrix is built where the values were read.
    enum Slot : unsigned { kEyeLx, kEyeLy, kEyeLp, kEyeRx, kEyeRy, kEyeRp, kBlinkSlot, kSlots };
    double& Value(Slot slot, std::uint32_t i) { return myData[std::size_t{i} * kSlots + slot]; }
    void Interpolate(Slot slot, std::uint32_t first, std::uint32_t last);
    static bool CompareStart(const Event* a, const Event* b);
    bool OrganizeData();
    bool WriteDump(const RunSettings& settings);
    // The first bytes of a parse dump: what it is made from (the source's size and modification
    // time, the options that shape it), from settings and the header pass.
    std::string DumpIdentity(const RunSettings& settings) const;
    bool ReadDump(const RunSettings& settings);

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

    // Loads the bytes of a file as the line list (for the stage tests); false when empty or without a line end.
    bool LoadLines(std::string bytes);
    // Rounds the time range to the grid and sizes the per-sample lists; false after a report
    // (a grid of more than a day, a MAT file beyond its format's size limit, or memory refused).
    bool SizeGrid();
    // Gives the samples before end, from the first not yet given, their initial
    // values. Sample lines come in time order, so the body pass fills the grid
    // as it reads, each value written while it is in the cache.
    void FillSamples(std::uint32_t end);

    std::string myFileName;
    AscHeader myHeader;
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
    SampleValues myData;  // the gaze values (see Slot), then the data matrix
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
    EventList<Message> myMessages;  // every message line no other family takes, in file order
    std::map<std::uint32_t, std::string> myTriggerNames;
    std::vector<Event*> myAllEvents;  // refers to the events of the lists above
    std::vector<std::string> myChannelNames;
    std::uint32_t myStartTime = 0, myEndTime = 0;
    std::uint32_t myCurrentSample = 0;
    std::uint32_t myNbSamples = 0, myNbChannels = 0;
    std::string myLogFileName;  // the log of this conversion (AscLogPath), made with its first note
    bool myUsefulInfo = false;
    bool myLogLost = false;  // a write or the rename of the log failed: it is not under its name
    bool myDebugDump = false;
    std::uint32_t myMaxGridMsec = kDefaultMaxGridMsec;
    std::uint32_t myHeaderEyes = 1;      // the most eyes a SAMPLES line of the file names
    std::uint32_t myLastBlockEyes = 1;   // the eyes named by the file's last SAMPLES line
    std::uint32_t myCutLine = kNoCutLine;  // offset of the last timed line when the file was cut inside it
    static constexpr std::uint32_t kNoCutLine = 0xFFFFFFFFu;
    std::uint32_t myStoredSamples = 0;   // sample lines stored on the grid by the body pass

    // Writes the notes held back so far to the log file.
    void FlushLog();
    // Writes the last notes and puts the log in place under its name; the notes of a later
    // parse by this object are not logged.
    void CloseLog();
    // "Useful information in " and the log's name, or, when the log could not be written, the
    // words that say so before its name.
    std::string UsefulInformation() const;
    // Drops the log unwritten, for a run refused before it wrote anything.
    void DiscardLog();

    // The bytes a MAT file may give one array; the sample matrix is the largest.
    static constexpr std::uint64_t kMatArrayLimit = 0x7FFFFFFFu;
    static constexpr std::uint64_t kMatArrayTags = 64;  // its tags, dimensions and name

private:
    class BodyParser;  // the body pass (AscBody.cpp)

    // What a SAMPLES line says of its block: the eyes it names and the sampling period, in whole
    // milliseconds, of its rate (0 without a rate; 1 for a rate above 1000 Hz).
    struct SamplesLine {
        std::uint32_t eyes = 1;
        std::uint16_t period = 0;
        std::string_view rate;          // the rate as written
        bool belowMillisecond = false;  // the rate is above 1000 Hz
    };
    static SamplesLine ReadSamplesLine(const std::vector<std::string_view>& words);
    // The grid's period, the shortest of every block's SAMPLES line, and the eyes they name.
    void ReadBlockRates(std::int32_t falseBlinkMsec);
    // The end time, from the last line that gives one; false when no line does or when its
    // time stopped the parse. A last timed line that a file cut short has cut gives none.
    bool ReadEndTime();
    // Marks the line at offset as the cut last timed line, which the body skips, and notes why.
    void NoteCutLine(std::size_t offset, const std::string& why);
    // What AbortParse and AbortAtLine share, where naming the place of the fault.
    bool Abort(Site site, const std::string& where);
    void ReleaseLines();
    void ClearEvents();

    // Starts the line list of myBytes; false when the memory is refused.
    bool IndexLines();

    TextScan::LineWalker myWalker{std::string_view()};  // where the line list goes on
    char myLineEnd = '\n';                               // the byte that ends the file's lines (TextScan::LineEnd)

    std::string_view myBytes;  // the file's bytes, read into myReadBytes
    std::vector<char, UninitializedAllocator<char>> myReadBytes;
    std::unique_ptr<Platform::OutputFile> myLog;
    std::string myLogBuffer;
    int myLastPercent = 0;
    bool myPeriodNoted = false;
    bool myAborted = false;
    std::uint32_t myFilledSamples = 0;
};

// Called for every line and every sample of the body pass: defined here to be inlined there.
inline bool AscRawData::HasLine(std::uint32_t i)
{
    // Empty lines take no place in the line list; every other line is known by its offset.
    std::string_view line;
    while (myLineOffsets.size() <= i) {
        if (!myWalker.Next(line)) return false;
        if (!line.empty()) myLineOffsets.push_back(static_cast<std::uint32_t>(line.data() - myBytes.data()));
    }
    return true;
}

inline std::string_view AscRawData::Line(std::uint32_t i)
{
    // A line ends where the next begins, less the line ends before it: only
    // line ends lie between two lines, since empty lines are not in the list.
    const std::size_t begin = myLineOffsets[i];
    std::size_t end = HasLine(i + 1) ? myLineOffsets[i + 1] : myBytes.size();
    while (end > begin && myBytes[end - 1] == myLineEnd) --end;
    return std::string_view(myBytes.data() + begin, end - begin);
}

inline void AscRawData::FillSamples(std::uint32_t end)
{
    // Gaze values missing until a sample line gives them; no blink.
    for (; myFilledSamples < end; ++myFilledSamples) {
        double* values = &Value(kEyeLx, myFilledSamples);
        for (unsigned slot = kEyeLx; slot < kBlinkSlot; ++slot) values[slot] = myMissingValue;
        values[kBlinkSlot] = 0.0;
    }
}
