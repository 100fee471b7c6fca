// What the programs do when the system fails them: a full disk, a failing
// device, a refused permission, at the first call of a kind and at a later
// one. Each row runs the real binary with one failing call and checks the
// reports, the exit code and the files: every result under its final name is
// complete (the new one, or the older one it was to replace), or absent, and
// no temporary file is left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AscText.h"
#include "ConsoleTexts.h"
#include "Environment.h"
#include "TestSupport.h"

#ifdef OMBRIX_FAULT_INJECTION

namespace {

using testsupport::kBanner;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WriteFile;

const std::string kOlder = "older";
// Output files of the study's one environment, in the order a row's states name them.
const std::vector<std::string> kOutputs = {".vhdr", ".vmrk", ".eeg", ".eeg.event.txt", ".raw", ".eeg.mat"};

std::string Report(const std::string& module, int line, const std::string& message, const std::string& object)
{
    return "\nERROR in : lib/lumevalib/lumevalib/" + module + " (" + std::to_string(line) + ") " + message + " " +
           object + "\n";
}

// Makes one call of the programs this process starts fail, as a row names it; "" fails none.
class FaultEnvironment : public testsupport::ScopedVariable {
public:
    explicit FaultEnvironment(const std::string& fault) : ScopedVariable("OMBRIX_FAULT", fault) {}
};

// A small generated study, its complete run's outputs, and the texts of such a run.
class FaultStudy : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        study = *dir / "study";
        ASSERT_EQ(RunProgram(OMBRIX_MAKE_STUDY, {study, "--trials", "4", "--samples", "100"}).code, 0);
        list = study + "/study.txt";
        base = study + "/out/s01_stim-s01_reject";
        const RunResult complete = RunProgram(OMBRIX_BINARY, {list});
        ASSERT_EQ(complete.code, 0) << complete.out << complete.err;
        for (const std::string& suffix : kOutputs) completeOutputs.push_back(ReadFile(base + suffix));
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
        completeOutputs.clear();
    }

    // The output folder as a row starts from: absent, or holding an older file of each name.
    static void ResetOutputs(bool older)
    {
        std::filesystem::remove_all(study + "/out");
        if (!older) return;
        std::filesystem::create_directory(study + "/out");
        for (const std::string& suffix : kOutputs) WriteFile(base + suffix, kOlder);
    }

    static std::string Processing()
    {
        return kBanner + "Ombrix " + list + "\n\nProcessing \n  OmbrixFileName    : " + list + "\n\n";
    }
    static std::string Converting()
    {
        const std::string eeg = base + ".eeg";
        return kBanner + "Fenwold " + eeg + "\n\n  File name        : " + eeg + "\n  MAT file name    : " + eeg +
               ".mat\n\n";
    }

    // Each output file is N (as a complete run writes it), O (the older file) or - (absent);
    // nothing else is in the folder.
    static void ExpectOutputs(const std::string& states)
    {
        for (std::size_t i = 0; i < kOutputs.size(); ++i) {
            const std::string path = base + kOutputs[i];
            SCOPED_TRACE(path);
            if (states[i] == '-') {
                EXPECT_FALSE(testsupport::Exists(path));
                continue;
            }
            std::string bytes = ReadFile(path);
            std::string expected = states[i] == 'O' ? kOlder : completeOutputs[i];
            // A MAT file's header text tells when it was made; everything after it must match.
            if (kOutputs[i] == ".eeg.mat" && states[i] == 'N' && bytes.size() > 116 && expected.size() > 116) {
                bytes.erase(0, 116);
                expected.erase(0, 116);
            }
            EXPECT_TRUE(bytes == expected) << "state " << states[i] << ", " << bytes.size() << " bytes";
        }
        std::size_t files = 0;
        if (std::filesystem::exists(study + "/out"))
            for (const auto& entry : std::filesystem::directory_iterator(study + "/out")) {
                EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
                // The environment's record is left whether it succeeded or not.
                if (!entry.path().string().ends_with(".summary.json")) ++files;
            }
        EXPECT_EQ(files, static_cast<std::size_t>(
                             std::count_if(states.begin(), states.end(), [](char c) { return c != '-'; })));
    }

    static TempDir* dir;
    static std::string study, list, base;
    static std::vector<std::string> completeOutputs;
};

