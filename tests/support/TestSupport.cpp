/*
 * Gives tests scratch folders, whole-file access, captured standard output, and lookups in
 * recordings and dumps. The scratch folder and the capture each tie a temporary item to an
 * object's lifetime: the constructor creates it or aborts the process, and the destructor cleans
 * up. Capturing redirects the process-wide output descriptor to a file, then reads that file back.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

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
#ifdef _WIN32
    // The Windows runtime has no mkdtemp: a fresh name, then the folder.
    if (_mktemp_s(pattern.data(), pattern.size() + 1) != 0 || !fs::create_directory(pattern)) std::abort();
#else
    if (!mkdtemp(pattern.data())) std::abort();
#endif
    // The template's X characters were replaced in place, so pattern now holds the real folder
    // name.
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& name) const
{
    return Native(path_ + "/" + name);
}

std::string Native(std::string path)
{
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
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
    // Text buffered before the capture must reach the old output, or it would land in the file.
    std::fflush(stdout);
    std::string name = (fs::temp_directory_path() / "ombrix-capture-XXXXXX").string();
#ifdef _WIN32
    const int fd = _mktemp_s(name.data(), name.size() + 1) == 0
                       ? _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE)
                       : -1;
#else
    const int fd = mkstemp(name.data());
#endif
    if (fd < 0) std::abort();
    file_ = name;
    // Keeps the original output open so that Finish can put it back.
    saved_ = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

// The destructor calls this too, so later calls just return the kept text.
std::string CaptureStdout::Finish()
{
    if (!done_) {
        done_ = true;
        // Flushing after the switch back would send captured text to the real output.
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
    // An empty folder setting turns the tests on real recordings off.
    const std::string root = OMBRIX_REAL_DATA;
    return root.empty() ? root : root + "/brainvision";
}

std::vector<std::string> RealRecordingFiles(const std::vector<std::string>& extensions)
{
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::is_directory(RealRecordingsRoot(), ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(RealRecordingsRoot(), ec)) {
        if (!entry.is_regular_file()) continue;
        std::string extension = entry.path().extension().string();
        // Only the file's extension is lowered: ".VHDR" matches ".vhdr", but an upper-case entry
        // in extensions never matches.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            files.push_back(entry.path().string());
    }
    // Directory iteration has no specified order.
    std::sort(files.begin(), files.end());
    return files;
}

// The space after path stops prefix matches: "a.b" does not find a line starting "a.bc ".
std::string MatEntry(const std::string& dump, const std::string& path)
{
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, path.size() + 1, path + " ") == 0) return line;
    return "";
}

}  // namespace testsupport
