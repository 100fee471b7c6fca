// Every report the system writes, in one table: its id, kind, location text, line and message.
// The location and line are part of each report's text, which users and their scripts read;
// they are kept here as they were first published and never follow the source.
// A message holds "{}" where a variable part goes; the caller passes those parts in order.
// tests/fixtures/reports/sites.txt keeps the expected line of every entry: a changed text shows
// there as one changed line.
#pragma once

#include <cstdint>
#include <span>

namespace ReportLocation {
inline constexpr const char* Types = "lib/lumevalib/lumevalib/Types.h";
// Serves two sections of the table, the recording and its MAT file. The rows are grouped by
// subject and not sorted by line: the recording rows run from 72 to 86 and then from 469 to 475,
// while the MAT rows, 96 to 118, follow much later. RecordingGapNotRestored is the one Warning
// here; the other rows are Errors.
inline constexpr const char* Brainamp = "lib/lumevalib/lumevalib/Brainamp.cpp";
// Its rows are all Errors about the header, from the channel count and sampling interval (69 to
// 73) to finding the data file (312 and 335).
inline constexpr const char* BrainampVhdr = "lib/lumevalib/lumevalib/BrainampVhdr.cpp";
// VmrkMemoryUnread under this location and VhdrMemoryUnread under BrainampVhdr carry the same
// message, so only location and line separate them: 223 here, 269 there. The insertion rows also
// use this constant. Several of those have variable parts: InsertionTrialEventsLost takes three,
// in the order trial, number of events lost, and position of the reference marker.
inline constexpr const char* BrainampVmrk = "lib/lumevalib/lumevalib/BrainampVmrk.cpp";
// Its five rows are all Errors: two for reading the data file (63 and 66), one for placing missing
// segments (112) and two for opening the source and the copy when saving (160 and 164).
inline constexpr const char* BrainampEEG = "lib/lumevalib/lumevalib/BrainampEEG.cpp";
inline constexpr const char* MemoryFile = "lib/lumevalib/lumevalib/MemoryFile.cpp";
inline constexpr const char* File = "lib/lumevalib/lumevalib/File.cpp";
// Used by LineSkipped alone, which is a Warning because the line that does not parse is passed
// over.
inline constexpr const char* TextScan = "lib/lumevalib/lumevalib/TextScan.cpp";
// The last two of its four rows, 90 and 96, have messages that end in a colon but hold no "{}", so
// they take no variable part; the colon belongs to the text.
inline constexpr const char* OmbrixList = "lib/lumevalib/lumevalib/OmbrixList.cpp";
inline constexpr const char* EventStimMap = "lib/lumevalib/lumevalib/EventStimMap.cpp";
inline constexpr const char* StimulationMap = "lib/lumevalib/lumevalib/StimulationMap.cpp";
// The only location used by ParseAbort rows, and the only path with a further directory, asc. For
// AscSampleBeforeLast the log prefix is "lib/lumevalib/lumevalib/asc/AscRawData.cpp::353 ". Eight
// of those rows share the message "Corrupted ASC file ", so the line in that prefix is what shows
// which check ended the parse; giving two of them the same line would lose that.
inline constexpr const char* Asc = "lib/lumevalib/lumevalib/asc/AscRawData.cpp";
}  // namespace ReportLocation

// An Error or a Warning is written by Report. A ParseAbort ends the ASC reader's parse: its
// message and the place in the file go to the console, and "<location>::<line> " before them to
// the reader's log.
enum class ReportKind : std::uint8_t { Error, Warning, ParseAbort };

