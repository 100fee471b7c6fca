// Console texts of the programs that many tests expect in full.
#pragma once

#include <string>

namespace testsupport {

// The first lines of every run of ombrix and fenwold.
inline const std::string kBanner = "Software version : Release 2014-07-21\n\n";

// The end of an ombrix run that read its list: the end line, then the summary line that counts how
// its environments ended ("2 environments: 1 done, 1 failed (list.txt line 8)").
inline std::string OmbrixEnd(const std::string& summary)
{
    return "!!! Ombrix END !!! \n" + summary + "\n";
}

// The driver's report of a file named in an environment that does not exist.
inline std::string FileMissing(const std::string& path)
{
    return "\nERROR in : lib/lumevalib/lumevalib/Types.h (13) File does not exist :  " + path + "\n";
}

// The cause the mkdir report names for a level asked for under an ordinary file: POSIX says the
// path has a file where a folder must be; Windows says the path does not exist.
#ifdef _WIN32
inline const std::string kMkdirUnderFile = "ENOENT";
#else
inline const std::string kMkdirUnderFile = "ENOTDIR";
#endif

}  // namespace testsupport
