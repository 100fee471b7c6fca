// Running the programs under test, for the end-to-end tests: a POSIX
// process with its streams in files.
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// In a forked child: becomes binary with arguments, or ends with 127.
[[noreturn]] void Exec(const std::string& binary, const std::vector<std::string>& arguments)
{
    // The array holds pointers into binary and arguments, not copies, so both must stay unchanged
    // until execv replaces the process image.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio flush that the child
    // inherited from the test process.
    _exit(127);
}

}  // namespace

// Forks, sends both output streams to files in a scratch folder, waits for the child and reads the
// files back. With files instead of pipes, a program that writes a lot to either stream cannot
// block on an unread pipe.
RunResult RunProgram(const std::string& binary, const std::vector<std::string>& arguments, const std::string& cwd)
{
    TempDir scratch;
    const std::string outPath = scratch / "out";
    const std::string errPath = scratch / "err";
    RunResult result;
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // The streams are opened before this, so only the program sees the new folder; a relative
        // binary path is then resolved from cwd.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        Exec(binary, arguments);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program that exits with 3 gives 3; one ended by a signal has no exit status and gives -1.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

// Returns the process id without waiting, so ending and reaping the child is left to the caller. A
// failed exec shows only as exit status 127.
int StartProgram(const std::string& binary, const std::vector<std::string>& arguments)
{
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        Exec(binary, arguments);
    }
    return static_cast<int>(pid);
}

std::string RepeatedStudyList(const std::string& study, const std::vector<std::string>& outputFolders)
{
    const std::string one = ReadFile(study + "/study.txt");
    const std::string key = "outputFullPath = " + study + "/out\n";
    const auto at = one.find(key);
    if (at == std::string::npos) return {};
    std::string list;
    for (const std::string& folder : outputFolders) {
        std::string environment = one;
        // Each copy starts from the unmodified text, so the offset found once fits every folder,
        // whatever the length of its name.
        environment.replace(at, key.size(), "outputFullPath = " + study + "/" + folder + "\n");
        list += environment + "\n\n";
    }
    return list;
}

std::string ReadMatWithScipy(const std::string& matDump, const std::string& matFile,
                             const std::vector<std::string>& paths)
{
    std::vector<std::string> arguments{matDump, matFile};
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    // Debian's interpreter holds python3-scipy; another python3 earlier on the PATH may not.
    const RunResult r = RunProgram(Exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", arguments);
    // EXPECT_EQ records the failure but does not stop, so the caller still gets whatever was
    // printed.
    EXPECT_EQ(r.code, 0) << "scipy could not read " << matFile << "\n" << r.err;
    return r.out;
}

std::string FieldNamesWithOctave(const std::string& matFile, const std::string& path)
{
    // The path is pasted in as Octave code, so "a.b" lists the fields of s.a.b. Each output line
    // is a field name, then 1 if it is a valid variable name, else 0.
    const std::string script = "s = load('" + matFile + "'); f = fieldnames(s." + path +
                               "); for k = 1:numel(f) printf('%s %d\\n', f{k}, isvarname(f{k})); end";
    const RunResult r = RunProgram("/usr/bin/octave-cli", {"--norc", "--quiet", "--eval", script});
    EXPECT_EQ(r.code, 0) << "Octave could not read " << matFile << "\n" << r.out << r.err;
    return r.out;
}

}  // namespace testsupport
