#include "lumevalib/OmbrixList.h"

#include <string_view>

#include "lumevalib/File.h"
#include "lumevalib/Paths.h"
#include "lumevalib/Platform.h"
#include "lumevalib/Types.h"

namespace {

constexpr const char* kLocation = "lib/lumevalib/lumevalib/OmbrixList.cpp";
constexpr std::size_t kMaxLineLength = 9999;
const std::string kReferenceTrigger = "referenceTrigger";

// Walks the list file line by line; "\r\n" ends a line like "\n".
class LineReader {
public:
    enum class Result { Line, End, TooLong };

    explicit LineReader(std::string_view text) : text_(text) {}

    // The next line without its line end. A last line without a line end is
    // still returned; End comes only when nothing is left.
    Result Next(std::string_view& line)
    {
        if (at_ >= text_.size()) return Result::End;
        auto end = text_.find('\n', at_);
        const auto next = end == std::string_view::npos ? text_.size() : end + 1;
        if (end == std::string_view::npos) end = text_.size();
        if (end > at_ && text_[end - 1] == '\r' && end < text_.size()) --end;
        line = text_.substr(at_, end - at_);
        lineEnded_ = next > end;
        at_ = next;
        return line.size() > kMaxLineLength ? Result::TooLong : Result::Line;
    }

    // True when the last line returned ran into the end of the file without a line end.
    bool Unterminated() const { return !lineEnded_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    bool lineEnded_ = true;
};

std::string Trimmed(std::string_view text)
{
    std::string trimmed(text);
    TrimRight(trimmed);
    return TrimLeft(trimmed);
}

// Stores "key = value" (split at the first '='); a line without '=' adds nothing.
void StoreLine(COmbrix& environment, std::string_view line)
{
    const auto equal = line.find('=');
    if (equal == std::string_view::npos) return;
    environment[Trimmed(line.substr(0, equal))] = Trimmed(line.substr(equal + 1));
}

void SetReferenceTrigger(COmbrix& environment)
{
    // The code is kept in 16 bits as a marker code is: 70000 becomes 4464, 65535 becomes -1.
    const auto value = static_cast<std::uint64_t>(DecimalValue(GetValue(environment, kReferenceTrigger)));
    environment.referenceTrigger = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
    environment.hasReferenceTrigger = environment.referenceTrigger != 0;
}

}  // namespace

OmbrixList::OmbrixList(const std::string& fileName)
{
    std::string text;
    if (!Lumeva::File::ReadInString(fileName, text)) {
        ReportError("OmbrixList::OmbrixList::File::ReadInString", fileName, kLocation, 64);
        return;
    }
    LineReader reader(text);
    std::string_view line;
    for (;;) {
        LineReader::Result result;
        do {
            result = reader.Next(line);
        } while (result == LineReader::Result::Line && line.empty());
        // A last line without a line end opens no environment.
        if (result == LineReader::Result::End || (result == LineReader::Result::Line && reader.Unterminated())) return;

        COmbrix environment;
        // The first line is stored before the end test, so a block spans at least two lines.
        if (result == LineReader::Result::Line) {
            StoreLine(environment, line);
            while ((result = reader.Next(line)) == LineReader::Result::Line) {
                StoreLine(environment, line);
                if (environment.count(kReferenceTrigger) != 0) break;
            }
        }
        if (result == LineReader::Result::TooLong) {
            // The block being read is dropped: a cut line may have held any of its paths.
            ReportError("OmbrixList::OmbrixList::line too long", fileName, kLocation, 84);
            return;
        }
        // A block cut short by the end of the file is kept, so that its
        // problems are reported instead of the environment vanishing; trailing
        // lines that stored no key (blanks, notes) name no environment at all.
        if (result == LineReader::Result::End && environment.empty()) return;
        SetReferenceTrigger(environment);
        push_back(std::move(environment));
    }
}

std::string GetValue(const COmbrix& environment, const std::string& key)
{
    const auto found = environment.find(key);
    return found == environment.end() ? std::string() : found->second;
}

bool Validate(COmbrix& environment)
{
    const std::string recording = GetValue(environment, "eegRejectFileFullPath");
    if (!Platform::Status(recording)) return ReportTypesError("File does not exist : ", recording);

    const std::string output = GetValue(environment, "outputFullPath");
    if (output.empty()) {
        std::string directory, name, extension;
        SplitPath(recording, directory, name, extension);
        // A recording named without any directory lies in the working directory.
        if (recording.find_first_of("/\\") == std::string::npos) directory.assign(1, '.');
        environment["outputFullPath"] = directory;
    } else if (!Platform::Status(output) && !MakeDirectories(output)) {
        return ReportTypesError("File does not exist : ", output);
    }

    const std::string synchro = GetValue(environment, "synchroFileFullPath");
    if (!Platform::Status(synchro)) return ReportTypesError("File does not exist : ", synchro);
    return true;
}