// X(id, kind, location, line, message)
#define OMBRIX_REPORT_SITES(X)                                                                                      \
    /* The driver and the environment check */                                                                      \
    X(DriverInvalidBrainamp, Error, Types, 13, "Invalid BRAINAMP file")                                             \
    X(DriverInvalidEvent, Error, Types, 13, "Invalid EVENT file")                                                   \
    X(DriverProcessingBrainamp, Error, Types, 13, "Processing BRAINAMP file")                                       \
    X(DriverInsertingEventStim, Error, Types, 13, "Inserting EVENT_STIM in file")                                   \
    X(DriverRecordNotWritten, Warning, Types, 13, "Writing the environment's record")                               \
    X(EnvironmentFileMissing, Error, Types, 13, "File does not exist : ")                                           \
    /* The list of environments */                                                                                  \
    X(ListUnread, Error, OmbrixList, 64, "OmbrixList::OmbrixList::File::ReadInString")                              \
    X(ListLineTooLong, Error, OmbrixList, 84, "OmbrixList::OmbrixList::line too long")                              \
    X(ListBlockWithoutReferenceTrigger, Error, OmbrixList, 90, "OmbrixList::Read block without referenceTrigger :") \
    X(ListReferenceTriggerFirst, Error, OmbrixList, 96, "OmbrixList::Read referenceTrigger first in block :")       \
    /* Whole files */                                                                                               \
    X(FileMissing, Error, File, 87, "File don't extist")                                                            \
    X(FileTooLarge, Error, File, 98, "File too large to be held in memory")                                         \
    X(FileNotCreated, Error, File, 98, "File creating file")                                                        \
    X(FileReadMissing, Error, File, 195, "File::Read::File::Exists")                                                \
    X(FileReadUnopened, Error, File, 201, "File::Read::File::pf")                                                   \
    X(FileReadInStringMissing, Error, File, 211, "File::ReadInString::Exists")                                      \
    X(FileReadInStringTooLarge, Error, File, 214, "File::ReadInString::resize")                                     \
    X(FileWriteUnopened, Error, File, 227, "File::Write::pf")                                                       \
    X(FileMkdirFailed, Error, File, 259, "File::Mkdir::{}")                                                         \
    X(FileRemoveFailed, Error, File, 336, "File::Remove::remove")                                                   \
    X(MemoryFileUnread, Error, MemoryFile, 18, "MemoryFile::Read::File::ReadInString")                              \
    X(MemoryFileUnwritten, Error, MemoryFile, 26, "MemoryFile::Write::File::WriteFromString")                       \
    X(LineSkipped, Warning, TextScan, 20, "Line does not parse, skipped :")                                         \
    /* The recording */                                                                                             \
    X(RecordingHeaderUnread, Error, Brainamp, 72, "Brainamp::Process::myVhdr.Process")                              \
    X(RecordingMarkersUnread, Error, Brainamp, 74, "Brainamp::Process::myVmrk.Process")                             \
    X(RecordingDataUnread, Error, Brainamp, 78, "Brainamp::Process::myEEG.Process")                                 \
    X(RecordingGapNotRestored, Warning, Brainamp, 86, "Brainamp::ProcessDataSegments gap too large, not restored")   \
    X(RecordingHeaderNotSaved, Error, Brainamp, 469, "Brainamp::myVhdr.SaveEegLab")                                 \
    X(RecordingMarkersNotSaved, Error, Brainamp, 472, "Brainamp::myVmrk.SaveEegLab")                                \
    X(RecordingDataNotSaved, Error, Brainamp, 475, "Brainamp::myVmrk.SaveEegLab")                                   \
    X(VhdrChannelCountOutOfRange, Error, BrainampVhdr, 69, "BrainampVhdr::Process NumberOfChannels out of range")   \
    X(VhdrNoChannel, Error, BrainampVhdr, 70, "BrainampEEG::Process nbChannels < 1")                                \
    X(VhdrSamplingIntervalOutOfRange, Error, BrainampVhdr, 71, "BrainampVhdr::Process SamplingInterval out of range") \
    X(VhdrChannelLinesOverclaimed, Error, BrainampVhdr, 73,                                                         \
      "BrainampVhdr::Process channel lines claimed by too many channels")                                           \
    X(VhdrMemoryUnread, Error, BrainampVhdr, 269, "BrainampVhdr::SaveLumeva::MemoryFile::Read")                     \
    X(VhdrDataFileOfAnotherRecording, Error, BrainampVhdr, 312,                                                     \
      "BrainampVhdr::ResolveDataFile header names the data file of another recording")                              \
    X(VhdrHeaderUnread, Error, BrainampVhdr, 335, "BrainampVhdr::ResolveDataFile header can not be read")           \
    X(VmrkMemoryUnread, Error, BrainampVmrk, 223, "BrainampVhdr::SaveLumeva::MemoryFile::Read")                     \
    X(VmrkMarkerNumberRepeated, Warning, BrainampVmrk, 229, "BrainampVmrk::Process marker number repeated :")        \
    X(VmrkMarkerNumberMissing, Warning, BrainampVmrk, 230, "BrainampVmrk::Process marker number missing :")         \
    X(EegDataFileMissing, Error, BrainampEEG, 63, "BrainampEEG::Process::File::Exists")                             \
    X(EegDataFileUnread, Error, BrainampEEG, 66, "BrainampEEG::Process::File::Read")                                \
    X(EegSegmentsNotPlaced, Error, BrainampEEG, 112, "BrainampEEG::InsertMissingSegments::reserve")                 \
    X(EegSourceUnopened, Error, BrainampEEG, 160, "BrainampEEG::SaveData::File::OpenRead")                          \
    X(EegCopyUnopened, Error, BrainampEEG, 164, "BrainampEEG::SaveData::File::OpenWrite")                           \
    /* The recording's MAT file */                                                                                  \
    X(MatRawDataNotSaved, Error, Brainamp, 96, "Brainamp::SaveMatFile::myEEG.SaveRawData")                          \
    X(MatDataStructMissing, Error, Brainamp, 102, "Brainamp::SaveMatFile dataComponents = 0")                       \
    X(MatEventStructMissing, Error, Brainamp, 106, "Brainamp::SaveMatFile eventComponents = 0")                     \
    X(MatAcquisitionStructMissing, Error, Brainamp, 110, "Brainamp::SaveMatFile eegAcq = 0")                        \
    X(MatNotCreated, Error, Brainamp, 114, "Brainamp::SaveMatFile can not create MAT file")                         \
    X(MatNotWritten, Error, Brainamp, 118, "Brainamp::SaveMatFile can not write MAT file")                          \
    /* Stimulation logs */                                                                                          \
    X(EventStimMapUnread, Error, EventStimMap, 9, "Opening log file : ")                                            \
    X(StimulationLogUnopened, Error, StimulationMap, 27, "Opening log file : ")                                     \
    X(StimulationLogNotWritten, Error, StimulationMap, 31, "Writing log file : ")                                   \
    X(StimulationLogMissing, Error, StimulationMap, 43, "File doesn't exist : ")                                    \
    X(StimulationLogUnread, Error, StimulationMap, 47, "Opening log file : ")                                       \
    /* Insertion of the stimulation events: {event} is the event's own description */                              \
    X(InsertionWithoutEnvironment, Error, BrainampVmrk, 262, "InsertEventStim::environment")                        \
    X(InsertionCleanFileUnread, Error, BrainampVmrk, 266, "Reading aesCleanFile file {}")                           \
    X(InsertionReferenceTriggerFailed, Error, BrainampVmrk, 269, "Processing reference trigger in file {}")         \
    X(InsertionEventStimUnread, Error, BrainampVmrk, 273, "Reading eventStimFileName file {}")                      \
    X(InsertionEventStimEmpty, Error, BrainampVmrk, 276, "EventStimFileName file {} is empty (size = 0)")           \
    X(InsertionSyncWithoutMarker, Error, BrainampVmrk, 291, "VMRK file {} holds no marker (size = 0)")              \
    X(InsertionEventStimPastLastMarker, Error, BrainampVmrk, 295,                                                   \
      "{}Offset of EventStim in \n\t{}\nbigger than the offset of the last event in VMRK file \n\t{}")              \
    X(InsertionEventStimAtZero, Warning, BrainampVmrk, 306,                                                         \
      "{}Offset of EventStim in \n\t{}\nis 0, before the first sample of the VMRK file \n\t{}")                     \
    X(InsertionEventStimOffMarkers, Warning, BrainampVmrk, 316,                                                     \
      "{}Offset of EventStim in \n\t{}\nimproper. It should meet at least one offset in the VMRK file \n\t{}")      \
    X(InsertionTrialEventsLost, Warning, BrainampVmrk, 352,                                                         \
      "Trial {} : {} EventStim not inserted, no marker at their offset from the reference marker at {} in the "     \
      "segment")                                                                                                    \
    /* The eye tracker's ASC file */                                                                                \
    X(AscFileMissing, Error, Asc, 186, "File don't extist")                                                         \
    X(AscFileUnread, Error, Asc, 194, "File reading")                                                               \
    X(AscFileEmpty, Error, Asc, 197, "Empty ASC file")                                                              \
    X(AscFileInvalid, Error, Asc, 200, "Invalid ASC file")                                                          \
    X(AscHeaderFailed, Error, Asc, 206, "AscRawData::Process : processing header")                                  \
    X(AscTimeRangeRefused, Error, Asc, 206, "ASC recording time range refused : {} to {}")                          \
    X(AscTooLargeForMat, Error, Asc, 206,                                                                           \
      "ASC recording too large for a MAT file : its {} samples of {} channels need {} bytes, the limit is {} "      \
      "bytes :")                                                                                                    \
    X(AscSamplesMemory, Error, Asc, 206, "Not enough memory for the samples of")                                    \
    X(AscBodyFailed, Error, Asc, 231, "AscRawData::Process : processing version")                                   \
    X(AscNoSampleInBlocks, Error, Asc, 231, "No sample line of the ASC file lies in its recording blocks :")        \
    X(AscOrganizeFailed, Error, Asc, 234, "AscRawData::Process::OrganizeData")                                      \
    X(AscUsefulInformation, Warning, Asc, 237, "Useful information in")                                             \
    X(AscUsefulInformationLost, Warning, Asc, 237, "Useful information could not be written to")                    \
    X(AscNoAcquisitionPhase, Error, Asc, 732, "AscRawData::SortEvents myAcqPhases.size() == 0")                     \
    X(AscFramesFailed, Error, Asc, 762, "Can not process frames")                                                   \
    X(AscNoSamples, Error, Asc, 971, "AscRawData::OrganizeData !(myNbSamples && myNbChannels)")                     \
    X(AscMatAcquisitionStructMissing, Error, Asc, 1352, "AscRawData::SaveMatFile eyetrackerAcq = 0")                \
    X(AscMatNotCreated, Error, Asc, 1352, "AscRawData::SaveMatFile creating MAT file")                              \
    X(AscMatNotWritten, Error, Asc, 1352, "AscRawData::SaveMatFile writing MAT file")                               \
    X(AscTriggerNamesUnread, Error, Asc, 2000, "Opening log file : ")                                               \
    X(AscParseDumpUnusable, Warning, Asc, 2100, "Parse dump not usable, the ASC file is parsed again :")           \
    /* Ends of the ASC parse, followed by the file and the tracker time or line */                                 \
    X(AscTimeBeyond32Bits, ParseAbort, Asc, 250, "Corrupted ASC file ")                                             \
    X(AscSampleTimeBeyond32Bits, ParseAbort, Asc, 340, "Corrupted ASC file ")                                       \
    X(AscSampleBeforeLast, ParseAbort, Asc, 353, "Corrupted ASC file ")                                             \
    X(AscSamplePastGrid, ParseAbort, Asc, 355, "Corrupted ASC file ")                                               \
    X(AscSampleLeftOfTwoUnread, ParseAbort, Asc, 372, "Corrupted ASC file ")                                        \
    X(AscSampleRightOfTwoUnread, ParseAbort, Asc, 375, "Corrupted ASC file ")                                       \
    X(AscSampleLeftUnread, ParseAbort, Asc, 430, "Corrupted ASC file ")                                             \
    X(AscSampleRightUnread, ParseAbort, Asc, 459, "Corrupted ASC file ")                                            \
    X(AscTransitionShort, ParseAbort, Asc, 498,                                                                     \
      "Invalide TRANSITION syntax ( !!! verify the EDF2ASC version !!! )\nExactly 18 substrings should be available " \
      "in ")                                                                                                        \
    X(AscTransitionUnmerged, ParseAbort, Asc, 501, "Invalide TRANSITION syntax (can not merge substrings)")

