/*
 * Exercises whole-file reading and writing and the in-memory search and replace built on it, using
 * temporary directories. Failures are printed through one shared context, so a test starts its
 * capture before the calls and compares the complete output afterwards, order included. MemoryFile
 * goes through File for its disk access, and a failure there therefore prints two reports, the
 * inner one first. Its searches share a cursor that moves forward through the content, which makes
 * the order of the search calls matter.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "text/File.h"
#include "text/MemoryFile.h"
#include "text/RunContext.h"
#include "text/Types.h"

namespace {
// Tells the console, where the tests read what the library told.
RunContext context;
}  // namespace

namespace {

using Lumeva::File;
using testsupport::CaptureStdout;
using testsupport::TempDir;

// The reports print these fixed paths, which are not the paths of the headers included above.
// Whole lines are compared, so a changed report has to be changed here as well.
const std::string kFile = "lib/lumevalib/lumevalib/File.cpp";
const std::string kMemoryFile = "lib/lumevalib/lumevalib/MemoryFile.cpp";

TEST(File, ReadsAndWritesWholeFiles)
{
    TempDir dir;
    const std::string path = dir / "data.bin";
    // The length is given because a plain literal would end at the NUL. The NUL and the CR LF pair
    // have to come back unchanged, which a text-mode file on Windows would not ensure.
    const std::string bytes("a\0b\r\nc", 6);
    ASSERT_TRUE(File::Write(context, bytes.size(), path, bytes.data()));
    // The old content is longer than the file, so a read that overwrote just the front would show.
    std::string text = "longer than the file";
    ASSERT_TRUE(File::ReadInString(context, path, text));
    EXPECT_EQ(text, bytes);

    char small[3];
    EXPECT_FALSE(File::Read(context, path, small, sizeof small));  // short read, no overrun, no report

    // With a size of 0 a null pointer is accepted, and the file is cut to nothing; the read after
    // it has to clear the six bytes still in text.
    ASSERT_TRUE(File::Write(context, 0, path, nullptr));
    ASSERT_TRUE(File::ReadInString(context, path, text));
    EXPECT_EQ(text, "");
}

TEST(File, ReportsEachFailureOnce)
{
    TempDir dir;
    const std::string missing = dir / "missing";
    std::string text;
    // One capture spans the failing and the succeeding calls, so a word printed by Remove or Mkdir
    // would break the comparison as much as a missing report.
    CaptureStdout capture;
    EXPECT_FALSE(File::ReadInString(context, missing, text));
    char buffer[4];
    EXPECT_FALSE(File::Read(context, missing, buffer, 4));
    // A directory passes the check for existence and fails at the next step, hence the report
    // numbered 201 and not 195.
    EXPECT_FALSE(File::Read(context, dir.path(), buffer, 4));  // a directory is no file to read
    EXPECT_FALSE(File::Write(context, 3, dir / "no/such/dir", "abc"));
    EXPECT_TRUE(File::Remove(context, missing));  // nothing to remove, nothing said
    EXPECT_TRUE(File::Mkdir(context, dir.path()));
    testsupport::WriteFile(dir / "plain", "x");
    EXPECT_TRUE(File::Mkdir(context, dir / "plain"));  // an existing path of any kind
    EXPECT_TRUE(File::Remove(context, dir / "plain"));
    EXPECT_FALSE(testsupport::Exists(dir / "plain"));
    EXPECT_EQ(capture.Finish(), "\nERROR in : " + kFile + " (211) File::ReadInString::Exists " + missing + "\n" +
                                    "\nERROR in : " + kFile + " (195) File::Read::File::Exists " + missing + "\n" +
                                    "\nERROR in : " + kFile + " (201) File::Read::File::pf " + dir.path() + "\n" +
                                    "\nERROR in : " + kFile + " (227) File::Write::pf " + (dir / "no/such/dir") + "\n");
}

TEST(File, FileTooLargeToHoldIsReported)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends the program on a refused allocation instead of throwing";
#endif
#ifdef _WIN32
    GTEST_SKIP() << "a 2 TiB file is sparse only on POSIX file systems; Windows would have to allocate it";
#endif
    TempDir dir;
    const std::string path = dir / "huge.eeg";
    // The comma operator creates the empty file first and then yields its path as the first
    // argument. The 64-bit type is needed because shifting an int by 40 is undefined.
    std::filesystem::resize_file((testsupport::WriteFile(path, ""), path), std::uint64_t{2} << 40);  // sparse
    std::string text;
    CaptureStdout capture;
    EXPECT_FALSE(File::ReadInString(context, path, text));
    EXPECT_EQ(capture.Finish(), "\nERROR in : " + kFile + " (214) File::ReadInString::resize " + path + "\n");
    EXPECT_TRUE(text.empty());
}

TEST(MemoryFile, ReadReportsTheCascade)
{
    TempDir dir;
    MemoryFile memory;
    CaptureStdout capture;
    EXPECT_FALSE(memory.Read(context, dir / "missing"));
    EXPECT_FALSE(memory.Write(context, dir / "no/such"));
    // The lines of MemoryFile name no path and end in a blank, since the line of File before them
    // has already named it.
    EXPECT_EQ(capture.Finish(),
              "\nERROR in : " + kFile + " (211) File::ReadInString::Exists " + (dir / "missing") + "\n" +
                  "\nERROR in : " + kMemoryFile + " (18) MemoryFile::Read::File::ReadInString \n" +
                  "\nERROR in : " + kFile + " (227) File::Write::pf " + (dir / "no/such") + "\n" +
                  "\nERROR in : " + kMemoryFile + " (26) MemoryFile::Write::File::WriteFromString \n");
}

TEST(MemoryFile, FindsAndReplacesValuesInFileOrder)
{
    MemoryFile memory;
    // The three lines end in LF, in CR LF and in nothing, so the ways a value can end are covered
    // in one content.
    memory.content = "DataFile=s1.eeg\nMarkerFile=s1.vmrk\r\nLast=end";
    std::string value;
    // Either character of the set ends the value; they are not looked for as a pair.
    ASSERT_TRUE(memory.FindValue("DataFile=", "\r\n", value));
    EXPECT_EQ(value, "s1.eeg");
    // The label takes 9 characters and the value 6, so the cursor stands at 15.
    EXPECT_EQ(memory.cursor, 15u);                               // on the line feed
    EXPECT_FALSE(memory.FindValue("DataFile=", "\r\n", value));  // searches go forward only
    EXPECT_EQ(memory.cursor, 15u);

    ASSERT_TRUE(memory.ReplaceValue("MarkerFile=", "\r\n", "out.vmrk"));
    EXPECT_EQ(memory.content, "DataFile=s1.eeg\nMarkerFile=out.vmrk\r\nLast=end");
    // After a replacement the cursor is on the first character of the new value, here 16 + 11 =
    // 27, and not behind it.
    EXPECT_EQ(memory.content.substr(memory.cursor, 8), "out.vmrk");

    ASSERT_TRUE(memory.FindValue("Last=", "\r\n", value));  // runs to the end
    EXPECT_EQ(value, "end");
    EXPECT_EQ(memory.cursor, MemoryFile::npos);
    // A cursor at npos finds nothing, although the content holds the letter e.
    EXPECT_FALSE(memory.FindValue("e", "\n", value));
    EXPECT_FALSE(memory.ReplaceValue("e", "\n", "x"));

    // Going back to 0 is how a caller searches the content again from its start.
    memory.cursor = 0;
    ASSERT_TRUE(memory.ReplaceValue("Last=", "\r\n", "tail"));
    EXPECT_EQ(memory.content, "DataFile=s1.eeg\nMarkerFile=out.vmrk\r\nLast=tail");
}

}  // namespace
