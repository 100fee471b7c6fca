// The main job end to end through the ombrix binary: stimulations placed into
// the synchronisation recording, copied into the segments of the recording
// after rejection, and the output triple with its ".event.txt" log.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleTexts.h"
#include "RecordingFiles.h"
#include "TestSupport.h"
#include "brainvision/BrainampEEG.h"
#include "brainvision/BrainampVmrk.h"
#include "model/StimulationMap.h"
#include "text/RunContext.h"

namespace {
// Tells the console, where the tests read what the library told.
RunContext context;
}  // namespace

namespace {

using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::TempDir;
using testsupport::WriteFile;

// Source path as the program's reports print it after "ERROR in : ". The test of unusable inputs
// joins it with a line number and a text and compares the result character by character, so the
// path must stay exactly as the program writes it.
const std::string kVmrkLocation = "lib/lumevalib/lumevalib/BrainampVmrk.cpp";

// A segment definition with the fixed time "100000", so the segments of most studies carry one and
// the same time and their dates tell nothing about their order. A test that needs distinct dates
// calls SegmentStart itself, as the lambda dated does further down.
std::string Segment(int position)
{
    return testsupport::SegmentStart(position, "100000");
}

// A stimulus definition as a marker file lists it, also used unchanged in the expected output.
std::string Stim(int code, std::uint32_t position)
{
    // The code is padded to three characters: Stim(20, 1000) gives "Stimulus,S 20,1000,1,0" and
    // Stim(1, 1235) gives "Stimulus,S  1,1235,1,0". Sixteen characters hold the "S", the longest
    // 32-bit number with its sign and the final zero.
    char description[16];
    std::snprintf(description, sizeof description, "S%3d", code);
    return "Stimulus," + std::string(description) + "," + std::to_string(position) + ",1,0";
}

// Header text of a recording of one 16-bit channel whose two file names are built from name. The
// two flags change nothing but the order and the spacing of the DataFile and MarkerFile keys.
std::string Header(const std::string& name, bool markerFileFirst = false, bool spacedKeys = false)
{
    // Applied to the two file keys alone; the other keys keep their plain "=", which WithInterval
    // relies on to find the sampling interval.
    const std::string equals = spacedKeys ? " = " : "=";
    const std::string data = "DataFile" + equals + name + ".eeg\r\n";
    const std::string markers = "MarkerFile" + equals + name + ".vmrk\r\n";
    return "Brain Vision Data Exchange Header File Version 1.0\r\n\r\n[Common Infos]\r\n" +
           (markerFileFirst ? markers + data : data + markers) +
           "DataFormat=BINARY\r\nDataOrientation=MULTIPLEXED\r\nNumberOfChannels=1\r\n"
           "SamplingInterval=1000\r\n\r\n[Binary Infos]\r\nBinaryFormat=INT_16\r\n\r\n"
           "[Channel Infos]\r\nCh1=Cz,,0.1\r\n";
}

// The header with its sampling interval in microseconds.
std::string WithInterval(std::string header, const std::string& interval)
{
    // Must be spelled just as Header writes it: find would otherwise give npos and replace would
    // throw std::out_of_range. An interval of "1000" leaves the text as it was, while "2000" makes
    // a recording of 500 samples a second.
    const std::string key = "SamplingInterval=1000";
    header.replace(header.find(key), key.size(), "SamplingInterval=" + interval);
    return header;
}

// points 16-bit samples of one channel, each telling its own index.
std::string Samples(std::uint32_t points)
{
    // Since each sample tells its index, a copy whose samples were shifted, dropped or reordered
    // would differ from its source. The values start again from 0 after 32768 points.
    std::string bytes;
    for (std::uint32_t i = 0; i < points; ++i) {
        // Low byte first, then the high byte with its top bit cleared so that no sample is
        // negative: index 300 is written as 0x2C, 0x01.
        bytes.push_back(static_cast<char>(i & 0xFF));
        bytes.push_back(static_cast<char>((i >> 8) & 0x7F));
    }
    return bytes;
}

// The worked example: one trial opened at 1000 with a marker at 1235, and its
// segment with the same markers at 566 and 801.
std::vector<std::string> OneTrialSync()
{
    // The marker stands 1235 - 1000 = 235 points after the reference marker. The same distance in
    // OneTrialReject, 801 - 566, is what lets a stimulation be carried from one recording to the
    // other.
    return {Segment(1), Stim(20, 1000), Stim(1, 1235)};
}

std::vector<std::string> OneTrialReject()
{
    return {Segment(1), Stim(20, 566), Stim(1, 801)};
}

// The segment of the worked example with the given markers inserted at its end.
std::vector<std::string> OneTrialOutput(const std::vector<std::string>& inserted)
{
    // Appending at the end is right only for markers that belong on or after 801, the last sample
    // with a marker here. A case with a later marker in the segment has to spell out its whole
    // list, as the expected lists are compared in order.
    std::vector<std::string> out = OneTrialReject();
    out.insert(out.end(), inserted.begin(), inserted.end());
    return out;
}

// A marker of another kind than the stimuli. It is put on the very sample of a reference marker
// and listed before it, to show that the trial is still found by its reference marker.
std::string Response(std::uint32_t position)
{
    return "Response,R  1," + std::to_string(position) + ",1,0";
}

// An inserted marker as the output lists it, its code written without padding: EventStim(2005,
// 801) gives "Stimulus,S2005,801,1,0". The caller passes the final code, which is the
// stimulation's own code plus 2000.
std::string EventStim(int code, std::uint32_t position)
{
    return "Stimulus,S" + std::to_string(code) + "," + std::to_string(position) + ",1,0";
}

// Two segments, each with the reference marker 100 points after its start and
// a marker 100 points later; inserted markers follow that later marker.
std::vector<std::string> TwoSegmentOutput(const std::vector<std::string>& first = {},
                                          const std::vector<std::string>& second = {})
{
    // Called without arguments it gives the plain recording, so the same function serves as a
    // case's input and as its expected output.
    std::vector<std::string> out = {Segment(1), Stim(20, 101), Stim(1, 201)};
    out.insert(out.end(), first.begin(), first.end());
    for (const std::string& marker : {Segment(1001), Stim(20, 1101), Stim(1, 1201)}) out.push_back(marker);
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// The marker definitions of a marker file, in file order.
std::vector<std::string> Definitions(const std::string& text)
{
    // The key is dropped with its number: "Mk2=Stimulus,S 20,566,1,0" becomes "Stimulus,S
    // 20,566,1,0". Expected lists therefore need no renumbering when a marker is inserted before
    // others, but their order still counts.
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline takes away the line feed alone; a carriage return left at the end would make the
        // definition differ from the expected text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        // rfind with position 0 tests the start of the line only, so this is a prefix test. The
        // cut is made at the first "=", and any later one stays part of the definition.
        if (line.rfind("Mk", 0) == 0 && eq != std::string::npos) out.push_back(line.substr(eq + 1));
    }
    return out;
}

// Number of places where piece starts in text.
std::size_t Count(const std::string& text, const std::string& piece)
{
    std::size_t n = 0;
    // The search goes on one character after each find, so overlapping occurrences count too. The
    // messages and the single blank counted in these tests cannot overlap themselves.
    for (auto p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
    return n;
}

// One environment: a synchronisation recording, a recording after rejection,
// their companions and the list naming them, in a scratch directory.
struct Study {
    // The defaults make a run that succeeds without a warning and inserts one marker, S2005 at
    // 801. A test changes only the fields its case is about and then calls Run.
    std::vector<std::string> sync = OneTrialSync();
    std::vector<std::string> reject = OneTrialReject();
    // One stimulation a line: code, name without blanks, and position in the synchronisation
    // recording. The line numbers matter, as warnings name a stimulation by its line.
    std::string stimulations = "5 Face 1235\n";
    // One code a line: code, name, count. It must list the reference code, or the environment
    // fails before any output is written.
    std::string log = "20 Trial 1\n256 NewSegment 1\n";
    // Numbers of the rejected trials, counted from 1. Without a value neither the file nor its key
    // in the list is written, which is another case than a clean file with no number in it.
    std::optional<std::string> clean;
    // Code of the marker that opens a trial. With 0 there is no reference code, and an inserted
    // marker carries the stimulation's name in place of a number, as in "Stimulus,Face,801,1,0".
    int reference = 20;
    bool markerFileFirst = false;
    bool spacedKeys = false;                          // the recording's header writes "DataFile = ..."
    std::string recording = "reject.eeg";             // how the list names the recording after rejection
    bool recordingWithoutFolder = false;              // the list names it by its file name alone
    bool defaultOutput = false;                       // the list gives no output directory
    std::function<void(std::string&)> prepareHeader;  // changes the recording's header text
    std::string syncInterval = "1000";                // microseconds between samples of each recording
    std::string rejectInterval = "1000";
    bool cleanIsDirectory = false;     // a directory stands where the clean file is named
    bool stimulationsMissing = false;  // the event-stimulation file is not written

    // The directory exists as soon as the Study does, so a test can lay further files or obstacles
    // in it before Run. Run writes its own files afterwards and replaces those of the same name.
    TempDir dir;

    // Path of one output file by its extension: Output("eeg.event.txt") is
    // out/stim-reject.eeg.event.txt in the scratch directory.
    std::string Output(const std::string& extension) const
    {
        // The name comes from the data file reject.eeg, even when the list names the recording by
        // its header or marker file. Without an output directory in the list the files are
        // expected beside the source, where only "stim-" tells them apart.
        return dir / ((defaultOutput ? "" : "out/") + ("stim-reject." + extension));
    }

    // Writes the whole environment from the fields and runs the program on its list. Whatever a
    // test changes in the fields afterwards has no effect on the result returned.
    testsupport::RunResult Run()
    {
        // Only the interval of this header varies; key order, spacing and prepareHeader concern
        // the header of the recording after rejection.
        WriteFile(dir / "sync.vhdr", WithInterval(Header("sync"), syncInterval));
        WriteFile(dir / "sync.vmrk", testsupport::MarkerText(sync));
        WriteFile(dir / "sync.eeg", Samples(6000));
        WriteFile(dir / "sync.eeg.event.txt", log);
        // The interval is set before prepareHeader runs, so the hook sees the final text and its
        // change is not overwritten.
        std::string header = WithInterval(Header("reject", markerFileFirst, spacedKeys), rejectInterval);
        // An empty std::function would throw std::bad_function_call when called, hence the test.
        if (prepareHeader) prepareHeader(header);
        WriteFile(dir / "reject.vhdr", header);
        WriteFile(dir / "reject.vmrk", testsupport::MarkerText(reject));
        WriteFile(dir / "reject.eeg", Samples(3000));
        // The list below names the file in either case, so leaving it out makes a named file that
        // does not exist, not a list without the key.
        if (!stimulationsMissing) WriteFile(dir / "stim.txt", stimulations);
        // "/" binds more tightly than "+", so each path is complete before it joins the text. The
        // conditional expressions need their parentheses, as "?:" binds more loosely than both.
        std::string list = "eegRejectFileFullPath = " + (recordingWithoutFolder ? recording : dir / recording) + "\n" +
                           "eventStimFileFullPath = " + dir / "stim.txt" + "\n" +
                           "synchroFileFullPath = " + dir / "sync.eeg" + "\n" +
                           "outputFullPath = " + (defaultOutput ? std::string() : dir / "out") + "\n";
        // The directory wins when both fields are set. In either case the list names clean.txt, so
        // a run meets the directory under the name where it expects the file.
        if (cleanIsDirectory)
            std::filesystem::create_directory(dir / "clean.txt");
        else if (clean)
            WriteFile(dir / "clean.txt", *clean);
        if (clean || cleanIsDirectory) list += "cleanFileFullPath = " + dir / "clean.txt" + "\n";
        list += "referenceTrigger = " + std::to_string(reference) + "\n";
        WriteFile(dir / "list.txt", list);
        // The scratch directory is the working directory of the run. A recording that the list
        // names without a folder is found there.
        return RunProgram(OMBRIX_BINARY, {dir / "list.txt"}, dir.path());
    }
};

// The insertion's account as the environment's record tells it.
struct Account {
    // Two sums tie the counts together: stimulations = inserted + inRejectedTrials + notPlaced,
    // and kept = paired + the number of entries in unpairedTrials. For the clean file counted from
    // 0 that is 18 = 9 + 6 + 3 and 4 = 3 + 1.
    std::size_t stimulations, inserted, inRejectedTrials, notPlaced, kept, paired;
    std::string unpairedTrials;  // the list's numbers, blank-separated

    // Compares member by member, so a field added later takes part in the comparison without a
    // change here.
    bool operator==(const Account&) const = default;
};

// GoogleTest prints a value through this operator when a comparison fails; it writes the account
// as its two sums, so that the wrong term can be seen at once.
std::ostream& operator<<(std::ostream& out, const Account& a)
{
    return out << a.stimulations << " stimulations = " << a.inserted << " inserted + " << a.inRejectedTrials
               << " in rejected trials + " << a.notPlaced << " not placed; " << a.kept << " kept = " << a.paired
               << " paired + [" << a.unpairedTrials << "]";
}

// The count name of the record's "counts" (a whole number; 0 when absent).
std::size_t RecordCount(const std::string& record, const std::string& name)
{
    // The quotes on both sides keep a name from matching inside a longer one: "paired" is not
    // found in "unpairedTrials".
    const std::string key = "\"" + name + "\": ";
    const auto at = record.find(key);
    // stoul stops at the first character that is no digit, so the comma after the number does no
    // harm. An absent count cannot be told from a count of 0 here; the sums and the expected
    // accounts have to show it.
    return at == std::string::npos ? 0 : std::stoul(record.substr(at + key.size()));
}

Account RecordAccount(const std::string& record)
{
    // The values follow the order in which Account declares its members; changing that order alone
    // would mix up the counts without a compile error.
    Account a{RecordCount(record, "stimulations"),
              RecordCount(record, "inserted"),
              RecordCount(record, "inRejectedTrials"),
              RecordCount(record, "notPlaced"),
              RecordCount(record, "kept"),
              RecordCount(record, "paired"),
              ""};
    // An absent list leaves unpairedTrials empty, just as an empty list does.
    const auto open = record.find("\"unpairedTrials\": [");
    if (open != std::string::npos) {
        // The key with its opening bracket is 19 characters long. The text from there to the
        // closing bracket is taken, and reading it by words skips the line breaks and the
        // indentation between the numbers.
        std::istringstream list(record.substr(open + 19, record.find(']', open) - open - 19));
        for (std::string number; list >> number;) {
            // Each number but the last carries its comma: "6, 7" is read as "6," and "7" and comes
            // out as "6 7".
            if (number.back() == ',') number.pop_back();
            a.unpairedTrials += (a.unpairedTrials.empty() ? "" : " ") + number;
        }
    }
    return a;
}

// One row of the placement table. The members with defaults stand last so that a short row can
// stop after its warnings; a row that gives an account must also write out clean, reference and
// log before it.
struct PlacementCase {
    const char* what;
    std::vector<std::string> sync, reject;
    std::string stimulations;
    std::vector<std::string> expected;  // output marker definitions
    std::vector<std::string> warnings;  // a piece of each expected warning, <dir> for the study's directory
    std::optional<std::string> clean = std::nullopt;
    int reference = 20;
    std::string log = "20 Trial 1\n256 NewSegment 1\n";
    std::optional<Account> account = std::nullopt;  // checked when given; the identity always holds
};

// A study of trials opened by code 20 every 300 points from 300 on, each with stimulus 1 at +50
// and stimulus 2 at +100, and the recording after rejection that keeps the given trials (from 1),
// the trials of each inner list in one segment, the segments 350 points apart.
struct Layout {
    // The three lists and the stimulation text come from one set of positions, so a case built on
    // a Layout cannot disagree with itself through a miscounted number.
    std::vector<std::string> sync, reject, expected;
    std::string stimulations;  // codes 5, 1, 2 at each trial's three markers

    // With no segments the recording and the expected output stay empty while sync and
    // stimulations are still complete; cases use this when they take the other lists from
    // elsewhere.
    Layout(int trials, const std::vector<std::vector<int>>& segments)
    {
        // The synchronisation recording is one segment that holds the trials one after another,
        // rejected ones included.
        sync.push_back(Segment(1));
        for (int t = 1; t <= trials; ++t) {
            const auto ref = static_cast<std::uint32_t>(300 * t);
            for (const std::string& m : {Stim(20, ref), Stim(1, ref + 50), Stim(2, ref + 100)}) sync.push_back(m);
            for (const auto& [code, offset] : std::vector<std::pair<int, int>>{{5, 0}, {1, 50}, {2, 100}})
                stimulations +=
                    std::to_string(code) + " T" + std::to_string(t) + " " + std::to_string(ref + offset) + "\n";
        }
        // Positions count from 1. A segment with one trial has its reference marker at 51, which
        // leaves ref at 351 and starts the next segment at 401; a segment with two trials has them
        // at 51 and 351, and the next starts at 701.
        std::uint32_t start = 1;
        for (const std::vector<int>& segment : segments) {
            reject.push_back(Segment(start));
            expected.push_back(Segment(start));
            std::uint32_t ref = start + 50;
            // Only the number of trials in a segment shapes the markers, as the trials all look
            // alike. The trial numbers tell the reader which ones are meant, so {{1}, {3}, {5}}
            // and {{2}, {4}, {6}} give the same recording.
            for (std::size_t i = 0; i < segment.size(); ++i, ref += 300) {
                for (const auto& [code, offset] : std::vector<std::pair<int, int>>{{20, 0}, {1, 50}, {2, 100}}) {
                    reject.push_back(Stim(code, ref + offset));
                    expected.push_back(Stim(code, ref + offset));
                    // Stimulation 5 lies on the reference marker, so code 20 is followed by S2005,
                    // while stimuli 1 and 2 are followed by S2001 and S2002. Each inserted marker
                    // comes straight after the recording's own marker on that sample.
                    expected.push_back(EventStim(2000 + (code == 20 ? 5 : code), ref + offset));
                }
            }
            start = ref + 50;
        }
    }
};

// Each row is a run that must end with code 0, even where stimulations are not placed: these are
// told by warnings and counted, and the rest of the output is still made. A row fixes the complete
// list of markers, not just the inserted ones.
TEST(Insertion, PlacesStimulationsIntoTheirSegments)
{
    // A stimulation's place is its distance from its trial's reference marker, added to the
    // reference marker paired with that trial. With trial 2 rejected, trials 1 and 3 take the two
    // segments: 1100 - 1000 = 100 gives 101 + 100 = 201, and 5100 - 5000 = 100 gives 1101 + 100 =
    // 1201, while the one at 3100 is left out without a warning. The largest usable code is 63535,
    // since 63535 + 2000 = 65535 is the last value that fits 16 bits.
    const std::vector<PlacementCase> cases = {
        {"a stimulation at 1235 meets the synchronisation marker there and lands at 801",
         OneTrialSync(),
         OneTrialReject(),
         "5 Face 1235\n",
         OneTrialOutput({"Stimulus,S2005,801,1,0"}),
         {}},
        {"the second trial is rejected: the second segment gets the third trial",
         {Segment(1), Stim(20, 1000), Stim(1, 1100), Stim(20, 3000), Stim(1, 3100), Stim(20, 5000), Stim(1, 5100)},
         TwoSegmentOutput(),
         "1 One 1100\n2 Two 3100\n3 Three 5100\n",
         TwoSegmentOutput({"Stimulus,S2001,201,1,0"}, {"Stimulus,S2003,1201,1,0"}),
         {},
         "2\n"},
        {"two stimulations at one offset come out in reverse code order",
         OneTrialSync(),
         {Segment(1), Stim(20, 566), Stim(1, 801), Stim(2, 900)},
         "4 B 1235\n3 A 1235\n",
         {Segment(1), Stim(20, 566), Stim(1, 801), "Stimulus,S2004,801,1,0", "Stimulus,S2003,801,1,0", Stim(2, 900)},
         {}},
        {"segments after the last kept trial get nothing, and the count that does not match is reported",
         {Segment(1), Stim(20, 1000), Stim(1, 1100)},
         TwoSegmentOutput(),
         "1 One 1100\n",
         TwoSegmentOutput({"Stimulus,S2001,201,1,0"}),
         {"(330) Kept trials and segments cannot be paired one to one : 1 kept trials, 2 reference markers, 2 segments "
          "with a reference marker in <dir>/reject.eeg\n"},
         std::nullopt,
         20,
         "20 Trial 1\n256 NewSegment 1\n",
         Account{1, 1, 0, 0, 1, 1, ""}},
        {"a code whose EVENT_STIM code is no marker code is not placed",
         OneTrialSync(),
         OneTrialReject(),
         "65535 Max 1235\n-3 Negative 1235\n63536 Wraps 1235\n63535 Largest 1235\n",
         OneTrialOutput({"Stimulus,S65535,801,1,0"}),
         {"(350) EventStim Negative (-3) at 1235 of trial 1 not placed, its code is no EVENT_STIM code (0 to 63535) "
          ": line 2 of <dir>/stim.txt\n",
          "(350) EventStim Wraps (63536) at 1235 of trial 1 not placed, its code is no EVENT_STIM code (0 to 63535) "
          ": line 3 of <dir>/stim.txt\n",
          "(350) EventStim Max (65535) at 1235 of trial 1 not placed, its code is no EVENT_STIM code (0 to 63535) "
          ": line 1 of <dir>/stim.txt\n"},
         std::nullopt,
         20,
         "20 Trial 1\n256 NewSegment 1\n",
         Account{4, 1, 0, 3, 1, 1, ""}},
        {"a negative position is not placed, named with its line",
         OneTrialSync(),
         OneTrialReject(),
         "5 Face 1235\n6 Early -5\n",
         OneTrialOutput({"Stimulus,S2005,801,1,0"}),
         {"(350) EventStim Early (6) at -5 of no trial not placed, its position is no sample (1 to 4294967295) : "
          "line 2 of <dir>/stim.txt\n"},
         std::nullopt,
         20,
         "20 Trial 1\n256 NewSegment 1\n",
         Account{2, 1, 0, 1, 1, 1, ""}},
        {"two entries with one code and position are two stimulations",
         OneTrialSync(),
         OneTrialReject(),
         "5 Face 1235\n5 Face 1235\n",
         OneTrialOutput({"Stimulus,S2005,801,1,0", "Stimulus,S2005,801,1,0"}),
         {},
         std::nullopt,
         20,
         "20 Trial 1\n256 NewSegment 1\n",
         Account{2, 2, 0, 0, 1, 1, ""}},
        {"a stimulation after the last synchronisation marker is not placed, the others are",
         OneTrialSync(),
         OneTrialReject(),
         "5 Face 1235\n6 Late 1236\n",
         OneTrialOutput({"Stimulus,S2005,801,1,0"}),
         {"(350) EventStim Late (6) at 1236 of no trial not placed, after the last marker of the synchronisation "
          "recording : line 2 of <dir>/stim.txt\n"},
         std::nullopt,
         20,
         "20 Trial 1\n256 NewSegment 1\n",
         Account{2, 1, 0, 1, 1, 1, ""}},
        {"a stimulation between two markers gives one warning and no marker",
         {Segment(1), Stim(20, 1000), Stim(1, 1235), Stim(2, 1300)},
         {Segment(1), Stim(20, 566), Stim(1, 801), Stim(2, 866)},
         "6 Six 1235\n5 Face 1236\n7 Seven 1300\n",
         {Segment(1), Stim(20, 566), Stim(1, 801), "Stimulus,S2006,801,1,0", Stim(2, 866), "Stimulus,S2007,866,1,0"},
         {"(350) EventStim Face (5) at 1236 of trial 1 not placed, no marker of the synchronisation recording at its "
          "sample : line 2 of <dir>/stim.txt\n"}},
        {"without a reference trigger code the marker text carries the stimulation name",
         {Segment(1), Stim(0, 1000), Stim(1, 1235)},
         {Segment(1), Stim(0, 566), Stim(1, 801)},
         "5 Face 1235\n",
         {Segment(1), Stim(0, 566), Stim(1, 801), "Stimulus,Face,801,1,0"},
         {},
         std::nullopt,
         0,
         "0 Zero 1\n"},
        {"a stimulation at position 0 is skipped with a warning",
         OneTrialSync(),
         OneTrialReject(),
         "9 Early 0\n5 Face 1235\n",
         OneTrialOutput({"Stimulus,S2005,801,1,0"}),
         {"(350) EventStim Early (9) at 0 of no trial not placed, its position is no sample (1 to 4294967295) : line "
          "1 of <dir>/stim.txt\n"}},
        {"markers a segment cannot hold are reported each with its trial, the trial's others still go in",
         {Segment(1), Stim(20, 1000), Stim(1, 1100), Stim(2, 1200), Stim(3, 1300), Stim(20, 3000), Stim(1, 3100)},
         {Segment(1), Stim(20, 101), Stim(1, 201), Stim(3, 401), Segment(1001), Stim(20, 1101), Stim(1, 1201)},
         "1 One 1100\n2 Two 1200\n3 Three 1300\n4 Four 3100\n",
         {Segment(1), Stim(20, 101), Stim(1, 201), "Stimulus,S2001,201,1,0", Stim(3, 401), "Stimulus,S2003,401,1,0",
          Segment(1001), Stim(20, 1101), Stim(1, 1201), "Stimulus,S2004,1201,1,0"},
         {"(350) EventStim Two (2) at 1200 of trial 1 not placed, the recording holds no marker at its offset from the "
          "trial's reference marker : line 2 of <dir>/stim.txt\n"},
         std::nullopt,
         20,
         "20 Trial 1\n256 NewSegment 1\n",
         Account{4, 3, 0, 1, 2, 2, ""}},
        {"several kept trials in one segment are each paired by their own reference marker",
         Layout(8, {{1, 2}, {4, 5}, {7, 8}}).sync,
         Layout(8, {{1, 2}, {4, 5}, {7, 8}}).reject,
         Layout(8, {{1, 2}, {4, 5}, {7, 8}}).stimulations,
         Layout(8, {{1, 2}, {4, 5}, {7, 8}}).expected,
         {},
         "3 6\n",
         20,
         "20 Trial 1\n256 NewSegment 1\n",
         Account{24, 18, 6, 0, 6, 6, ""}},
        {"one segment per trial, kept trials at both ends",
         Layout(5, {{1}, {3}, {5}}).sync,
         Layout(5, {{1}, {3}, {5}}).reject,
         Layout(5, {{1}, {3}, {5}}).stimulations,
         Layout(5, {{1}, {3}, {5}}).expected,
         {},
         "2\n4\n",
         20,
         "20 Trial 1\n256 NewSegment 1\n",
         Account{15, 9, 6, 0, 3, 3, ""}},
        {"a reference trigger with a neighbour on the next sample still opens its trial",
         {Segment(1), Stim(20, 300), Stim(3, 301), Stim(1, 400), Stim(20, 600), Stim(3, 601), Stim(1, 700)},
         {Segment(1), Stim(20, 51), Stim(3, 52), Stim(1, 151), Segment(301), Stim(20, 351), Stim(3, 352), Stim(1, 451)},
         "7 A 300\n8 B 400\n7 A 600\n8 B 700\n",
         {Segment(1), Stim(20, 51), EventStim(2007, 51), Stim(3, 52), Stim(1, 151), EventStim(2008, 151), Segment(301),
          Stim(20, 351), EventStim(2007, 351), Stim(3, 352), Stim(1, 451), EventStim(2008, 451)},
         {},
         std::nullopt,
         20,
         "20 Trial 1\n256 NewSegment 1\n",
         Account{4, 4, 0, 0, 2, 2, ""}},
        {"a stimulation on the reference marker's sample lands in its own trial, whatever marker is listed first",
         {Segment(1), Stim(20, 1), Stim(1, 101), Response(301), Stim(20, 301), Stim(1, 401)},
         {Segment(1), Stim(20, 1), Stim(1, 101), Segment(501), Response(551), Stim(20, 551), Stim(1, 651)},
         "7 X 1\n7 Y 301\n8 Z 401\n",
         {Segment(1), Stim(20, 1), EventStim(2007, 1), Stim(1, 101), Segment(501), Response(551), Stim(20, 551),
          EventStim(2007, 551), Stim(1, 651), EventStim(2008, 651)},
         {},
         std::nullopt,
         20,
         "20 Trial 1\n256 NewSegment 1\n",
         Account{3, 3, 0, 0, 2, 2, ""}},
        {"a clean file counted from 0: the 0 is named, and the kept trial left over is reported",
         Layout(6, {}).sync,
         Layout(6, {{2}, {4}, {6}}).reject,
         Layout(6, {}).stimulations,
         Layout(6, {{1}, {3}, {5}}).expected,  // the codes of the trials the clean file keeps, in their order
         {"(300) Trial number 0 names no trial (trials are 1 to 6), nothing rejected : line 1 of <dir>/clean.txt\n",
          "(330) Kept trials and segments cannot be paired one to one : 4 kept trials, 3 reference markers, 3 segments "
          "with a reference marker in <dir>/reject.eeg\n",
          "(340) Trial 6 kept but not paired, no reference marker of <dir>/reject.eeg left for it : stimulations of "
          "<dir>/stim.txt\n",
          "(350) EventStim T6 (5) at 1800 of trial 6 not placed, its trial is paired with no reference marker of the "
          "recording : line 16 of <dir>/stim.txt\n",
          "(350) EventStim T6 (1) at 1850 of trial 6 not placed, its trial is paired with no reference marker of the "
          "recording : line 17 of <dir>/stim.txt\n",
          "(350) EventStim T6 (2) at 1900 of trial 6 not placed, its trial is paired with no reference marker of the "
          "recording : line 18 of <dir>/stim.txt\n"},
         "0 2 4\n",
         20,
         "20 Trial 1\n256 NewSegment 1\n",
         Account{18, 9, 6, 3, 4, 3, "6"}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new study and directory for each row, so that no output of an earlier row can be taken
        // for this one's.
        Study study;
        study.sync = c.sync;
        study.reject = c.reject;
        study.stimulations = c.stimulations;
        study.clean = c.clean;
        study.reference = c.reference;
        study.log = c.log;
        const auto r = study.Run();
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(Count(r.out, "ERROR in : "), 0u) << r.out;
        // The exact number is checked as well as the texts below, so a warning the row does not
        // expect fails it. The order of the warnings is left open here.
        EXPECT_EQ(Count(r.out, "WARNING in : "), c.warnings.size()) << r.out;
        for (std::string w : c.warnings) {
            // The directory is known only now that the study exists. Some warnings name two files,
            // hence the loop; 5 is the length of "<dir>".
            for (auto p = w.find("<dir>"); p != std::string::npos; p = w.find("<dir>"))
                w.replace(p, 5, study.dir.path());
            EXPECT_NE(r.out.find(w), std::string::npos) << r.out;
        }
        EXPECT_EQ(Definitions(ReadFile(study.Output("vmrk"))), c.expected);
        // Insertion changes markers only, so the samples must be the source's byte for byte.
        EXPECT_EQ(ReadFile(study.Output("eeg")), ReadFile(study.dir / "reject.eeg"));
        const Account account = RecordAccount(ReadFile(study.Output("summary.json")));
        // Holds for rows without an expected account too: no stimulation may drop out of the
        // counts unnoticed.
        EXPECT_EQ(account.stimulations, account.inserted + account.inRejectedTrials + account.notPlaced) << account;
        // The numbers are separated by single blanks, so there is one more number than blanks: "6"
        // has none and counts as 1. The empty text has to be treated apart, as it would count as 1
        // too.
        EXPECT_EQ(account.kept,
                  account.paired + (account.unpairedTrials.empty() ? 0 : 1 + Count(account.unpairedTrials, " ")))
            << account;
        if (c.account) {
            EXPECT_EQ(account, *c.account);
        }
    }
}

// Both recordings must be one session: offsets are times matched through each recording's rate,
// a pairing holds only where trial and place hold the same markers (or the segment dates say so),
// and a stimulation finds a merged marker at either of its samples. Each case is a shape that once
// gave "done" with EVENT_STIM markers in another trial's place or lost for a false reason.
TEST(Insertion, HoldsBothRecordingsToOneSession)
{
    // A row of this table differs from a PlacementCase in that its warnings are complete lines
    // compared in order, and in that pieces of the record are looked for. An empty clean text
    // means that there is no clean file.
    struct SessionCase {
        const char* what;
        std::vector<std::string> sync, reject;
        std::string stimulations, clean, rejectInterval;
        std::vector<std::string> expected;  // the output's marker definitions
        std::vector<std::string> warnings;  // every warning line after "WARNING in : <location> ", <dir> the study's
        std::vector<std::string> record;    // pieces of the record
    };
    // The two times take the place of the fixed one in Segment, so that a segment tells when it
    // began and trials can be paired by date.
    auto dated = [](int position, const std::string& hhmmss, const std::string& micro) {
        return testsupport::SegmentStart(position, hhmmss, micro);
    };
    // Four trials of other contents, the second rejected. The recording after rejection holds the
    // first trial and the second's reference marker at the end of a piece, then a piece that
    // begins after the third trial's reference marker and runs on through the fourth.
    const std::vector<std::string> fourTrials = {
        Segment(1),    Stim(20, 101), Stim(1, 131), Stim(2, 171),  Stim(20, 301), Stim(1, 321), Stim(2, 391),
        Stim(20, 501), Stim(1, 561),  Stim(2, 581), Stim(20, 701), Stim(1, 711),  Stim(2, 761)};
    // The first piece lies 90 samples before the synchronisation recording: 101 becomes 11, and
    // trial 2's reference marker at 301 becomes 211. The second lies 290 before it, so 561 becomes
    // 271 and trial 4's 701 becomes 411. Its start at 221 answers to 511, just past trial 3's
    // reference marker at 501, which is why that marker is absent.
    auto pieces = [](const std::string& first, const std::string& second) {
        return std::vector<std::string>{first,        Stim(20, 11), Stim(1, 41),   Stim(2, 81),  Stim(20, 211), second,
                                        Stim(1, 271), Stim(2, 291), Stim(20, 411), Stim(1, 421), Stim(2, 471)};
    };
    const std::string nine =
        "5 Ref1 101\n1 One1 131\n2 Two1 171\n5 Ref3 501\n1 One3 561\n2 Two3 581\n"
        "5 Ref4 701\n1 One4 711\n2 Two4 761\n";
    // Six of the nine go in, those of trials 1 and 4. The marker at 211 is the rejected trial's,
    // and those at 271 and 291 are trial 3's without its reference marker, so nothing may follow
    // any of the three.
    auto placedNine = [](const std::string& first, const std::string& second) {
        return std::vector<std::string>{
            first,        Stim(20, 11),        EventStim(2005, 11),  Stim(1, 41),  EventStim(2001, 41),
            Stim(2, 81),  EventStim(2002, 81), Stim(20, 211),        second,       Stim(1, 271),
            Stim(2, 291), Stim(20, 411),       EventStim(2005, 411), Stim(1, 421), EventStim(2001, 421),
            Stim(2, 471), EventStim(2002, 471)};
    };
    const std::string notPlaced = "(350) EventStim ";
    // In the first row an interval of 2000 halves the rate. The cue lies 100 samples, so 100 ms,
    // after its reference marker, which is 50 samples here: 101 + 50 = 151. The offset 1104 - 1001
    // = 103 would be 51.5 samples, so that stimulation is refused although the recording has a
    // marker close by at 153.
    const std::vector<SessionCase> cases = {
        {"the recording after rejection at half the rate: offsets are times, an odd one falls between samples",
         {Segment(1), Stim(20, 1001), Stim(3, 1101), Stim(5, 1104), Stim(4, 1201)},
         {Segment(1), Stim(20, 101), Stim(3, 151), Stim(5, 153), Stim(4, 201)},
         "6 Cue 1101\n6 Cue 1101\n7 Odd 1104\n8 Target 1201\n",
         "",
         "2000",
         {Segment(1), Stim(20, 101), Stim(3, 151), EventStim(2006, 151), EventStim(2006, 151), Stim(5, 153),
          Stim(4, 201), EventStim(2008, 201)},
         {"(320) Sampling rates differ, offsets matched in time : 1000 Hz in <dir>/sync.vhdr , 500 Hz in "
          "<dir>/reject.eeg",
          notPlaced + "Odd (7) at 1104 of trial 1 not placed, its offset falls between two samples of the recording : "
                      "line 3 of <dir>/stim.txt"},
         {"\"syncRate\": 1000,", "\"recordingRate\": 500,", "\"betweenSamples\": 1,", "\"inserted\": 3,"}},
        {"a piece holding a rejected trial's reference marker and a trial whose reference marker was cut "
         "away: no shift, the trial without a place is named",
         fourTrials,
         pieces(Segment(1), Segment(221)),
         nine,
         "2\n",
         "1000",
         placedNine(Segment(1), Segment(221)),
         {"(344) Trial 3 kept but not paired, its markers differ from those at its reference marker at 211 of "
          "<dir>/reject.eeg : stimulations of <dir>/stim.txt",
          notPlaced + "Ref3 (5) at 501 of trial 3 not placed, its trial's markers differ from the recording's where "
                      "it would stand : line 4 of <dir>/stim.txt",
          notPlaced + "One3 (1) at 561 of trial 3 not placed, its trial's markers differ from the recording's where "
                      "it would stand : line 5 of <dir>/stim.txt",
          notPlaced + "Two3 (2) at 581 of trial 3 not placed, its trial's markers differ from the recording's where "
                      "it would stand : line 6 of <dir>/stim.txt"},
         {"\"paired\": 2,", "\"unpairedTrials\": [\n      3\n    ]", "\"trialContentDiffers\": 3,"}},
        {"the same with segment dates in both recordings: the dates pair, the trial without its reference "
         "marker has none left",
         [&] {
             std::vector<std::string> sync = fourTrials;
             // The dates agree with the positions at 1000 microseconds a sample. The first piece
             // begins 90 samples after this start, so at 090000, and the second at 511, which is
             // 510 samples after it, so at 510000.
             sync[0] = dated(1, "100000", "000000");
             return sync;
         }(),
         pieces(dated(1, "100000", "090000"), dated(221, "100000", "510000")),
         nine,
         "2\n",
         "1000",
         placedNine(dated(1, "100000", "090000"), dated(221, "100000", "510000")),
         {"(340) Trial 3 kept but not paired, no reference marker of <dir>/reject.eeg left for it : stimulations of "
          "<dir>/stim.txt",
          notPlaced + "Ref3 (5) at 501 of trial 3 not placed, its trial is paired with no reference marker of the "
                      "recording : line 4 of <dir>/stim.txt",
          notPlaced + "One3 (1) at 561 of trial 3 not placed, its trial is paired with no reference marker of the "
                      "recording : line 5 of <dir>/stim.txt",
          notPlaced + "Two3 (2) at 581 of trial 3 not placed, its trial is paired with no reference marker of the "
                      "recording : line 6 of <dir>/stim.txt"},
         {"\"paired\": 2,", "\"trialNotPaired\": 3,"}},
        {"back-to-back triggers: a stimulation on either sample of the merged pair goes in on its own sample",
         {Segment(1), Stim(20, 101), Stim(1, 201), Stim(2, 202), Stim(3, 301), Stim(4, 302)},
         {Segment(1), Stim(20, 11), Stim(1, 111), Stim(2, 112), Stim(3, 211), Stim(4, 212)},
         "5 A 201\n6 B 202\n7 C 302\n7 D 302\n",
         "",
         "1000",
         {Segment(1), Stim(20, 11), Stim(1, 111), EventStim(2005, 111), Stim(2, 112), EventStim(2006, 112),
          Stim(3, 211), Stim(4, 212), EventStim(2007, 212), EventStim(2007, 212)},
         {},
         {"\"inserted\": 4,", "\"notPlaced\": 0,"}},
        {"more than five kept trials left over are all named, in runs",
         Layout(23, {}).sync,
         Layout(23, {{1}, {2}, {3}, {4}, {5}}).reject,
         "5 T1 300\n",
         "21\n22\n",
         "1000",
         [] {
             std::vector<std::string> out = Layout(23, {{1}, {2}, {3}, {4}, {5}}).reject;
             // The one stimulation, at 300, lies on trial 1's reference marker. Index 2 is the
             // place after the segment start and the reference marker at 51. Of 23 trials 21 are
             // kept and five paired, which leaves the 16 named: 6 to 20 and 23.
             out.insert(out.begin() + 2, EventStim(2005, 51));
             return out;
         }(),
         {"(330) Kept trials and segments cannot be paired one to one : 21 kept trials, 5 reference markers, 5 "
          "segments with a reference marker in <dir>/reject.eeg",
          "(342) 16 trials kept but not paired, no reference marker of <dir>/reject.eeg left for them : trials "
          "6-20, 23 ; stimulations of <dir>/stim.txt"},
         {"\"unpairedTrials\": [\n      6,"}},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.what);
        Study study;
        study.sync = c.sync;
        study.reject = c.reject;
        study.stimulations = c.stimulations;
        // Setting the field even to an empty text would write a clean file and name it in the
        // list.
        if (!c.clean.empty()) study.clean = c.clean;
        study.rejectInterval = c.rejectInterval;
        const auto r = study.Run();
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        std::vector<std::string> warnings;
        // The line number in brackets stays part of what is compared, so moving a warning within
        // its source file changes the expected texts.
        const std::string prefix = "WARNING in : lib/lumevalib/lumevalib/BrainampVmrk.cpp ";
        std::istringstream out(r.out);
        for (std::string line; std::getline(out, line);)
            if (line.rfind(prefix, 0) == 0) warnings.push_back(line.substr(prefix.size()));
        std::vector<std::string> expected;
        for (std::string w : c.warnings) {
            for (auto p = w.find("<dir>"); p != std::string::npos; p = w.find("<dir>"))
                w.replace(p, 5, study.dir.path());
            expected.push_back(w);
        }
        // Comparing whole lists checks the order and shows a surplus or absent warning, which a
        // search for single pieces would not.
        EXPECT_EQ(warnings, expected) << r.out;
        EXPECT_EQ(Definitions(ReadFile(study.Output("vmrk"))), c.expected);
        const std::string record = ReadFile(study.Output("summary.json"));
        // Trials and stimulations without a place are told in the record but do not make the
        // environment a failed one.
        EXPECT_NE(record.find("\"status\": \"done\""), std::string::npos);
        for (const std::string& piece : c.record) EXPECT_NE(record.find(piece), std::string::npos) << piece << record;
    }
}

// The counts of the log come from the output's markers, not from the log of the synchronisation
// recording, whose part is to give the names.
TEST(Insertion, CodeLogNamesAndCountsEveryCodeOfTheOutput)
{
    Study study;
    // A second marker of code 1, with no stimulation on its sample, so that the expected count of
    // that code is 2.
    study.reject.push_back(Stim(1, 900));
    // The 7 is meant to differ from the 2 expected below: a log that merely copied its source
    // would fail.
    study.log = "1 Cue 7\n20 Trial 1\n256 NewSegment 1\n";
    ASSERT_EQ(study.Run().code, 0);
    // The whole text is compared, so the column widths and the ascending order of the codes are
    // fixed too. The inserted code 2005 has no entry in the source log and takes the name Face
    // from its stimulation.
    EXPECT_EQ(ReadFile(study.Output("eeg.event.txt")),
              "1         Cue                            2\n"
              "20        Trial                          1\n"
              "256       NewSegment                     1\n"
              "2005      Face                           1\n");
}

// The output triple is named after the data file however the list names the
// recording, and its header names the output files whatever the order and
// spacing of its keys, also when the copy lands beside the source.
TEST(Insertion, OutputHeaderNamesTheOutputFiles)
{
    // The fields of a row are passed on to the Study fields of the same meaning; withoutFolder
    // sets recordingWithoutFolder.
    const struct {
        const char* what;
        bool markerFileFirst, spacedKeys, defaultOutput, withoutFolder;
        std::string recording;
    } cases[] = {
        {"keys in the usual order", false, false, false, false, "reject.eeg"},
        {"marker file key first, recording named by its header", true, false, false, false, "reject.vhdr"},
        {"keys written with blanks, output beside the source", false, true, true, false, "reject.eeg"},
        {"keys written with blanks, named by its markers", true, true, false, false, "reject.vmrk"},
        {"recording named without a folder", false, false, true, true, "reject.eeg"},
        {"header named without a folder", false, true, false, true, "reject.vhdr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Study study;
        study.markerFileFirst = c.markerFileFirst;
        study.spacedKeys = c.spacedKeys;
        study.defaultOutput = c.defaultOutput;
        study.recordingWithoutFolder = c.withoutFolder;
        study.recording = c.recording;
        const auto r = study.Run();
        // Ends the test here on failure, since what follows reads files that only a successful run
        // has written.
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(Count(r.out, "ERROR in : ") + Count(r.out, "WARNING in : "), 0u) << r.out;
        EXPECT_EQ(ReadFile(study.Output("eeg")), ReadFile(study.dir / "reject.eeg"));
        EXPECT_EQ(Definitions(ReadFile(study.Output("vmrk"))), OneTrialOutput({"Stimulus,S2005,801,1,0"}));
        // Derived from the source header, so that all the rest of the text, with its blanks and
        // key order, must come through unchanged: "DataFile = reject.eeg" becomes "DataFile =
        // stim-reject.eeg". Only the first occurrence of each name is replaced.
        std::string expected = ReadFile(study.dir / "reject.vhdr");
        for (const std::string& file : {std::string("reject.eeg"), std::string("reject.vmrk")})
            expected.replace(expected.find(file), file.size(), "stim-" + file);
        EXPECT_EQ(ReadFile(study.Output("vhdr")), expected);
    }
}

// A header is read for the recording it belongs to: one that names another
// recording's data file would bring that recording's header and markers.
TEST(Insertion, AHeaderNamingAnotherRecordingsDataIsRefused)
{
    Study study;
    // The list has to name the header for this case, so that the data file is looked up through
    // the header's DataFile key.
    study.recording = "reject.vhdr";
    // The other recording is complete and has the same markers as the usual one. The refusal can
    // then come only from the names that differ, not from a file that cannot be found.
    WriteFile(study.dir / "other.vhdr", Header("other"));
    WriteFile(study.dir / "other.vmrk", testsupport::MarkerText(OneTrialReject()));
    WriteFile(study.dir / "other.eeg", Samples(3000));
    // Written by Run: reject.vhdr names other.eeg.
    study.prepareHeader = [](std::string& text) { text.replace(text.find("reject.eeg"), 10, "other.eeg"); };
    const auto r = study.Run();
    EXPECT_EQ(r.code, 252);
    // The cause comes first, then the line that gives up the recording, then the closing lines
    // with the failed environment. What the program prints before them is not compared.
    const std::string tail =
        "\nERROR in : lib/lumevalib/lumevalib/BrainampVhdr.cpp (312) BrainampVhdr::ResolveDataFile "
        "header names the data file of another recording " +
        study.dir / "reject.vhdr" + " -> " + study.dir / "other.eeg" +
        "\n"
        "\nERROR in : lib/lumevalib/lumevalib/Types.h (13) Invalid BRAINAMP file " +
        study.dir / "reject.vhdr" + "\n" +
        testsupport::OmbrixEnd("1 environment: 0 done, 1 failed (" + study.dir / "list.txt" + " line 1)");
    EXPECT_TRUE(r.out.ends_with(tail)) << r.out;
    // Looks under both names the output could have taken, that of the data file and that of the
    // header.
    EXPECT_FALSE(testsupport::Exists(study.dir / "out/stim-other.vhdr"));
    EXPECT_FALSE(testsupport::Exists(study.Output("vhdr")));
}

// Each case breaks one input of an otherwise good study. The run must end with the cause, the line
// that gives up the insertion and the closing account, and leave neither header nor marker file in
// the output folder.
TEST(Insertion, UnusableInputsFailTheEnvironmentWithoutOutput)
{
    struct FailureCase {
        const char* what;
        // Plain function pointers are enough, as the lambdas capture nothing. The expected text is
        // a function as well, because it holds paths of a study that does not exist until the loop
        // makes it.
        void (*prepare)(Study&);
        std::string (*report)(const Study&);
    };
    const FailureCase cases[] = {
        {"clean file that cannot be read", [](Study& s) { s.cleanIsDirectory = true; },
         [](const Study& s) { return "(266) Reading aesCleanFile file " + s.dir / "clean.txt" + " \n"; }},
        {"reference trigger missing from the stimulation log", [](Study& s) { s.log = "21 Other 1\n"; },
         [](const Study& s) {
             // The file named is the log beside the synchronisation recording, where the reference
             // code 20 is looked up. The case replaces its entry with code 21 and leaves the list
             // asking for 20.
             return "(269) Processing reference trigger in file " + s.dir / "sync.eeg.event.txt" + " \n";
         }},
        {"event-stimulation file missing", [](Study& s) { s.stimulationsMissing = true; },
         [](const Study& s) { return "(273) Reading eventStimFileName file " + s.dir / "stim.txt" + " \n"; }},
        {"event-stimulation file with no entry",
         [](Study& s) { s.stimulations = "5 Face Left 1235\n"; },  // its one line is skipped with a warning
         [](const Study& s) {
             return "(276) EventStimFileName file " + s.dir / "stim.txt" + " is empty (size = 0) \n";
         }},
        {"synchronisation marker file without markers", [](Study& s) { s.sync = {}; },
         [](const Study& s) { return "(291) VMRK file " + s.dir / "sync.vmrk" + " holds no marker (size = 0) \n"; }},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Study study;
        c.prepare(study);
        const auto r = study.Run();
        const std::string report =
            "\nERROR in : " + kVmrkLocation + " " + c.report(study) +
            "\nERROR in : lib/lumevalib/lumevalib/Types.h (13) Inserting EVENT_STIM in file \n" +
            testsupport::OmbrixEnd("1 environment: 0 done, 1 failed (" + study.dir / "list.txt" + " line 1)");
        // Must hold before the subtraction below: with an output shorter than the report the
        // unsigned difference would wrap round and substr would throw.
        ASSERT_GE(r.out.size(), report.size());
        EXPECT_EQ(r.out.substr(r.out.size() - report.size()), report);
        EXPECT_EQ(r.code, 252);
        EXPECT_FALSE(testsupport::Exists(study.Output("vhdr")));
        EXPECT_FALSE(testsupport::Exists(study.Output("vmrk")));
    }
}

// A save that cannot write a file of the copy because of that file's own place (a folder in its
// way) fails the environment, with the line that ends it; the run goes on to its end.
TEST(Insertion, SaveThatCannotWriteFailsTheEnvironment)
{
    // The four files are written in this order and the save stops at the first
    // that cannot be: what came before stays, nothing after it is written.
    const std::vector<std::string> order = {"vhdr", "vmrk", "eeg", "eeg.event.txt"};
    // Each report names the file that was not saved and the system's cause.
    const std::vector<std::string> lastReport = {
        "Brainamp.cpp (469) Brainamp::myVhdr.SaveEegLab, EISDIR, Is a directory : ",
        "Brainamp.cpp (472) Brainamp::myVmrk.SaveEegLab, EISDIR, Is a directory : ",
        "Brainamp.cpp (475) Brainamp::myEEG.SaveEegLab, EISDIR, Is a directory : ", "Opening log file :  "};
    // Each round blocks one of the four files in a new study, so the index of the blocked file
    // alone tells which others must exist.
    for (std::size_t blocked = 0; blocked < order.size(); ++blocked) {
        SCOPED_TRACE(order[blocked]);
        Study study;
        // Permissions stop nothing for root: a directory where the file goes does.
        ASSERT_TRUE(std::filesystem::create_directories(study.Output(order[blocked])));
        const auto r = study.Run();
        // This message names the data file of the copy whichever of the four files was blocked;
        // the file at fault is told by the last report on the standard output.
        EXPECT_EQ(r.err, "!!! Error saving data as  EegLab format -> " + study.Output("eeg") + "\n");
        EXPECT_EQ(r.code, 252);
        const std::string report =
            lastReport[blocked] + study.Output(order[blocked]) + "\n" +
            testsupport::OmbrixEnd("1 environment: 0 done, 1 failed (" + study.dir / "list.txt" + " line 1)");
        EXPECT_TRUE(r.out.ends_with(report)) << r.out;
        for (std::size_t other = 0; other < order.size(); ++other) {
            // The blocked path is skipped because the directory put there exists in any case and
            // would say nothing about the save.
            if (other == blocked) continue;
            // With the data file blocked (index 2) the header and the marker file must exist and
            // the code log must not.
            EXPECT_EQ(testsupport::Exists(study.Output(order[other])), other < blocked) << order[other];
        }
    }
}

// The generated example study, run as a user would, read back with our own
// readers: every source marker and sample intact, every stimulation of a kept
// trial inserted, every code of the output counted in its log.
TEST(Insertion, ExampleStudyComesBackWhole)
{
    TempDir dir;
    const std::string study = dir / "study";
    // Everything below reads the files made here, so a failure ends the test at once.
    ASSERT_EQ(RunProgram(OMBRIX_MAKE_STUDY, {study}).code, 0);
    const auto r = RunProgram(OMBRIX_BINARY, {study + "/study.txt"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "ERROR in : ") + Count(r.out, "WARNING in : "), 0u) << r.out;
    const std::string output = study + "/out/s01_stim-s01_reject";

    EXPECT_EQ(ReadFile(output + ".eeg"), ReadFile(study + "/s01_reject.eeg"));
    RunContext console;
    BrainampEEG<std::int16_t> samples(console);
    ASSERT_TRUE(samples.Process(output + ".eeg"));
    // A sample is a 16-bit value, two bytes, so twice the number of values must give the size of
    // the source data file; a reader that stopped early would fall short.
    EXPECT_EQ(samples.values.size() * 2, ReadFile(study + "/s01_reject.eeg").size());

    // Which stimulations belong to kept trials.
    std::vector<std::uint32_t> trialStarts;
    // The number of insertions to expect is worked out here from the study's own files,
    // independently of the program's account of them.
    BrainampVmrk sync;
    sync.Process(console, study + "/s01_sync.vmrk", true);
    // Stimulus code 20 opens a trial in this study. The reader's positions are one less than those
    // of the stimulation file, so 1 is added to compare the two.
    for (const CMarker& m : sync.markers)
        if (m.kind == Stimulus && m.code == 20) trialStarts.push_back(m.position + 1);
    std::istringstream cleanText(ReadFile(study + "/s01_clean.txt"));
    // Trials count from 1, so index 0 stays unused and one more element is needed. With at, a
    // clean file that names a trial beyond the last throws instead of writing past the end.
    std::vector<bool> rejected(trialStarts.size() + 1, false);
    for (std::size_t n; cleanText >> n;) rejected.at(n) = true;
    std::istringstream stimText(ReadFile(study + "/s01_stim.txt"));
    std::size_t expectedInserted = 0;
    std::string name;
    // Reads code, name and position until the text ends. Afterwards trial is the number of
    // reference markers at or before the position: with trials opening at 1000 and 3000, a
    // stimulation at 3000 or 3100 belongs to trial 2 and one at 999 to none.
    for (std::uint32_t code, position; stimText >> code >> name >> position;) {
        std::size_t trial = 0;
        while (trial < trialStarts.size() && trialStarts[trial] <= position) ++trial;
        // Stimulations before the first trial or in a rejected one are not expected in the output.
        // Each of the others is, since the run above gave no warning.
        if (trial > 0 && !rejected[trial]) ++expectedInserted;
    }
    // Without this a study that has nothing to insert would pass with 0 equal to 0.
    ASSERT_GT(expectedInserted, 0u);

    BrainampVmrk source, copy;
    source.Process(console, study + "/s01_reject.vmrk", true);
    copy.Process(console, output + ".vmrk", true);
    std::vector<std::string> kept, sourceTexts;
    std::map<std::uint16_t, std::uint16_t> counts;
    std::size_t inserted = 0;
    for (const CMarker& m : copy.markers) {
        // Markers with code 0 are left out, so the log is expected to have no entry for them.
        if (m.code != 0) ++counts[m.code];
        // Codes from 2000 on are taken for inserted ones. Should a source marker have such a code,
        // it would be absent from kept and the comparison of the texts would fail.
        if (m.code >= 2000)
            ++inserted;
        else
            kept.emplace_back(m.text);
    }
    for (const CMarker& m : source.markers) sourceTexts.emplace_back(m.text);
    // Texts are compared in file order, so a source marker that was lost, changed or moved past
    // another is noticed, wherever the inserted ones stand between them.
    EXPECT_EQ(kept, sourceTexts);
    EXPECT_EQ(inserted, expectedInserted);

    StimulationMap log;
    ASSERT_TRUE(StimulationMap::Read(context, output + ".eeg.event.txt", log));
    // With as many entries as there are codes in the output, and each of those codes checked
    // below, the log can hold no entry for a code that the output does not have.
    ASSERT_EQ(log.size(), counts.size());
    for (const auto& [code, count] : counts) {
        EXPECT_EQ(log[code].count, count) << code;
        EXPECT_FALSE(log[code].name.empty()) << code;
    }
}

}  // namespace