// Keeps the first column of a row and drops the rest, so the row for ListUnread becomes
// "ListUnread,". Because the other arguments vanish, the bare names Error, Types and so on need
// not resolve here. A message written as several adjacent string literals still counts as one
// argument, since no comma stands between them outside the quotes. The comma left after the last
// id is allowed in an enum.
#define OMBRIX_REPORT_SITE_ID(id, kind, location, line, message) id,
// Values count from 0 in row order: DriverInvalidBrainamp is 0, EnvironmentFileMissing is 5 and
// ListUnread is 6. A row inserted in the middle raises the value of each later one, so code should
// use the names and not store the numbers. An id used twice in the table stops the build here.
enum class Site : std::uint16_t { OMBRIX_REPORT_SITES(OMBRIX_REPORT_SITE_ID) };
#undef OMBRIX_REPORT_SITE_ID

// One row of the table as data. The fields follow the column order of X, except that name is added
// after id, so a positional initializer must supply it second. The three text fields share one
// type: swapping two of them would still compile and only show in the reports. They are plain
// pointers that own nothing, so the text they point to must outlive the entry; string literals do.
struct ReportSite {
    // Equals the row's position in the table, so in a list kept in table order the entry at index
    // 6 is the one whose id is Site::ListUnread.
    Site id;
    // An enumerator has no text of its own at run time, so the spelling is held here, for example
    // "AscNoSamples". Renaming a row's id changes this text too.
    const char* name;  // the id as written in the table
    // Decides how the entry may be used: an Error or Warning goes through Report, while a
    // ParseAbort entry is for ending the ASC parse.
    ReportKind kind;
    // Holds the text of one of the ReportLocation constants, a path with forward slashes on every
    // platform.
    const char* location;
    // Not unique, even within one location: four ASC rows share 206. Values in the table run from
    // 9 to 2100.
    int line;
    // A template with zero to four "{}" parts; AscTooLargeForMat has the most, for samples,
    // channels, bytes needed and the limit. Adding, removing or reordering parts means changing
    // the caller in step. Some messages contain line breaks: InsertionEventStimPastLastMarker
    // spreads over four lines even before its parts are filled in. Spaces at the end count, as in
    // "Corrupted ASC file ", where the file name comes next.
    const char* message;
};

// The table entry of site.
const ReportSite& ReportSiteOf(Site site);

// Every entry of the table, in table order.
std::span<const ReportSite> ReportSites();
