// The files one run reads and the files it writes, compared before anything is written, so
// that no result ever takes the place of an input, nor of the result of another environment of
// the run.
#pragma once

#include <map>
#include <string>
#include <vector>

// A file that the run reads, with what it is to the run ("the recording's header"), which the
// refusal of a result in its place names.
struct RunInput {
    RunInput(std::string path, std::string role = {}) : path(std::move(path)), role(std::move(role)) {}
    std::string path;
    std::string role;
};

// A result that would take the place of an input; all empty when there is none.
struct InputClash {
    std::string result;
    std::string input;
    std::string role;  // the input's role, when it was given one
};

// The first result that names an input: the same existing file (also through links), or the same
// name in the same folder for a file not there yet. Empty paths are passed over.
InputClash FindResultOverInput(const std::vector<std::string>& results, const std::vector<RunInput>& inputs);

// "RESULT is INPUT (ROLE)": the words that tell the user which input a result would replace.
std::string ClashText(const InputClash& clash);

// "Invalid Source file : SOURCE", then on a line of its own "Missing file        : MISSING" when
// the file found missing is another (a sibling the user never named): the words that tell the user
// why a source is refused, without a final line end.
std::string InvalidSourceText(const std::string& source, const std::string& missing);

// Where path lies: its folder with every link resolved (the folders that exist; those that do not,
// as named, "." left out) and its name, so that two spellings of one place give one text whether
// or not the file and its folder exist yet.
std::string PlaceOf(const std::string& path);

// The results that the environments of a run name, each with the environment that named it first,
// so that no environment writes over the results of another.
class ResultOwners {
public:
    // The owner of the first of results (the results of one environment) that an earlier
    // environment named, with that result; both empty when none did, and the results are then
    // taken for owner.
    std::pair<std::string, std::string> Claim(const std::vector<std::string>& results, const std::string& owner);

private:
    std::map<std::string, std::string> owners_;  // place -> owner
};