TempDir* FaultStudy::dir = nullptr;
std::string FaultStudy::study, FaultStudy::list, FaultStudy::base;
std::vector<std::string> FaultStudy::completeOutputs;

struct Row {
    std::string fault;  // OMBRIX_FAULT: kind, which call of that kind, error
    bool older;         // the output folder holds an older file of every name
    int code;
    std::string out;  // standard output after the "Processing" header
    std::string err;
    std::string states;  // the outputs afterwards, see ExpectOutputs
};

TEST_F(FaultStudy, EveryFailingCallLeavesCompleteFilesOrNone)
{
    const std::string eeg = base + ".eeg", mat = base + ".eeg.mat", log = base + ".eeg.event.txt";
    const std::string converted = Converting() + "!!! Fenwold END !!! \n";
    // A run that goes through ends with its end line and summary; one that a full disk or a failing
    // device stops ends with its summary alone.
    const std::string failed = "1 environment: 0 done, 1 failed (" + list + " line 1)\n";
    const std::string end = "!!! Ombrix END !!! \n1 environment: 1 done\n";
    const std::string failedEnd = "!!! Ombrix END !!! \n" + failed;
    const std::string saveFailed = "!!! Error saving data as  EegLab format -> " + eeg + "\n";
    const std::string matFailed = "!!! Can not create a valid MAT file -> " + mat + "\n";
    // A file of the copy that is not saved is named with the system's cause.
    const auto headerFailed = [&](const std::string& cause) {
        return Report("MemoryFile.cpp", 26, "MemoryFile::Write::File::WriteFromString", "") +
               Report("Brainamp.cpp", 469, "Brainamp::myVhdr.SaveEegLab, " + cause + " :", base + ".vhdr");
    };
    const auto dataFailed = [&](const std::string& cause) {
        return Report("Brainamp.cpp", 475, "Brainamp::myEEG.SaveEegLab, " + cause + " :", eeg);
    };
    const std::string noSpace = "ENOSPC, No space left on device", inputOutput = "EIO, Input/output error";
    const std::string matWriteFailed = Report("Brainamp.cpp", 118, "Brainamp::SaveMatFile can not write MAT file", mat);
    const std::string memoryUnread = Report("MemoryFile.cpp", 18, "MemoryFile::Read::File::ReadInString", "");
    const std::string insertionFailed = Report("Types.h", 13, "Inserting EVENT_STIM in file", "");
    const std::string listUnread = Report("OmbrixList.cpp", 64, "OmbrixList::OmbrixList::File::ReadInString", list);

    const std::string sourceData = study + "/s01_reject.eeg";
    const std::string rawFailed = Report("Brainamp.cpp", 96, "Brainamp::SaveMatFile::myEEG.SaveRawData", "");
    const std::string logFailed = Report("StimulationMap.cpp", 31, "Writing log file : ", log);

    // A fault "kind:n:ERROR" fails the nth call of its kind in the run; with a fourth part, the nth
    // among the calls on files whose path ends so. Removes happen only over older files.
    const std::vector<Row> rows = {
        // The list.
        {"open:1:EACCES", true, 255, Report("File.cpp", 201, "File::Read::File::pf", list) + listUnread, "", "OOOOOO"},
        {"read:1:EIO", true, 255, listUnread, "", "OOOOOO"},
        {"close:1:EIO", true, 0, converted + end, "", "NNNNNN"},  // a file that was only read
        // Inputs of one environment that cannot be read fail it; the run goes on to its end line.
        {"open:1:EACCES:s01_reject.vhdr", true, 252,
         Report("File.cpp", 98, "File creating file", study + "/s01_reject.vhdr") +
             Report("Types.h", 13, "Processing BRAINAMP file", sourceData) + failedEnd,
         "", "OOOOOO"},
        {"open:1:EIO:s01_sync.vmrk", true, 252,
         Report("File.cpp", 201, "File::Read::File::pf", study + "/s01_sync.vmrk") + memoryUnread +
             Report("BrainampVmrk.cpp", 291, "VMRK file " + study + "/s01_sync.vmrk holds no marker (size = 0)", "") +
             insertionFailed + failedEnd,
         "", "OOOOOO"},
        {"read:1:EIO:s01_clean.txt", true, 252,
         memoryUnread + Report("BrainampVmrk.cpp", 266, "Reading aesCleanFile file " + study + "/s01_clean.txt", "") +
             insertionFailed + failedEnd,
         "", "OOOOOO"},
        // The output copy: header, marker file, data file and log, in that order.
        {"mkdir:1:EACCES", false, 252,
         Report("File.cpp", 259, "File::Mkdir::EACCES", study + "/out") + testsupport::FileMissing(study + "/out") +
             failedEnd,
         "", "------"},
        // A full disk or a failing device stops the run; a refused permission fails the environment.
        {"write:1:ENOSPC", true, 253, headerFailed(noSpace) + failed, saveFailed, "OOOOOO"},
        {"write:1:ENOSPC", false, 253, headerFailed(noSpace) + failed, saveFailed, "------"},
        {"close:1:EIO:.vhdr.part", true, 253, headerFailed(inputOutput) + failed, saveFailed, "OOOOOO"},
        {"rename:1:EACCES", true, 252, headerFailed("EACCES, Permission denied") + failedEnd, saveFailed, "OOOOOO"},
        {"open:1:EIO:s01_reject.eeg", true, 253,
         Report("BrainampEEG.cpp", 160, "BrainampEEG::SaveData::File::OpenRead", sourceData) + dataFailed(inputOutput) +
             failed,
         saveFailed, "NNOOOO"},
        {"open:1:ENOSPC:.eeg.part", true, 253,
         Report("BrainampEEG.cpp", 164, "BrainampEEG::SaveData::File::OpenWrite", eeg) + dataFailed(noSpace) + failed,
         saveFailed, "NNOOOO"},
        {"write:1:ENOSPC:.eeg.part", true, 253, dataFailed(noSpace) + failed, saveFailed, "NNOOOO"},
        {"close:1:EIO:.eeg.part", true, 253, dataFailed(inputOutput) + failed, saveFailed, "NNOOOO"},
        // An older log goes first: reported when it cannot, and the new one replaces it all the same.
        {"remove:1:EACCES", true, 0, Report("File.cpp", 336, "File::Remove::remove", log) + converted + end, "",
         "NNNNNN"},
        {"write:1:EIO:.event.txt.part", true, 253, logFailed + failed, saveFailed, "NNN-OO"},
        {"rename:1:EIO:.event.txt", true, 253, logFailed + failed, saveFailed, "NNN-OO"},
        // The conversion: the raw copy of the restored samples, then the MAT file. A conversion that
        // fails fails its environment.
        {"remove:1:EIO:.mat", true, 0, Report("File.cpp", 336, "File::Remove::remove", mat) + converted + end, "",
         "NNNNNN"},
        // The first open of the output data file asks whether it is an eye tracker's file.
        {"open:2:EIO:stim-s01_reject.eeg", true, 252,
         Converting() + Report("BrainampEEG.cpp", 160, "BrainampEEG::SaveData::File::OpenRead", eeg) + rawFailed +
             failedEnd,
         matFailed, "NNNN--"},
        {"write:1:ENOSPC:.raw.part", true, 252, Converting() + rawFailed + failedEnd, matFailed, "NNNN--"},
        {"open:1:EACCES:.mat.part", true, 252,
         Converting() + Report("Brainamp.cpp", 114, "Brainamp::SaveMatFile can not create MAT file", mat) + failedEnd,
         matFailed, "NNNNN-"},
        {"write:1:ENOSPC:.mat.part", true, 252, Converting() + matWriteFailed + failedEnd, matFailed, "NNNNN-"},
        {"close:1:EIO:.mat.part", true, 252, Converting() + matWriteFailed + failedEnd, matFailed, "NNNNN-"},
        {"read:1:EIO:.mat.part", true, 252, Converting() + matWriteFailed + failedEnd, matFailed, "NNNNN-"},
        {"rename:1:EIO:.mat", true, 252, Converting() + matWriteFailed + failedEnd, matFailed, "NNNNN-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault + (row.older ? " over older files" : ""));
        ResetOutputs(row.older);
        RunResult r;
        {
            FaultEnvironment fault(row.fault);
            r = RunProgram(OMBRIX_BINARY, {list});
        }
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.out, Processing() + row.out);
        EXPECT_EQ(r.err, row.err);
        ExpectOutputs(row.states);
    }
}

