#include "lumevalib/OmbrixList.h"

#include <string_view>

#include "lumevalib/DerivedNames.h"
#include "lumevalib/File.h"
#include "lumevalib/Paths.h"
#include "lumevalib/Platform.h"
#include "lumevalib/TextScan.h"
#include "lumevalib/Types.h"

namespace {

constexpr std::size_t kMaxLineLength = 9999;
const std::string kReferenceTrigger = "referenceTrigger";

// Walks the list file line by line; "\r\n" ends a line like "\n".
class LineReader {
public:
    enum class Result { Line, End, TooLong };

    explicit LineReader(std::string_view text) : walker_(text) {}

    // The next line without its line end. A last line without a line end is
    // still returned; End comes only when nothing is left.
    Result Next(std::string_view& line)
    {
        if (!walker_.Next(line)) return Result::End;
        if (walker_.Ended() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line.size() > kMaxLineLength ? Result::TooLong : Result::Line;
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

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Stores "key = value" (split at the first '='); a line without '=' adds nothing. The paths
// enter the program here: each is given its folder once, for every name derived from it.
void StoreLine(COmbrix& environment, std::string_view line)
{
    const auto equal = line.find('=');
    if (equal == std::string_view::npos) return;
    std::string key = Trimmed(line.substr(0, equal));
    std::string value = Trimmed(line.substr(equal + 1));
    if (EndsWith(key, "FullPath")) value = WithFolder(value);
    environment[std::move(key)] = std::move(value);
}

void SetReferenceTrigger(COmbrix& environment)
{
    // The code is kept in 16 bits as a marker code is: 70000 becomes 4464, 65535 becomes -1.
    const auto value = static_cast<std::uint64_t>(DecimalValue(GetValue(environment, kReferenceTrigger)));
    environment.referenceTrigger = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
    environment.hasReferenceTrigger = environment.referenceTrigger != 0;
}

// Reports a block that names no environment: the list, the line where the block starts, what it lacks.
void ReportBlock(Site site, const std::string& fileName, std::size_t line)
{
    Report(site, fileName + " line " + std::to_string(line));
}

// Every environment of the list text, in file order, appended to list. A block runs from its
// first key to its referenceTrigger, which comes last; an empty line also ends it. A block ended
// without its referenceTrigger, and a referenceTrigger with no key before it, are reported and
// name no environment; the reading goes on with the next block.
void Parse(std::string_view text, const std::string& fileName, OmbrixList& list)
{
    LineReader reader(text);
    std::string_view line;
    COmbrix environment;
    std::size_t blockStart = 0;  // line of the open block's first key; 0 when no block is open
    const auto closeUnfinished = [&] {
        if (blockStart != 0) ReportBlock(Site::ListBlockWithoutReferenceTrigger, fileName, blockStart);
        environment.clear();
        blockStart = 0;
    };
    for (;;) {
        const LineReader::Result result = reader.Next(line);
        if (result == LineReader::Result::TooLong) {
            // The block being read is dropped: a cut line may have held any of its paths.
            Report(Site::ListLineTooLong, fileName);
            return;
        }
        if (result == LineReader::Result::End) break;
        if (Trimmed(line).empty()) {
            closeUnfinished();
            continue;
        }
        // Lines without '=' (notes) store no key and neither open nor end a block.
        if (line.find('=') == std::string_view::npos) continue;
        if (blockStart == 0) blockStart = reader.Number();
        StoreLine(environment, line);
        if (environment.count(kReferenceTrigger) == 0) continue;
        if (environment.size() == 1) {
            ReportBlock(Site::ListReferenceTriggerFirst, fileName, blockStart);
        } else {
            SetReferenceTrigger(environment);
            environment.blockLine = blockStart;
            list.push_back(std::move(environment));
        }
        environment = COmbrix();
        blockStart = 0;
    }
    closeUnfinished();
}

}  // namespace

bool OmbrixList::Read(const std::string& fileName, OmbrixList& list)
{
    std::string text;
    if (!Lumeva::File::ReadInString(fileName, text))
        return Report(Site::ListUnread, fileName);
    list.clear();
    Parse(text, fileName, list);
    return true;
}

std::string GetValue(const COmbrix& environment, const std::string& key)
{
    const auto found = environment.find(key);
    return found == environment.end() ? std::string() : found->second;
}

std::string OutputFolder(const COmbrix& environment)
{
    const std::string output = GetValue(environment, "outputFullPath");
    if (!output.empty()) return output;
    std::string directory, name, extension;
    SplitPath(GetValue(environment, "eegRejectFileFullPath"), directory, name, extension);
    return directory;
}

std::string OutputCopyOf(const COmbrix& environment)
{
    const std::string recording = GetValue(environment, "eegRejectFileFullPath");
    const std::string eventStim = GetValue(environment, "eventStimFileFullPath");
    if (recording.empty() || eventStim.empty()) return {};
    return OutputCopyPath(OutputFolder(environment), eventStim, recording);
}

bool Validate(COmbrix& environment)
{
    const std::string recording = GetValue(environment, "eegRejectFileFullPath");
    if (!Platform::Status(recording)) return Report(Site::EnvironmentFileMissing, recording);

    const std::string output = GetValue(environment, "outputFullPath");
    if (output.empty()) {
        environment["outputFullPath"] = OutputFolder(environment);
    } else if (!Platform::Status(output) && !MakeDirectories(output)) {
        return Report(Site::EnvironmentFileMissing, output);
    }

    const std::string synchro = GetValue(environment, "synchroFileFullPath");
    if (!Platform::Status(synchro)) return Report(Site::EnvironmentFileMissing, synchro);
    return true;
}
