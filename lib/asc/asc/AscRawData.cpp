// Set-up of the ASC reader: recognising an ASC file, the reading pipeline,
// the line list, the sample grid, the trigger names and the reader's log.
#include "text/DerivedNames.h"
#include "asc/AscRawData.h"

#include "text/File.h"
#include "text/Paths.h"
#include "platform/Platform.h"
#include "text/RunSettings.h"
#include "text/TextScan.h"
#include "text/Types.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The log is written in pieces of this size: a file full of anomalies must
// not cost one system call per note.
constexpr std::size_t kLogChunk = 1u << 16;

bool FirstLineSaysConverted(const std::string& path)
{
    const int handle = Platform::OpenRead(path);
    if (handle == -1) return false;
    char buffer[1024];
    const std::uint64_t got = Platform::ReadAll(handle, buffer, sizeof buffer - 1);
    Platform::Close(handle);
    std::string_view first;
    TextScan::LineWalker(std::string_view(buffer, static_cast<std::size_t>(got))).Next(first);
    return first.find("** CONVERTED FROM") != std::string_view::npos;
}

// True when path is a file that opens for reading: a folder, or a file without read
// permission, is as unusable as a missing one.
bool Readable(const std::string& path)
{
    if (!Platform::Status(path) || Platform::IsDirectory(path)) return false;
    const int handle = Platform::OpenRead(path);
    Platform::Close(handle);
    return handle != -1;
}

}  // namespace

bool IsAscFile(RunSettings& settings, const std::string& path)
{
    if (!Platform::Status(path) || Platform::IsDirectory(path)) {
        settings.invalidFile = path;
        return false;
    }
    std::vector<std::string> parts;
    SplitPathToList(path, parts);
    std::string extension = parts.size() > 2 ? parts[2] : std::string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != "asc" && !FirstLineSaysConverted(path)) {
        settings.invalidFile = path;
        return false;
    }
    if (!settings.companionFile.empty()) {
        if (!Platform::Status(settings.companionFile)) {
            settings.invalidFile = settings.companionFile;
            return false;
        }
    } else if (Platform::Status(CompanionPath(path))) {
        settings.companionFile = CompanionPath(path);
    }
    if (!settings.triggerNamesFile.empty()) {
        if (!Readable(settings.triggerNamesFile)) {
            settings.invalidFile = settings.triggerNamesFile;
            return false;
        }
    } else if (Platform::Status(TriggerNamesPath(path))) {
        // Found beside the source, it is read as one given with -t would be: one that cannot be
        // read refuses the conversion rather than leaving every code unnamed.
        settings.triggerNamesFile = TriggerNamesPath(path);
        if (!Readable(settings.triggerNamesFile)) {
            settings.invalidFile = settings.triggerNamesFile;
            return false;
        }
    }
    settings.ascMatFile = MatPath(settings.companionFile.empty() ? path : settings.companionFile);
    settings.ascSourceFile = path;
    return true;
}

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

AscRawData::AscRawData() = default;

AscRawData::~AscRawData()
{
    ReleaseLines();
    CloseLog();
    ClearEvents();
}

void AscRawData::ClearEvents()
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

void AscRawData::FlushLog()
{
    if (myLogBuffer.empty()) return;
    // The log is made with its first note, so that a conversion without notes leaves no log. It is
    // written under its temporary name and takes its own once the parse is done, so that the log
    // under that name is always a whole one.
    if (!myLog && !myLogFileName.empty() && !myLogLost)
        myLog = std::make_unique<Platform::OutputFile>(myLogFileName, true);
    if (!(myLog && myLog->IsOpen() && myLog->Write(myLogBuffer.data(), myLogBuffer.size())))
        myLogLost = true;
    myLogBuffer.clear();
}

void AscRawData::CloseLog()
{
    FlushLog();
    if (myLog && !(myLog->IsOpen() && myLog->Commit())) myLogLost = true;
    myLog.reset();
}

std::string AscRawData::UsefulInformation() const
{
    return (myLogLost ? "Useful information could not be written to " : "Useful information in ") + myLogFileName;
}

void AscRawData::DiscardLog()
{
    myLogBuffer.clear();
    myLog.reset();
}