// The converter on its own: the folders of -h, and its readers and writer.
TEST_F(FaultStudy, ConverterFailuresEndWithItsOwnMessages)
{
    ResetOutputs(false);
    ASSERT_EQ(RunProgram(OMBRIX_BINARY, {list}).code, 0);
    const std::string source = study + "/out/s01_stim-s01_reject.vhdr";
    const std::string target = *dir / "mat/a/b";
    const std::string eeg = study + "/out/s01_stim-s01_reject.eeg";
    const std::string mat = target + "/s01_stim-s01_reject.eeg.mat";
    const std::string settings = kBanner + "Fenwold " + source + " -h " + target + "\n\n  File name        : " + eeg +
                                 "\n  MAT file name    : " + mat + "\n\n";
    const std::string matFailed = "!!! Can not create a valid MAT file -> " + mat + "\n";
    struct ConverterRow {
        std::string fault;
        std::string out, err;
    };
    // Every row ends the conversion with exit code -3 and no MAT file.
    const std::vector<ConverterRow> rows = {
        {"mkdir:1:EACCES", Report("File.cpp", 259, "File::Mkdir::EACCES", *dir / "mat"),
         "!!! Can not create output path -> " + target + "\n"},
        {"mkdir:1:ENOSPC:/a/b", Report("File.cpp", 259, "File::Mkdir::ENOSPC", target),
         "!!! Can not create output path -> " + target + "\n"},
        {"open:1:EIO:stim-s01_reject.eeg",
         settings + Report("BrainampEEG.cpp", 160, "BrainampEEG::SaveData::File::OpenRead", eeg) +
             Report("Brainamp.cpp", 96, "Brainamp::SaveMatFile::myEEG.SaveRawData", ""),
         matFailed},
        // The copy of the restored samples comes first; without it there is no MAT file either.
        {"rename:1:EIO:.raw", settings + Report("Brainamp.cpp", 96, "Brainamp::SaveMatFile::myEEG.SaveRawData", ""),
         matFailed},
        {"write:1:ENOSPC:.mat.part",
         settings + Report("Brainamp.cpp", 118, "Brainamp::SaveMatFile can not write MAT file", mat), matFailed},
    };
    for (const ConverterRow& row : rows) {
        SCOPED_TRACE(row.fault);
        std::filesystem::remove_all(*dir / "mat");
        RunResult r;
        {
            FaultEnvironment fault(row.fault);
            r = RunProgram(FENWOLD_BINARY, {source, "-h", target});
        }
        EXPECT_EQ(r.code, 253);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        EXPECT_FALSE(testsupport::Exists(mat));
        EXPECT_FALSE(testsupport::Exists(mat + ".part"));
        EXPECT_FALSE(testsupport::Exists(study + "/out/s01_stim-s01_reject.raw.part"));
    }
}

