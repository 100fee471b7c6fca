#include "platform/TemporaryNames.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

#include "platform/Platform.h"

namespace {

// The final name's last bytes that a temporary name keeps, so that a leftover still tells
// which result it was.
constexpr std::size_t kPartTail = 64;

// The folder part of path with its separator ("" for a bare name), and the name.
std::pair<std::string, std::string> FolderAndName(const std::string& path)
{
    const auto separator = path.find_last_of("/\\");
    if (separator == std::string::npos) return {std::string(), path};
    return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

std::string TailOf(const std::string& name)
{
    return name.size() > kPartTail ? name.substr(name.size() - kPartTail) : name;
}

}  // namespace

std::string TemporaryPath(const std::string& path)
{
    static std::mt19937_64 random = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), static_cast<unsigned>(Platform::CurrentProcessId()),
                           static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }();
    const auto [folder, name] = FolderAndName(path);
    char unique[40];
    std::snprintf(unique, sizeof unique, ".%lx-%08lx.", Platform::CurrentProcessId(),
                  static_cast<unsigned long>(random() & 0xffffffffu));
    return folder + unique + TailOf(name) + ".part";
}

std::string TemporaryFolder(const std::string& path)
{
    return FolderAndName(path).first;
}

bool IsTemporaryNameOf(const std::string& name, const std::string& path, unsigned long& process)
{
    std::string ending(1, '.');
    ending += TailOf(FolderAndName(path).second);
    ending += ".part";
    // "." hex process id "-" eight hex digits, then the ending.
    if (name.size() <= ending.size() || name[0] != '.' || !name.ends_with(ending)) return false;
    const std::string unique = name.substr(1, name.size() - ending.size() - 1);
    const auto dash = unique.find('-');
    if (dash == std::string::npos || dash == 0 || unique.size() - dash - 1 != 8 ||
        unique.find_first_not_of("0123456789abcdef") != dash ||
        unique.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos)
        return false;
    process = std::strtoul(unique.substr(0, dash).c_str(), nullptr, 16);
    return true;
}