void AscRawData::LogNote(std::string_view message, std::uint32_t index)
{
    myLogBuffer.append(message);
    if (index != kNoPosition) {
        myLogBuffer.append(" ( at position ");
        myLogBuffer.append(std::to_string(std::uint64_t{myStartTime} + std::uint64_t{index} * myHeader.samplePeriod));
        myLogBuffer.append(" )");
    }
    myLogBuffer.append("\n");
    myUsefulInfo = true;
    if (myLogBuffer.size() >= kLogChunk) FlushLog();
}

bool AscRawData::AbortParse(Site site, std::uint32_t time)
{
    return Abort(site, myFileName + " at position " + std::to_string(time));
}

bool AscRawData::AbortAtLine(Site site, std::size_t offset)
{
    return Abort(site, myFileName + " at line " + std::to_string(TextScan::LineNumberAt(myBytes, offset)));
}

bool AscRawData::Abort(Site site, const std::string& where)
{
    const ReportSite& entry = ReportSiteOf(site);
    myLogBuffer.append(entry.location);
    myLogBuffer.append("::" + std::to_string(entry.line) + " ");
    myLogBuffer.append(entry.message);
    myLogBuffer.append(where + "\n");
    CloseLog();
    std::string text(entry.message);
    text.append(where + "\nWARNING > " + UsefulInformation() + "\n");
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    myAborted = true;
    return false;
}

