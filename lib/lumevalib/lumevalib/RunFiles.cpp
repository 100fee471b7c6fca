#include "lumevalib/RunFiles.h"

#include "lumevalib/Platform.h"

namespace {

// The path with its folder's links resolved, so that two spellings of one place compare equal
// whether or not the file exists yet.
std::string PlaceOf(const std::string& path)
{
    const auto separator = path.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    return Platform::RealPath(folder) + Platform::kSeparator + name;
}

}  // namespace

InputClash FindResultOverInput(const std::vector<std::string>& results, const std::vector<std::string>& inputs)
{
    for (const std::string& result : results) {
        if (result.empty()) continue;
        const std::string place = PlaceOf(result);
        for (const std::string& input : inputs) {
            if (input.empty()) continue;
            if (Platform::SameFile(result, input) || PlaceOf(input) == place) return {result, input};
        }
    }
    return {};
}
