#include "TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "ombrix-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& name) const
{
    return path_ + "/" + name;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

CaptureStdout::CaptureStdout()
{
    std::fflush(stdout);
    char name[] = "/tmp/ombrix-capture-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    file_ = name;
    saved_ = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

std::string CaptureStdout::Finish()
{
    if (!done_) {
        done_ = true;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        text_ = ReadFile(file_);
        unlink(file_.c_str());
    }
    return text_;
}

CaptureStdout::~CaptureStdout()
{
    Finish();
}

std::string RealRecordingsRoot()
{
    return std::string(OMBRIX_REAL_DATA) + "/brainvision";
}

std::vector<std::string> RealRecordingFiles(const std::vector<std::string>& extensions)
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::is_directory(RealRecordingsRoot(), ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(RealRecordingsRoot(), ec)) {
        if (!entry.is_regular_file()) continue;
        std::string extension = entry.path().extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

// In a forked child: becomes binary with arguments, or ends with 127.
[[noreturn]] void Exec(const std::string& binary, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
}

}  // namespace

RunResult RunProgram(const std::string& binary, const std::vector<std::string>& arguments,
                     const std::string& cwd)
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
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        Exec(binary, arguments);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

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
        environment.replace(at, key.size(), "outputFullPath = " + study + "/" + folder + "\n");
        list += environment + "\n\n";
    }
    return list;
}

std::string ReadMatWithScipy(const std::string& matDump, const std::string& matFile)
{
    // Debian's interpreter holds python3-scipy; another python3 earlier on the PATH may not.
    const RunResult r = RunProgram(Exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {matDump, matFile});
    EXPECT_EQ(r.code, 0) << "scipy could not read " << matFile << "\n" << r.err;
    return r.out;
}

std::string FieldNamesWithOctave(const std::string& matFile, const std::string& path)
{
    const std::string script = "s = load('" + matFile + "'); f = fieldnames(s." + path +
                               "); for k = 1:numel(f) printf('%s %d\\n', f{k}, isvarname(f{k})); end";
    const RunResult r = RunProgram("/usr/bin/octave-cli", {"--norc", "--quiet", "--eval", script});
    EXPECT_EQ(r.code, 0) << "Octave could not read " << matFile << "\n" << r.out << r.err;
    return r.out;
}

std::string MatEntry(const std::string& dump, const std::string& path)
{
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, path.size() + 1, path + " ") == 0) return line;
    return "";
}

}  // namespace testsupport
