// Every view of a run equals the run: what `ombrix --names` says an environment writes is what its
// run writes, however the list names the recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (auto tab = line.find('\t'); tab != std::string::npos; at = tab + 1, tab = line.find('\t', at))
        fields.push_back(line.substr(at, tab - at));
    fields.push_back(line.substr(at));
    return fields;
}

// Every file under folder, by its path.
std::set<std::string> FilesUnder(const std::string& folder)
{
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(entry.path().string());
    return files;
}

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// For every way the list may name the recording after rejection (its data file, its header, its
// marker file, a data file of another extension named by the header, a name in the folder the
// command runs in), the names mode names exactly the files the run writes: the output copy, its
// header, marker file and log, the MAT file and the record.
TEST(Views, TheNamesModeNamesTheFilesTheRunWrites)
{
    struct Naming {
        const char* what;
        std::string recording;                            // as the list names it, in the study's folder
        std::function<void(const std::string&)> prepare;  // changes the study's files
        bool relative = false;                            // the list names it without its folder
    };
    auto dataAs = [](const std::string& extension) {
        return [extension](const std::string& study) {
            std::filesystem::rename(study + "/s01_reject.eeg", study + "/s01_reject." + extension);
            for (const char* file : {"/s01_reject.vhdr", "/s01_reject.vmrk"}) {
                std::string text = ReadFile(study + file);
                Replace(text, "DataFile=s01_reject.eeg", "DataFile=s01_reject." + extension);
                WriteFile(study + file, text);
            }
        };
    };
    const std::vector<Naming> namings = {
        {"by its data file", "s01_reject.eeg", nullptr},
        {"by its header", "s01_reject.vhdr", nullptr},
        {"by its marker file", "s01_reject.vmrk", nullptr},
        {"by its header, whose data file has another extension", "s01_reject.vhdr", dataAs("dat")},
        {"by its marker file, whose data file has another extension", "s01_reject.vmrk", dataAs("dat")},
        {"by its header, in the folder the command runs in", "s01_reject.vhdr", nullptr, true},
    };
    for (const Naming& naming : namings) {
        SCOPED_TRACE(naming.what);
        TempDir dir;
        const std::string study = dir / "study";
        ASSERT_EQ(RunProgram(OMBRIX_MAKE_STUDY, {study}).code, 0);
        if (naming.prepare) naming.prepare(study);
        std::string list = ReadFile(study + "/study.txt");
        Replace(list, study + "/s01_reject.eeg", naming.relative ? naming.recording : study + "/" + naming.recording);
        WriteFile(study + "/study.txt", list);
        const std::string runIn = naming.relative ? study : dir.path();

        const RunResult names = RunProgram(OMBRIX_BINARY, {"--names", study + "/study.txt"}, runIn);
        ASSERT_EQ(names.code, 0) << names.err;
        const std::vector<std::string> fields = Fields(names.out.substr(0, names.out.find('\n')));
        ASSERT_EQ(fields.size(), 9u) << names.out;
        const RunResult run = RunProgram(OMBRIX_BINARY, {study + "/study.txt"}, runIn);
        ASSERT_EQ(run.code, 0) << run.out;
        EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;

        // The copy, header, markers, log, MAT file and record: each named, each written.
        std::set<std::string> named;
        for (std::size_t f = 2; f <= 7; ++f) {
            const std::string path =
                naming.relative && !fields[f].starts_with("/") ? study + "/" + fields[f] : fields[f];
            named.insert(std::filesystem::path(path).lexically_normal().string());
        }
        std::set<std::string> written;
        // The samples with the rejected stretches put back (".raw") are the conversion's, beside the
        // copy, and not among the names.
        for (const std::string& file : FilesUnder(study + "/out"))
            if (!file.ends_with(".raw")) written.insert(std::filesystem::path(file).lexically_normal().string());
        EXPECT_EQ(written, named) << names.out;
    }
}
