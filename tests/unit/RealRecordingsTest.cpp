// Recordings made by real acquisition and export software, read from the shared
// data folder when it is there: each one is read or refused with a report, in
// the insertion run's way and in the converter's way, and none crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "TestSupport.h"
#include "brainvision/Brainamp.h"
#include "text/RunContext.h"

namespace {

namespace fs = std::filesystem;

TEST(RealRecordings, EachIsReadOrRefusedWithAReport)
{
    const fs::path root = testsupport::RealRecordingsRoot();
    const auto files = testsupport::RealRecordingFiles({".vhdr", ".ahdr"});
    if (files.empty()) GTEST_SKIP() << "no real recordings at " << root.string();
    const std::vector<fs::path> headers(files.begin(), files.end());

    // Recordings known to hold data: channel count and values in their data file.
    const std::map<std::string, std::pair<int, std::uint64_t>> known = {
        {"mne-python/test.vhdr", {32, 252800}},
        {"BrainVisionDataFormat.jl/test1.vhdr", {2, 20000}},
        {"bids-examples/ieeg_visual/sub-02/ses-01/ieeg/sub-02_ses-01_task-visual_run-01_ieeg.vhdr", {96, 96}},
    };
    int read = 0;
    std::string refused;
    for (const fs::path& header : headers) {
        const std::string name = fs::relative(header, root).generic_string();
        for (const ReadPurpose purpose : {ReadPurpose::Copy, ReadPurpose::Convert}) {
            const bool eventStimMode = purpose == ReadPurpose::Copy;
            SCOPED_TRACE(name + (eventStimMode ? " (insertion run)" : " (conversion)"));
            RunContext console;
            Brainamp recording(console);
            testsupport::CaptureStdout capture;
            RecordingFiles found;
            const bool opened = recording.FindFiles(header.string(), found);
            const SampleType type = opened ? recording.GetDataType(found.dataFile) : SampleType::Unknown;
            const bool ok = opened && recording.ProcessDataType(type, found.dataFile, purpose);
            const std::string reports = capture.Finish();

            const auto expected = known.find(name);
            if (!ok) {
                if (eventStimMode) refused += "\n  refused: " + name;
                EXPECT_TRUE(expected == known.end());
                // The driver reports a refused set-up or type itself; a failed read has reported already.
                if (!opened) {
                    EXPECT_FALSE(found.missing.empty());
                } else if (type != SampleType::Unknown) {
                    EXPECT_NE(reports.find("ERROR in : "), std::string::npos);
                }
                continue;
            }
            ++read;
            const std::uint64_t values = fs::file_size(found.dataFile) / SampleBytes(type);
            const BrainampVhdr& vhdr = recording.myVhdr;
            EXPECT_EQ(vhdr.channelNames.size(), vhdr.nbOfChannels);
            EXPECT_EQ(vhdr.channelGains.size(), vhdr.nbOfChannels);
            if (eventStimMode) {
                EXPECT_EQ(recording.myEEG->GetSize(), values);
            } else {
                EXPECT_GE(recording.myEEG->GetSize(), values);
                EXPECT_EQ(static_cast<std::uint64_t>(vhdr.nbOfSamples), recording.myEEG->GetSize() / vhdr.nbOfChannels);
            }
            if (expected != known.end()) {
                EXPECT_EQ(vhdr.nbOfChannels, expected->second.first);
                EXPECT_EQ(values, expected->second.second);
            }
        }
    }
    std::printf("real recordings: %zu headers, %d reads%s\n", headers.size(), read, refused.c_str());
    EXPECT_GT(read, 0);
}

}  // namespace
