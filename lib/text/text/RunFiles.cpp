/*
 * Finds out when a run's result would land on one of its inputs or on a result claimed earlier.
 * Each path is reduced by PlaceOf to a place, its resolved folder plus its file name, so different
 * spellings of a folder can be compared as text. FindResultOverInput compares results with inputs,
 * while ResultOwners remembers places from one Claim to the next. The text functions word the
 * findings for the user.
 */
#include "text/RunFiles.h"

#include "platform/Platform.h"

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The folder with its links resolved as far as it exists; the folders below that do not exist yet
// follow by name.
std::string ResolvedFolder(std::string folder)
{
    // Names are collected from the innermost outwards: for "a/b/c" where only a exists, this holds
    // c and then b, and the loop below reads it backwards to restore the order.
    std::vector<std::string> missing;
    for (;;) {
        while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
        if (folder.empty() || Platform::IsDirectory(folder)) break;
        const auto separator = folder.find_last_of("/\\");
        if (separator == std::string::npos) {
            missing.push_back(folder);
            folder = ".";
            break;
        }
        missing.push_back(folder.substr(separator + 1));
        // Keeping the separator lets "/x" shrink to "/" and not to an empty text, which would be
        // taken for the current folder.
        folder.resize(separator + 1);
    }
    std::string place = Platform::RealPath(folder.empty() ? std::string(".") : folder);
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        if (name->empty() || *name == ".") continue;
        // A root already ends in its separator; a second one would give the same folder two
        // spellings, and the comparison of places would miss the match.
        if (place.empty() || !IsSeparator(place.back())) place += Platform::kSeparator;
        place += *name;
    }
    return place;
}

}  // namespace

std::string PlaceOf(const std::string& path)
{
    const auto separator = path.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    std::string place = ResolvedFolder(folder);
    if (place.empty() || !IsSeparator(place.back())) place += Platform::kSeparator;
    // The name is added as written and never looked up, so a file that does not exist yet has a
    // place as well.
    return place + name;
}

InputClash FindResultOverInput(const std::vector<std::string>& results, const std::vector<RunInput>& inputs)
{
    for (const std::string& result : results) {
        if (result.empty()) continue;
        const std::string place = PlaceOf(result);
        for (const RunInput& input : inputs) {
            if (input.path.empty()) continue;
            // Either test is enough. Comparing places catches the same name in the same resolved
            // folder even when no such file is there yet.
            if (Platform::SameFile(result, input.path) || PlaceOf(input.path) == place)
                return {result, input.path, input.role};
        }
    }
    return {};
}

std::string ClashText(const InputClash& clash)
{
    std::string text = clash.result + " is " + clash.input;
    if (!clash.role.empty()) text += " (" + clash.role + ")";
    return text;
}

std::string InvalidSourceText(const std::string& source, const std::string& missing)
{
    std::string text = "Invalid Source file : " + source;
    // The second line appears only when the missing file is another one than the source itself.
    if (!missing.empty() && missing != source) text += "\nMissing file        : " + missing;
    return text;
}

std::pair<std::string, std::string> ResultOwners::Claim(const std::vector<std::string>& results,
                                                        const std::string& owner)
{
    // Places are gathered first and entered only once all results have passed, so a refused claim
    // leaves owners_ as it was. Repeats within one call do not clash, because only earlier claims
    // are searched.
    std::vector<std::string> places;
    for (const std::string& result : results) {
        if (result.empty()) continue;
        places.push_back(PlaceOf(result));
        const auto taken = owners_.find(places.back());
        if (taken != owners_.end()) return {taken->second, result};
    }
    for (const std::string& place : places) owners_.emplace(place, owner);
    // A refusal carries the result's path, which is not empty, so an empty second text means the
    // claim succeeded.
    return {};
}
