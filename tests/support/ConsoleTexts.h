// Console texts of the programs that many tests expect in full.
#pragma once

#include <string>

namespace testsupport {

// The first lines of every run of ombrix and fenwold.
inline const std::string kBanner = "Software version : Release 2014-07-21\n\n";

// The driver's report of a file named in an environment that does not exist.
inline std::string FileMissing(const std::string& path)
{
    return "\nERROR in : lib/lumevalib/lumevalib/Types.h (13) File does not exist :  " + path + "\n";
}

}  // namespace testsupport
