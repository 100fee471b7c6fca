// The files one run reads and the files it writes, compared before anything is written, so
// that no result ever takes the place of an input.
#pragma once

#include <string>
#include <vector>

// A result that would take the place of an input; both empty when there is none.
struct InputClash {
    std::string result;
    std::string input;
};

// The first result that names an input: the same existing file (also through links), or the same
// name in the same folder for a file not there yet. Empty paths are passed over.
InputClash FindResultOverInput(const std::vector<std::string>& results, const std::vector<std::string>& inputs);
