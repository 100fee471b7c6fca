/*
 * Runs ombrix once on a list of four environments, each built to fail at a different point, and
 * compares the whole console output, standard error and exit code. The helpers build the two texts
 * involved: the expected error reports and the list entries. Since the output is compared as one
 * string, a missing, extra or reordered report fails the test, as does a run that stops at the
 * first failure.
 */
#include <gtest/gtest.h>

#include "ConsoleTexts.h"
#include "RecordingFiles.h"
#include "TestSupport.h"

namespace {

using testsupport::HeaderSpec;
using testsupport::HeaderText;
using testsupport::MarkerText;
using testsupport::WriteFile;

// Without an object the line still ends in a space before its line feed, and the exact comparison
// depends on it.
std::string Error(const std::string& where, const std::string& message, const std::string& object = "")
{
    return "\nERROR in : lib/lumevalib/lumevalib/" + where + " " + message + " " + object + "\n";
}

std::string Environment(const std::string& dir, const std::string& recording, const std::string& synchro)
{
    return "eegRejectFileFullPath = " + dir + "/" + recording +
           "\n"
           "eventStimFileFullPath = " +
           dir +
           "/stim.txt\n"
           "synchroFileFullPath = " +
           dir + "/" + synchro +
           "\n"
           "outputFullPath = " +
           dir +
           "\n"
           "referenceTrigger = 20\n\n";
}

TEST(RecordingStages, EachFailingStageIsReportedAndTheNextEnvironmentGoesOn)
{
    testsupport::TempDir dir;
    // With the default header's two 16-bit channels, 8 bytes make two whole samples.
    const std::string eeg(8, '\0');
    // A recording without its marker file, one whose header has no channel, one of an unknown
    // sample type, a sound one.
    WriteFile(dir / "nomarkers.vhdr", HeaderText(HeaderSpec().DataFile("nomarkers.eeg")));
    WriteFile(dir / "nomarkers.eeg", eeg);
    testsupport::WriteRecording(dir / "nochannel", HeaderText(HeaderSpec().Channels(0).DataFile("nochannel.eeg")),
                                MarkerText({}), eeg);
    testsupport::WriteRecording(dir / "badtype", HeaderText(HeaderSpec().Format("UINT_16").DataFile("badtype.eeg")),
                                MarkerText({}), eeg);
    testsupport::WriteRecording(dir / "rec", HeaderText(HeaderSpec()), MarkerText({}), eeg);
    // Synchronisation recordings with and without their stimulation log.
    WriteFile(dir / "sync.vhdr", HeaderText(HeaderSpec().DataFile("sync.eeg")));
    // The log's name is the data file's name plus ".event.txt"; an empty log is enough here, as no
    // report names it.
    WriteFile(dir / "sync.eeg.event.txt", "");
    WriteFile(dir / "nolog.vhdr", HeaderText(HeaderSpec().DataFile("nolog.eeg")));
    WriteFile(dir / "list.txt", Environment(dir.path(), "nomarkers.vhdr", "sync.vhdr") +
                                    Environment(dir.path(), "nochannel.eeg", "sync.vhdr") +
                                    Environment(dir.path(), "badtype.eeg", "sync.vhdr") +
                                    Environment(dir.path(), "rec.vhdr", "nolog.vhdr"));

    // Running inside the folder keeps the list's name bare in the banner and summary.
    auto r = testsupport::RunProgram(OMBRIX_BINARY, {"list.txt"}, dir.path());
    EXPECT_EQ(r.out, testsupport::kBanner +
                         "Ombrix list.txt\n\n"
                         "Processing \n  OmbrixFileName    : list.txt\n\n" +
                         Error("Types.h (13)", "Invalid BRAINAMP file", dir / "nomarkers.eeg") +
                         Error("BrainampVhdr.cpp (70)", "BrainampEEG::Process nbChannels < 1") +
                         Error("Brainamp.cpp (72)", "Brainamp::Process::myVhdr.Process") +
                         Error("Types.h (13)", "Processing BRAINAMP file", dir / "nochannel.eeg") +
                         Error("Types.h (13)", "Processing BRAINAMP file", dir / "badtype.eeg") +
                         Error("Types.h (13)", "Invalid EVENT file", dir / "nolog.eeg.event.txt") +
                         testsupport::OmbrixEnd("4 environments: 0 done, 4 failed (list.txt lines 1-19)"));
    EXPECT_EQ(r.err, "");
    // Failed environments give 252 even when none succeeded.
    EXPECT_EQ(r.code, 252);
}

}  // namespace
