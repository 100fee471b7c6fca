#include "insertion/EnvironmentList.h"

#include <cctype>
#include <initializer_list>
#include <map>
#include <string_view>

#include "brainvision/BrainampVhdr.h"
#include "platform/Platform.h"
#include "text/DerivedNames.h"
#include "text/File.h"
#include "text/Paths.h"
#include "text/TextScan.h"

namespace {

constexpr std::string_view kReferenceTrigger = "referenceTrigger";

// A key of a block and the path it gives; the reference trigger, a number, gives none.
struct Key {
    std::string_view name;
    std::string Environment::*path;
};

// The keys of a block. Any other key is a misspelling or a key of another program: its block is
// not run with a guess at what was meant.
constexpr Key kKeys[] = {
    {"eegRejectFileFullPath", &Environment::recording}, {"eventStimFileFullPath", &Environment::eventStim},
    {"synchroFileFullPath", &Environment::synchro},     {"outputFullPath", &Environment::output},
    {"cleanFileFullPath", &Environment::clean},         {kReferenceTrigger, nullptr}};

const Key* FindKey(std::string_view word)
{
    for (const Key& key : kKeys)
        if (word == key.name) return &key;
    return nullptr;
}

bool IsKey(std::string_view word)
{
    return FindKey(word) != nullptr;
}

// Walks the list file line by line, lines of any length; "\r\n" ends a line like "\n".
class LineReader {
public:
    explicit LineReader(std::string_view text) : walker_(text) {}

