// MAT files read back by scipy (matdump.py), an independent reader: for the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

// The MAT file as scipy reads it, one line per variable; with paths, only those variables. A
// failed read is a test failure.
inline std::string MatDump(const std::string& matFile, const std::vector<std::string>& paths = {})
{
    return ReadMatWithScipy(OMBRIX_MAT_DUMP, matFile, paths);
}

// Each of lines is the dump's line of its variable, whose path is the line's first word.
inline void ExpectMatLines(const std::string& dump, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) EXPECT_EQ(MatEntry(dump, line.substr(0, line.find(' '))), line);
}

}  // namespace testsupport