void AscRawData::ReadTriggerNames(const std::string& path)
{
    for (std::uint32_t code = 1; code <= 255; ++code) {
        char name[16];
        std::snprintf(name, sizeof name, "trigger%03u", static_cast<unsigned>(code));
        myTriggerNames[code] = name;
    }
    if (path.empty() || !Platform::Status(path)) return;
    std::string text;
    if (Lumeva::Load(path, text) != Lumeva::LoadResult::Done) {
        Report(Site::AscTriggerNamesUnread, path);
        return;
    }
    // Pairs of a code and a name, any number per line, up to the first pair that does not read.
    TextScan::Cursor cursor(text);
    std::uint32_t code = 0;
    std::string_view word;
    while (cursor.Unsigned(std::numeric_limits<std::uint32_t>::max(), code) && cursor.Word(word))
        myTriggerNames[code] = std::string(word);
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

bool AscRawData::TimeOf(std::string_view word, std::uint32_t& time)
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

std::uint32_t AscRawData::TimeToSample(std::string_view word)
{
    std::uint32_t time = 0;
    if (!TimeOf(word, time)) return kNoSample;
    return (time - myStartTime) / myHeader.samplePeriod;
}

bool AscRawData::IndexLines()
{
    myWalker = TextScan::LineWalker(myBytes);
    myLineEnd = TextScan::LineEnd(myBytes);
    return TryAllocate([&] {
        myLineOffsets.clear();
        myLineOffsets.reserve(myBytes.size() / 48 + 16);  // a sample line holds about 60 characters
    });
}

bool AscRawData::LoadLines(std::string bytes)
{
    if (bytes.empty() || bytes.find(TextScan::LineEnd(bytes)) == std::string::npos) return false;
    ReleaseLines();
    myReadBytes.assign(bytes.begin(), bytes.end());
    myBytes = std::string_view(myReadBytes.data(), myReadBytes.size());
    return IndexLines();
}

void AscRawData::ReleaseLines()
{
    myWalker = TextScan::LineWalker(std::string_view());
    myBytes = std::string_view();
    decltype(myReadBytes)().swap(myReadBytes);
}

bool AscRawData::SizeGrid()
{
    const std::uint32_t period = myHeader.samplePeriod;
    const std::uint32_t first = myStartTime;
    const std::uint32_t last = myEndTime;
    myStartTime = period * (first / period);
    const std::uint64_t end = std::uint64_t{period} * (last / period + 1);
    myEndTime = static_cast<std::uint32_t>(end);
    const std::string from = std::to_string(first);
    const std::string to = std::to_string(last);
    if (end <= myStartTime) return Report(Site::AscTimeRangeRefused, {from, to}, myFileName);
    const std::uint64_t samples = (end - myStartTime) / period;
    // The sample matrix is written as one array, of every sample of the grid: a file whose grid
    // the MAT file cannot hold is refused before its body is read.
    const std::uint64_t channels = myHeaderEyes * (myPupil ? 3u : 2u) + 1u;
    const std::uint64_t need = samples * channels * sizeof(double) + kMatArrayTags;
    if (need > kMatArrayLimit)
        return Report(Site::AscTooLargeForMat,
                      {std::to_string(samples), std::to_string(channels), std::to_string(need),
                       std::to_string(kMatArrayLimit)},
                      myFileName);
    // A long pause between two blocks, or a tracker left running, spans a long grid that is
    // mostly empty; what bounds it is the day a recording may span, the MAT file's array (above)
    // and the memory, asked for here before the body is read.
    if (end - myStartTime > myMaxGridMsec) return Report(Site::AscTimeRangeRefused, {from, to}, myFileName);
    myNbSamples = static_cast<std::uint32_t>(samples);
    const bool sized = TryAllocate([&] {
        // Fresh lists: all zero, and no page written before it is used.
        decltype(mySampleFlags)(myNbSamples).swap(mySampleFlags);
        decltype(myFrameSteps)(myNbSamples).swap(myFrameSteps);
        decltype(myTriggerValues)(myNbSamples).swap(myTriggerValues);
        myData.resize(std::size_t{myNbSamples} * kSlots);
    });
    myFilledSamples = 0;
    if (!sized) return Report(Site::AscSamplesMemory, myFileName);
    return true;
}

bool AscRawData::Process(const RunSettings& settings)
{
    myPupil = settings.pupilSize;
    myVideoFrames = settings.videoFrames;
    myFileName = settings.ascSourceFile;
    myDebugDump = settings.debugDump;
    myAborted = false;
    // The log of this conversion alone, beside its MAT file and named after it.
    if (!settings.ascMatFile.empty()) myLogFileName = AscLogPath(settings.ascMatFile);
    if (!Platform::Status(myFileName) || Platform::IsDirectory(myFileName))
        return Report(Site::AscFileMissing, myFileName);
    myMissingValue = -2000.0;

    // The file is read whole, not mapped: a file cut short by another process, or a disk that
    // fails, while it is read is then a short read, reported here, and never a fault in the
    // middle of the parse.
    ReleaseLines();
    const Lumeva::LoadResult loaded = Lumeva::Load(myFileName, myReadBytes);
    if (loaded != Lumeva::LoadResult::Done) {
        Lumeva::ReportReadVector(loaded, myFileName);
        return Report(Site::AscFileUnread, myFileName);
    }
    myBytes = std::string_view(myReadBytes.data(), myReadBytes.size());
    if (myBytes.empty()) return Report(Site::AscFileEmpty, myFileName);
    // Lines end at line feeds, or, in the exports of old Macintosh programs, at carriage returns.
    if (myBytes.find(TextScan::LineEnd(myBytes)) == std::string_view::npos)
        return Report(Site::AscFileInvalid, myFileName);
    // Line offsets are 32-bit, as the MAT file stores them.
    if (myBytes.size() > std::numeric_limits<std::uint32_t>::max() || !IndexLines()) {
        Lumeva::ReportReadVector(Lumeva::LoadResult::TooLarge, myFileName);
        return Report(Site::AscFileUnread, myFileName);
    }

    if (!ParseHeader(settings.falseBlinkMsec)) {
        // A corrupted time was already told on the console.
        if (myAborted) return false;
        return Report(Site::AscHeaderFailed);
    }
    ReadTriggerNames(settings.triggerNamesFile);
    if (ReadDump(settings)) {
        ReleaseLines();
        return true;
    }
    if (!SizeGrid()) return false;
    const bool parsed = ParseBody();
    // The lines are not read again: their offsets are all the MAT file keeps.
    ReleaseLines();
    if (myAborted) return false;
    if (!parsed) return Report(Site::AscBodyFailed);
    // A file none of whose sample lines lies on its grid would give a MAT file without gaze.
    if (myStoredSamples == 0)
        return Report(Site::AscNoSampleInBlocks, myFileName);
    if (!OrganizeData()) return Report(Site::AscOrganizeFailed);
    // The warning names a log that is in place and whole.
    CloseLog();
    if (myUsefulInfo && myLogLost)
        Report(Site::AscUsefulInformationLost, myLogFileName);
    else if (myUsefulInfo)
        Report(Site::AscUsefulInformation, myLogFileName);
    WriteDump(settings);
    return true;
}