    // The next line without its line end; false when nothing is left. A last line without a line
    // end is still returned.
    bool Next(std::string_view& line)
    {
        if (!walker_.Next(line)) return false;
        if (walker_.Ended() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }

    // The number of the last line returned, counted from 1.
    std::size_t Number() const { return walker_.Number(); }

private:
    TextScan::LineWalker walker_;
};

std::string Trimmed(std::string_view text)
{
    std::string trimmed(text);
    TrimRight(trimmed);
    return TrimLeft(trimmed);
}

// A line without '=' that was meant as a key line ("outputFullPath : out"): its first word, up to
// a blank or a ':', is a key; inside a block also any name followed by ':'. Other lines without
// '=' are notes.
bool LooksLikeKeyLine(const std::string& trimmed, bool inBlock)
{
    const auto end = trimmed.find_first_of(" \t:");
    const std::string_view word = std::string_view(trimmed).substr(0, end);
    if (IsKey(word)) return true;
    if (!inBlock || word.empty() || end == std::string::npos) return false;
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    const auto colon = trimmed.find_first_not_of(" \t", end);
    return colon != std::string::npos && trimmed[colon] == ':';
}

// Stores "key = value" (split at the first '=') of a known key. The paths enter the program here:
// each is given its folder once, for every name derived from it.
void StoreLine(Environment& environment, const Key& key, std::string_view value)
{
    std::string text = Trimmed(value);
    if (key.path != nullptr) {
        text = WithFolder(text);
        environment.*key.path = text;
    }
    environment.keys[std::string(key.name)] = std::move(text);
}

void SetReferenceTrigger(Environment& environment)
{
    // The code is kept in 16 bits as a marker code is: 70000 becomes 4464, 65535 becomes -1.
    const auto found = environment.keys.find(std::string(kReferenceTrigger));
    const std::string text = found == environment.keys.end() ? std::string() : found->second;
    const auto value = static_cast<std::uint64_t>(DecimalValue(text));
    environment.referenceTrigger = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// "LIST line N", as every report about the list names a place in it.
std::string ListLine(const std::string& fileName, std::size_t line)
{
    return TextScan::FileLineText(fileName, line);
}

// Every environment of the list text, in file order, appended to list. A block runs from its
// first key to its referenceTrigger, which comes last; an empty line also ends it. A block ended
// without its referenceTrigger, a referenceTrigger with no key before it, and a block with an
// unknown key, a key given twice or a key line without '=' are reported and name no environment
// (refused, when given, receives the line where it starts); the reading goes on with the next block.
void Parse(RunContext& context, std::string_view text, const std::string& fileName, std::vector<Environment>& list,
           std::vector<std::size_t>* refused)
{
    LineReader reader(text);
    std::string_view line;
    Environment environment;
    std::map<std::string, std::size_t> keyLines;  // the line of each key of the open block
    std::size_t blockStart = 0;                   // line of the open block's first key; 0 when no block is open
    bool faulty = false;                          // the open block was reported and is skipped
    bool repeatTold = false;                      // a key given again in the open block was reported
    const auto closeBlock = [&] {
        environment = Environment();
        keyLines.clear();
        blockStart = 0;
        faulty = false;
        repeatTold = false;
    };
    const auto dropBlock = [&] {
        if (refused && blockStart != 0) refused->push_back(blockStart);
        closeBlock();
    };
    const auto refuseBlock = [&](Site site, std::initializer_list<std::string_view> parts) {
        context.Report(site, parts, ListLine(fileName, reader.Number()));
        faulty = true;
    };
    while (reader.Next(line)) {
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty()) {
            if (blockStart != 0 && !faulty)
                context.Report(Site::ListBlockWithoutReferenceTrigger, ListLine(fileName, blockStart));
            dropBlock();
            continue;
        }
        const auto equal = line.find('=');
        if (equal == std::string_view::npos) {
            // Notes store no key and neither open nor end a block; a key line that lost its '='
            // would leave the environment without that key, so its block is not run.
            if (!LooksLikeKeyLine(trimmed, blockStart != 0)) continue;
            if (blockStart == 0) blockStart = reader.Number();
            if (!faulty) refuseBlock(Site::ListKeyLineWithoutEqual, {});
            continue;
        }
        if (blockStart == 0) blockStart = reader.Number();
        std::string key = Trimmed(line.substr(0, equal));
        const bool ends = key == kReferenceTrigger;
        const Key* known = FindKey(key);
        if (!faulty && known == nullptr) {
            refuseBlock(Site::ListUnknownKey, {key});
        } else if (!repeatTold && keyLines.count(key) != 0) {
            // Also in a block already refused: the next block ran into it, and is skipped with it.
            refuseBlock(Site::ListKeyRepeated, {key, std::to_string(keyLines[key])});
            repeatTold = true;
        } else if (!faulty) {
            keyLines[key] = reader.Number();
            StoreLine(environment, *known, line.substr(equal + 1));
        } else if (known != nullptr && keyLines.count(key) == 0) {
            keyLines[key] = reader.Number();
        }
        if (!ends) continue;
        if (faulty) {
            // Reported where the fault was found.
        } else if (environment.keys.size() == 1) {
            context.Report(Site::ListReferenceTriggerFirst, ListLine(fileName, blockStart));
        } else {
            SetReferenceTrigger(environment);
            environment.blockLine = blockStart;
            environment.lastLine = reader.Number();
            list.push_back(std::move(environment));
            closeBlock();
            continue;
        }
        dropBlock();
    }
    if (blockStart != 0 && !faulty)
        context.Report(Site::ListBlockWithoutReferenceTrigger, ListLine(fileName, blockStart));
    dropBlock();
}

}  // namespace

std::optional<std::vector<Environment>> ReadEnvironmentList(RunContext& context, const std::string& fileName,
                                                            std::vector<std::size_t>* refusedBlocks)
{
    std::string text;
    if (!Lumeva::File::ReadInString(context, fileName, text)) {
        context.Report(Site::ListUnread, fileName);
        return std::nullopt;
    }
    std::vector<Environment> list;
    Parse(context, text, fileName, list, refusedBlocks);
    return list;
}

std::string OutputFolder(const Environment& environment)
{
    if (!environment.output.empty()) return environment.output;
    std::string directory, name, extension;
    SplitPath(environment.recording, directory, name, extension);
    return directory;
}

std::string RecordingDataFile(const std::string& path)
{
    // Nothing is reported here: a header that cannot be read is reported when the run reads the
    // recording, and the names mode names what a run would write.
    RunContext::Silent silent;
    RunContext quiet(silent);
    BrainampVhdr header;
    std::string data;
    header.ResolveDataFile(quiet, path, data);
    return data;
}

std::string OutputCopyOf(const Environment& environment)
{
    if (environment.recording.empty() || environment.eventStim.empty()) return {};
    return OutputCopyPath(OutputFolder(environment), environment.eventStim, RecordingDataFile(environment.recording));
}

std::vector<std::string> ResultsOf(const Environment& environment)
{
    const std::string copy = OutputCopyOf(environment);
    if (copy.empty()) return {};
    return AllOutputFiles(OutputFilesOf(copy));
}

std::string EnvironmentName(const std::string& listFile, const Environment& environment)
{
    return TextScan::FileLineText(listFile, environment.blockLine);
}

bool Validate(RunContext& context, const Environment& environment)
{
    if (!Platform::Status(environment.recording))
        return context.Report(Site::EnvironmentFileMissing, environment.recording);
    const std::string& output = environment.output;
    if (!output.empty() && !Platform::Status(output) && !MakeDirectories(context, output))
        return context.Report(Site::EnvironmentFileMissing, output);
    if (!Platform::Status(environment.synchro))
        return context.Report(Site::EnvironmentFileMissing, environment.synchro);
    return true;
}
