// Shared helpers of the fuzz harnesses: the readers take paths, so every
// input is written to files in a scratch folder of its own process first.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The folder of this process's files, made on first use (under TMPDIR or /tmp).
inline const std::string& Scratch()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string path = std::string(base && *base ? base : "/tmp") + "/ombrix-fuzz-" + std::to_string(getpid());
        std::string command = "mkdir -p '" + path + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        return path;
    }();
    return folder;
}

// Replaces the file name in the scratch folder with bytes; returns its path.
inline std::string Put(const std::string& name, std::string_view bytes)
{
    const std::string path = Scratch() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
    return path;
}

// Removes a scratch file an earlier input may have left.
inline void Drop(const std::string& name)
{
    std::remove((Scratch() + "/" + name).c_str());
}

// The input cut at every separator line "\n--8<--\n": the parts of a multi-file input.
inline std::vector<std::string_view> Parts(const std::uint8_t* data, std::size_t size)
{
    constexpr std::string_view kSeparator = "\n--8<--\n";
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(kSeparator);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(0, at));
        text.remove_prefix(at + kSeparator.size());
    }
    parts.push_back(text);
    return parts;
}

}  // namespace fuzz
