// What every pass of a parse shares: the file's bytes and line list, the times, the log notes,
// the stop of a corrupted file and the sample grid.
#include "asc/AscParse.h"

#include "platform/Platform.h"
#include "text/File.h"
#include "text/Paths.h"
#include "text/RunContext.h"
#include "text/TextScan.h"
#include "text/Types.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The characters that separate words: blank, tab, carriage return and line feed.
struct SeparatorTable {
    constexpr SeparatorTable()
    {
        for (unsigned char c : {' ', '\t', '\r', '\n'}) is[c] = true;
    }
    bool is[256] = {};
};
constexpr SeparatorTable kSeparators;

}  // namespace

void SplitAscWords(std::string_view line, std::vector<std::string_view>& words)
{
    words.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const auto* const end = p + line.size();
    while (p < end) {
        while (p < end && kSeparators.is[*p]) ++p;
        const auto* begin = p;
        while (p < end && !kSeparators.is[*p]) ++p;
        if (p > begin) words.emplace_back(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(p - begin));
    }
}

AscParse::AscParse(RunContext& context, std::string logPath) : myContext(context), myLog(std::move(logPath)) {}

AscParse::~AscParse()
{
    ReleaseLines();
    myLog.Close();
    ClearEvents();
}

void AscParse::ClearEvents()
{
    myAllEvents.clear();
    mySequences.clear();
    myDisplayables.clear();
    myFrames.clear();
    myTransitions.clear();
    myFixSaccLeft.clear();
    myFixSaccRight.clear();
    myBlinksLeft.clear();
    myBlinksRight.clear();
    myAcqPhases.clear();
    myRecords.clear();
    myTriggers.clear();
    myMessages.clear();
}

void AscParse::LogNote(std::string_view message, std::uint32_t index)
{
    myLog.Append(message);
    if (index != kNoPosition) {
        myLog.Append(" ( at position ");
        myLog.Append(std::to_string(std::uint64_t{myStartTime} + std::uint64_t{index} * myHeader.samplePeriod));
        myLog.Append(" )");
    }
    myLog.EndNote();
}

bool AscParse::AbortParse(Site site, std::uint32_t time)
{
    return Abort(site, myFileName + " at position " + std::to_string(time));
}

bool AscParse::AbortAtLine(Site site, std::size_t offset)
{
    return Abort(site, myFileName + " at line " + std::to_string(TextScan::LineNumberAt(myBytes, offset)));
}

bool AscParse::Abort(Site site, const std::string& where)
{
    const ReportSite& entry = ReportSiteOf(site);
    // The stop is the log's last line, told on the console too below.
    myLog.Append(entry.location);
    myLog.Append("::" + std::to_string(entry.line) + " ");
    myLog.Append(entry.message);
    myLog.Append(where + "\n");
    myLog.Close();
    std::string text(entry.message);
    text.append(where + "\nWARNING > " + myLog.UsefulInformation() + "\n");
    myContext.Text(text);
    myAborted = true;
    return false;
}

bool ReadAscTime(std::string_view word, std::uint64_t& whole)
{
    constexpr std::uint64_t kBeyond = std::uint64_t{1} << 32;
    const std::size_t point = word.find('.');
    const std::string_view digits = word.substr(0, point);
    if (digits.empty() || !IsDigits(digits)) return false;
    if (point != std::string_view::npos && !IsDigits(word.substr(point + 1))) return false;
    whole = 0;
    for (char c : digits) whole = std::min(whole * 10u + static_cast<std::uint64_t>(c - '0'), kBeyond);
    return true;
}

bool AscParse::TimeOf(std::string_view word, std::uint32_t& time)
{
    std::uint64_t whole = 0;
    if (!ReadAscTime(word, whole)) return false;
    // The tracker's clock has 32 bits: a larger time is no time of this recording, and would
    // wrap onto one.
    if (whole > std::numeric_limits<std::uint32_t>::max())
        return AbortAtLine(Site::AscTimeBeyond32Bits, static_cast<std::size_t>(word.data() - myBytes.data()));
    time = static_cast<std::uint32_t>(whole);
    return true;
}

std::uint32_t AscParse::TimeValue(std::string_view word)
{
    std::uint32_t time = 0;
    return TimeOf(word, time) ? time : static_cast<std::uint32_t>(DecimalValue(word));
}

std::uint32_t AscParse::TimeToSample(std::string_view word)
{
    std::uint32_t time = 0;
    if (!TimeOf(word, time)) return kNoSample;
    return (time - myStartTime) / myHeader.samplePeriod;
}

bool AscParse::IndexLines()
{
    myWalker = TextScan::LineWalker(myBytes);
    myLineEnd = TextScan::LineEnd(myBytes);
    myLineNumbers = TextScan::LineCounter(myBytes, myLineEnd);
    return TryAllocate([&] {
        myLineOffsets.clear();
        myLineOffsets.reserve(myBytes.size() / 48 + 16);  // a sample line holds about 60 characters
    });
}

