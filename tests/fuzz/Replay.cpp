// Stands in for libFuzzer where the compiler has none: runs the harness once
// over each file named, or each file below each folder named, so that its
// seeds and kept findings are replayed by every test run. Options in
// libFuzzer's form (-runs=0, ...) are ignored. A crash or a sanitizer report
// ends the program and fails the test; otherwise it exits 0.
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Defined by the harnesses that prepare something once.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// Every input named: files as given, folders walked, in name order; a missing folder adds nothing.
std::vector<fs::path> Inputs(int argc, char** argv)
{
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        std::error_code ec;
        if (fs::is_regular_file(argv[i], ec)) inputs.emplace_back(argv[i]);
        if (!fs::is_directory(argv[i], ec)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(argv[i], ec))
            if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    const std::vector<fs::path> inputs = Inputs(argc, argv);
    // The readers' reports are of no interest here; what goes wrong shows on standard error.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    for (const fs::path& input : inputs) {
        std::fprintf(stderr, "replay: %s\n", input.string().c_str());
        std::ifstream file(input, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::error_code ec;
    fs::remove_all(fuzz::Scratch(), ec);
    std::fprintf(stderr, "replay: %zu inputs\n", inputs.size());
    return 0;
}