// fenwold on an eye tracker's ASC file: the parse dump, the ".event.txt" log, the MAT file and
// the reader's log are each complete or absent; an older reader's log of the same MAT file goes
// with the older MAT file, so that no log tells of another conversion.
// fenwold on s.asc with its dump, in dir, with the fault ("" for none); the temporary folder is
// logDir, which no conversion writes to.
RunResult Convert(const TempDir& dir, const TempDir& logDir, const std::string& fault)
{
    testsupport::TempFolderSwap logs(logDir.path());
    FaultEnvironment failing(fault);
    return RunProgram(FENWOLD_BINARY, {"s.asc", "-G"}, dir.path());
}

TEST(AscFault, EveryFailingCallLeavesCompleteFilesOrNone)
{
    TempDir dir, logDir;
    // A fixation that ends twice gives the reader notes for its log.
    WriteFile(dir / "s.asc", asctext::Header(1000) + asctext::Samples(1000, 1003) + "EFIX L 1001\t1002\t2\t1\t1\t1\n" +
                                 asctext::End(1003));
    const std::vector<std::string> outputs = {dir / "s.asc.dbg", dir / "s.asc.event.txt", dir / "s.asc.mat",
                                              dir / "s.asc.log.txt"};
    const RunResult complete = Convert(dir, logDir, "");
    ASSERT_EQ(complete.code, 0) << complete.out << complete.err;
    std::vector<std::string> completeFiles;
    for (const std::string& path : outputs) completeFiles.push_back(ReadFile(path));
    ASSERT_FALSE(completeFiles[3].empty());
    const std::string end = "!!! Fenwold END !!! \n";
    ASSERT_TRUE(complete.out.ends_with(end));
    const std::string parsed = complete.out.substr(0, complete.out.size() - end.size());
    const std::string settings = complete.out.substr(0, complete.out.find(" 25 %"));
    const std::string mat = "./s.asc.mat";
    const std::string matFailed = "!!! Can not create a valid MAT file -> " + mat + "\n";
    const std::string matNotWritten =
        Report("asc/AscRawData.cpp", 1352, "AscRawData::SaveMatFile writing MAT file", mat);

    struct Row {
        std::string fault;
        int code;
        std::string out, err;
        std::string states;  // dump, log of codes, MAT file, reader's log: N new, O older, E empty, - absent
    };
    // The warning names the log all the same, saying that it could not be written.
    std::string logLost = complete.out;
    const std::string usefulIn = "Useful information in ";
    ASSERT_NE(logLost.find(usefulIn), std::string::npos);
    logLost.replace(logLost.find(usefulIn), usefulIn.size(), "Useful information could not be written to ");
    const std::vector<Row> rows = {
        // The reader's log that cannot be written leaves the older one as it was.
        {"open:1:EACCES:s.asc.log.txt.part", 0, logLost, "", "NNN-"},
        {"write:1:ENOSPC:s.asc.log.txt.part", 0, logLost, "", "NNN-"},
        {"rename:1:EIO:s.asc.log.txt", 0, logLost, "", "NNN-"},
        // A source that cannot be read: nothing parsed, nothing noted, no log.
        {"read:1:EIO:s.asc", 254, settings + Report("asc/AscRawData.cpp", 194, "File reading", "./s.asc"),
         "!!! Can not parse the source ASC file !!!\n", "----"},
        // A dump that cannot be written is passed over; the next conversion parses again.
        {"write:1:ENOSPC:.dbg.part", 0, complete.out, "", "-NNN"},
        {"close:1:EIO:.dbg.part", 0, complete.out, "", "-NNN"},
        {"write:1:ENOSPC:.event.txt.part", 0,
         parsed + Report("StimulationMap.cpp", 31, "Writing log file : ", "./s.asc.event.txt") + end, "", "N-NN"},
        {"open:1:EIO:.mat.part", 253,
         parsed + Report("asc/AscRawData.cpp", 1352, "AscRawData::SaveMatFile creating MAT file", mat), matFailed,
         "NN-N"},
        {"write:1:ENOSPC:.mat.part", 253, parsed + matNotWritten, matFailed, "NN-N"},
        {"rename:1:EIO:.mat", 253, parsed + matNotWritten, matFailed, "NN-N"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        for (std::size_t i = 0; i < 3; ++i) std::filesystem::remove(outputs[i]);
        WriteFile(outputs[3], "older");
        const RunResult r = Convert(dir, logDir, row.fault);
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        EXPECT_TRUE(std::filesystem::is_empty(logDir.path()));
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            SCOPED_TRACE(outputs[i]);
            if (row.states[i] == '-') {
                EXPECT_FALSE(testsupport::Exists(outputs[i]));
                continue;
            }
            std::string bytes = ReadFile(outputs[i]);
            std::string expected = row.states[i] == 'N' ? completeFiles[i] : row.states[i] == 'O' ? "older" : "";
            // A MAT file's header text tells when it was made; everything after it must match.
            if (i == 2 && bytes.size() > 116 && expected.size() > 116) {
                bytes.erase(0, 116);
                expected.erase(0, 116);
            }
            EXPECT_TRUE(bytes == expected) << row.states[i] << ", " << bytes.size() << " bytes";
            EXPECT_FALSE(testsupport::Exists(outputs[i] + ".part"));
        }
    }
}

}  // namespace

#endif