bool AscParse::LoadLines(std::string bytes)
{
    if (bytes.empty() || bytes.find(TextScan::LineEnd(bytes)) == std::string::npos) return false;
    ReleaseLines();
    myReadBytes.assign(bytes.begin(), bytes.end());
    myBytes = std::string_view(myReadBytes.data(), myReadBytes.size());
    return IndexLines();
}

void AscParse::ReleaseLines()
{
    myWalker = TextScan::LineWalker(std::string_view());
    myLineNumbers = TextScan::LineCounter(std::string_view(), '\n');
    myBytes = std::string_view();
    decltype(myReadBytes)().swap(myReadBytes);
}

bool AscParse::SizeGrid()
{
    const std::uint32_t period = myHeader.samplePeriod;
    const std::uint32_t first = myStartTime;
    const std::uint32_t last = myEndTime;
    myStartTime = period * (first / period);
    const std::uint64_t end = std::uint64_t{period} * (last / period + 1);
    myEndTime = static_cast<std::uint32_t>(end);
    const std::string from = std::to_string(first);
    const std::string to = std::to_string(last);
    if (end <= myStartTime) return myContext.Report(Site::AscTimeRangeRefused, {from, to}, myFileName);
    const std::uint64_t samples = (end - myStartTime) / period;
    // The sample matrix is written as one array, of every sample of the grid: a file whose grid
    // the MAT file cannot hold is refused before its body is read.
    const std::uint64_t channels = myHeaderEyes * (myPupil ? 3u : 2u) + 1u;
    const std::uint64_t need = samples * channels * sizeof(double) + kMatArrayTags;
    if (need > kMatArrayLimit)
        return myContext.Report(
            Site::AscTooLargeForMat,
            {std::to_string(samples), std::to_string(channels), std::to_string(need), std::to_string(kMatArrayLimit)},
            myFileName);
    // A long pause between two blocks, or a tracker left running, spans a long grid that is
    // mostly empty; what bounds it is the day a recording may span, the MAT file's array (above)
    // and the memory, asked for here before the body is read.
    if (end - myStartTime > myMaxGridMsec) return myContext.Report(Site::AscTimeRangeRefused, {from, to}, myFileName);
    myNbSamples = static_cast<std::uint32_t>(samples);
    const bool sized = TryAllocate([&] {
        // Fresh lists: all zero, and no page written before it is used.
        decltype(mySampleFlags)(myNbSamples).swap(mySampleFlags);
        decltype(myFrameSteps)(myNbSamples).swap(myFrameSteps);
        decltype(myTriggerValues)(myNbSamples).swap(myTriggerValues);
        myData.resize(std::size_t{myNbSamples} * kSlots);
    });
    myFilledSamples = 0;
    if (!sized) return myContext.Report(Site::AscSamplesMemory, myFileName);
    return true;
}

bool AscParse::LoadFile()
{
    if (!Platform::Status(myFileName) || Platform::IsDirectory(myFileName))
        return myContext.Report(Site::AscFileMissing, myFileName);
    myMissingValue = -2000.0;

    // The file is read whole, not mapped: a file cut short by another process, or a disk that
    // fails, while it is read is then a short read, reported here, and never a fault in the
    // middle of the parse.
    ReleaseLines();
    // Line offsets are 32-bit, as the MAT file stores them: a larger file is refused by its size,
    // before its bytes are asked for.
    std::uint64_t size = 0;
    if (Lumeva::LoadSize(myFileName, size) == Lumeva::LoadResult::Done &&
        size > std::numeric_limits<std::uint32_t>::max()) {
        Lumeva::ReportReadVector(myContext, Lumeva::LoadResult::TooLarge, myFileName);
        return myContext.Report(Site::AscFileUnread, myFileName);
    }
    const Lumeva::LoadResult loaded = Lumeva::Load(myFileName, myReadBytes);
    if (loaded != Lumeva::LoadResult::Done) {
        Lumeva::ReportReadVector(myContext, loaded, myFileName);
        return myContext.Report(Site::AscFileUnread, myFileName);
    }
    myBytes = std::string_view(myReadBytes.data(), myReadBytes.size());
    if (myBytes.empty()) return myContext.Report(Site::AscFileEmpty, myFileName);
    if (TextScan::RefuseWideText(myContext, myBytes, myFileName))
        return myContext.Report(Site::AscFileUnread, myFileName);
    // Lines end at line feeds, or, in the exports of old Macintosh programs, at carriage returns.
    if (myBytes.find(TextScan::LineEnd(myBytes)) == std::string_view::npos)
        return myContext.Report(Site::AscFileInvalid, myFileName);
    // A file that grew past 32 bits since its size was read, or a line list the memory refuses.
    if (myBytes.size() > std::numeric_limits<std::uint32_t>::max() || !IndexLines()) {
        Lumeva::ReportReadVector(myContext, Lumeva::LoadResult::TooLarge, myFileName);
        return myContext.Report(Site::AscFileUnread, myFileName);
    }
    return true;
}
