// The recording readers for Python: the ASC reader and the BrainVision reader fill the recording
// model as they do for the converter, and this module hands what they filled to Python as numpy
// arrays and plain dicts, without writing a MAT file, a ".raw" copy or a log anywhere. The
// package around it (ombrix/__init__.py) maps the samples of an unrestored BrainVision recording
// and makes the MNE objects. The study's own files (the environment list with the names of each
// environment's results, a header with its markers as the insertion reads them, a stimulation
// log) are read here too, by the readers the programs use, for the scripts of a study.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asc/AscReader.h"
#include "brainvision/Brainamp.h"
#include "brainvision/BrainampRecording.h"
#include "insertion/EnvironmentList.h"
#include "model/Recording.h"
#include "model/StimulationMap.h"
#include "text/Characters.h"
#include "text/DerivedNames.h"
#include "text/File.h"
#include "text/Paths.h"
#include "text/RunContext.h"
#include "text/RunFiles.h"
#include "text/TextScan.h"

namespace py = pybind11;

namespace {

// A text of a source that declares codepage, as Python's characters: by the rule the MAT file's
// texts follow (Characters::Decode), so that the module and the MAT file give the same characters
// and no byte is replaced. A report's text is decoded as a text of no declared codepage.
py::str Text(std::string_view bytes, Characters::Codepage codepage = Characters::Codepage::Undeclared)
{
    const std::string text = Characters::ToUtf8(bytes, codepage);
    return py::str(text.data(), text.size());
}

// A path as Python's os.fsdecode gives it, so that a name that is not UTF-8 opens the same file
// again from Python.
py::str PathText(const std::string& bytes)
{
    return py::reinterpret_steal<py::str>(
        PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<py::ssize_t>(bytes.size())));
}

// One report as Python sees it.
struct Told {
    const ReportSite* site;
    std::string line;
};

// Keeps everything a read tells, so that nothing reaches the process's console: the reports
// become the recording's notes, or the exception of a failed read.
class KeepingSink : public RunContext::Sink {
public:
    std::vector<Told> reports;
    std::string texts;

    void Report(const ReportSite& site, std::string_view line) override
    {
        reports.push_back({&site, std::string(line)});
    }
    void Text(std::string_view text) override { texts.append(text); }
    void Progress(int) override {}

    py::list Notes() const
    {
        py::list notes;
        for (const Told& told : reports) notes.append(::Text(told.line));
        return notes;
    }
};

// Raises ombrix.ReadError for a read that failed: the first error report (the fault where it was
// found; the reports after it say what it stopped), else the last report, else the text the read
// told (a corrupted ASC file tells its stop as text), else fallback. A report of paths (paths)
// is os.fsdecode's text of their bytes, as the paths a read gives are.
[[noreturn]] void Fail(const KeepingSink& sink, const std::string& fallback, bool paths = false)
{
    const auto decoded = [paths](const std::string& text) { return paths ? PathText(text) : Text(text); };
    const Told* chosen = nullptr;
    for (const Told& told : sink.reports)
        if (told.site->kind == ReportKind::Error) {
            chosen = &told;
            break;
        }
    if (!chosen && !sink.reports.empty()) chosen = &sink.reports.back();
    py::object error = py::module_::import("ombrix").attr("ReadError");
    py::object raised;
    if (chosen) {
        raised = error(decoded(chosen->line), chosen->site->name, chosen->site->location, chosen->site->line);
    } else {
        std::string text = sink.texts.empty() ? fallback : sink.texts;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        raised = error(decoded(text), py::none(), py::none(), py::none());
    }
    PyErr_SetObject(error.ptr(), raised.ptr());
    throw py::error_already_set();
}

// A numpy array over a vector that it takes and frees with itself: the samples are handed over,
// never copied.
template <class Vector>
py::array Hand(Vector&& values, std::vector<py::ssize_t> shape)
{
    using T = typename std::decay_t<Vector>::value_type;
    auto* owned = new std::decay_t<Vector>(std::move(values));
    py::capsule free(owned, [](void* p) { delete static_cast<std::decay_t<Vector>*>(p); });
    return py::array_t<T>(shape, owned->data(), free);
}

template <class T>
py::array Row(const std::vector<T>& column)
{
    return py::array_t<T>(static_cast<py::ssize_t>(column.size()), column.data());
}

// A 2 x N column (the first and last sample of each event, x and y of each position).
template <class T>
py::array Pairs(const std::vector<T>& column)
{
    py::array_t<T> array({py::ssize_t{2}, static_cast<py::ssize_t>(column.size() / 2)});
    auto out = array.template mutable_unchecked<2>();
    for (std::size_t i = 0; i < column.size() / 2; ++i) {
        out(0, i) = column[2 * i];
        out(1, i) = column[2 * i + 1];
    }
    return array;
}

// The rows of a fixed-width character column, each without the NULs that pad it, as the MAT
// file's rows read.
py::list Rows(const std::string& rows, std::size_t width, Characters::Codepage codepage)
{
    py::list list;
    for (std::size_t row = 0; width != 0 && (row + 1) * width <= rows.size(); ++row)
        list.append(Text(RowText(rows, width, row), codepage));
    return list;
}

py::dict Common(const EventTable& table)
{
    py::dict fields;
    fields["value"] = Row(table.value);
    fields["time"] = Pairs(table.time);
    fields["fseek"] = Row(table.fseek);
    return fields;
}

py::dict Family(const EventTable& table, Characters::Codepage)
{
    return Common(table);
}

template <class Table>
py::dict Family(const Table& table, Characters::Codepage codepage)
{
    py::dict fields = Common(table);
    Table::Columns(table, [&](const char* name, const auto& column, std::size_t perRow) {
        using Column = std::decay_t<decltype(column)>;
        if constexpr (std::is_same_v<Column, std::string>)
            fields[name] = Rows(column, perRow, codepage);
        else if constexpr (std::is_same_v<Column, std::vector<double>>)
            fields[name] = Pairs(column);
        else
            fields[name] = Row(column);
    });
    return fields;
}

// Each family that holds an event, under its MAT struct's name.
py::dict Events(const EventFamilies& families, Characters::Codepage codepage)
{
    py::dict events;
    ForEachFamily(families, [&](const auto& table, const char* name) {
        if (table.Rows() > 0) events[name] = Family(table, codepage);
    });
    return events;
}

// What both formats share: the channels, rate, layout codes (those of the MAT file's legends),
// event codes with their names, and the event families.
py::dict Common(const Recording& recording, const KeepingSink& sink)
{
    py::dict result;
    py::list names, units;
    std::vector<double> gains;
    for (const Channel& channel : recording.channels) {
        names.append(Text(channel.name, recording.codepage));
        units.append(Text(channel.unit, recording.codepage));
        gains.push_back(channel.gain);
    }
    result["source_file"] = PathText(recording.sourceFile);
    const std::string_view codepage = Characters::CodepageName(recording.codepage);
    result["codepage"] = codepage.empty() ? py::object(py::none()) : py::str(codepage.data(), codepage.size());
    result["channel_names"] = names;
    result["channel_gains"] = Row(gains);
    result["channel_units"] = units;
    result["sampling_rate"] = recording.samplingRate;
    result["n_samples"] = recording.samples;
    result["binary_format"] = static_cast<int>(recording.sampleType);
    result["data_orientation"] = static_cast<int>(recording.orientation);
    result["data_type"] = static_cast<int>(recording.domain);
    result["segmentation_type"] = static_cast<int>(recording.segmentation);
    result["segment_data_points"] = recording.segmentDataPoints;
    result["val_nan"] = recording.missingValue;
    py::dict types;
    for (const auto& [code, entry] : recording.eventTypes)
        types[py::int_(code)] = Text(StimulationMap::NameForFile(code, entry.name), recording.codepage);
    result["event_types"] = types;
    result["events"] = Events(recording.events, recording.codepage);
    result["warnings"] = sink.Notes();
    result["notes"] = py::list();
    return result;
}

py::dict ReadAscFile(const std::string& given, bool pupil, int falseBlinkMs, std::optional<std::string> triggerNames)
{
    if (falseBlinkMs < 0 || falseBlinkMs > 65535)
        throw py::value_error("false_blink_ms takes a whole number of milliseconds from 0 to 65535");
    // A bare name is a file of the current folder, as the programs take it: every sibling found
    // from it then has a folder.
    const std::string path = WithFolder(given);
    KeepingSink sink;
    RunContext context(sink);
    const AscSource source = ProbeAsc(path, std::string(), triggerNames.value_or(std::string()));
    if (!source.isAsc) Fail(sink, InvalidSourceText(path, source.invalidFile));
    // No log and no parse dump: a read from Python leaves no file behind.
    AscOptions options;
    options.pupil = pupil;
    options.falseBlinkMsec = falseBlinkMs;
    options.triggerNamesFile = source.triggerNamesFile;
    options.keepNotes = true;
    Recording recording;
    AscReadEnd end;
    {
        py::gil_scoped_release released;
        end = ReadAsc(source.sourceFile, options, context, recording);
    }
    if (end != AscReadEnd::Read) Fail(sink, "the ASC file could not be read: " + path);

    py::dict result = Common(recording, sink);
    result["format"] = "eyetracker";
    const auto channels = static_cast<py::ssize_t>(recording.channels.size());
    const auto samples = static_cast<py::ssize_t>(recording.samples);
    // The grid is sample after sample (the MAT file's column order of channels x samples): its
    // transpose is the channels x samples matrix without a copy.
    result["samples"] = Hand(std::move(recording.store.grid), {samples, channels}).attr("T");
    // The reader's notes of anomalies, which the converter logs beside the MAT file.
    py::list notes;
    for (const std::string& note : recording.notes) notes.append(Text(note));
    result["notes"] = notes;
    result["warnings"] = sink.Notes();
    result["start_time"] = recording.startTime;
    result["end_time"] = recording.endTime;
    result["line_offsets"] =
        Hand(std::move(recording.lineOffsets), {static_cast<py::ssize_t>(recording.lineOffsets.size())});
    const EyeTrackerHeader& h = recording.eyeTracker;
    py::dict header;
    header["softwareName"] = Text(h.softwareName, recording.codepage);
    header["softwareVersion"] = Text(h.softwareVersion, recording.codepage);
    header["fileName"] = Text(h.fileName, recording.codepage);
    header["subjectName"] = Text(h.subjectName, recording.codepage);
    header["subjectSession"] = h.subjectSession;
    header["screenWidth"] = h.screenWidth;
    header["screenHeight"] = h.screenHeight;
    header["screenDimXmm"] = h.screenDimXmm;
    header["screenDimYmm"] = h.screenDimYmm;
    header["screenDistance"] = h.screenDistance;
    header["frameRate"] = h.frameRate;
    header["falseBlinkSamples"] = h.falseBlinkSamples;
    header["guidingEye"] = Text(h.guidingEye, recording.codepage);
    header["samplePeriod"] = h.samplePeriod;
    result["header"] = header;
    py::dict messages;
    messages["time"] = Pairs(recording.messages.time);
    messages["fseek"] = Row(recording.messages.fseek);
    py::list texts;
    for (const std::string& text : recording.messages.text) texts.append(Text(text, recording.codepage));
    messages["text"] = texts;
    messages["offset"] = Row(recording.messages.offset);
    result["messages"] = messages;
    return result;
}

// The restored values of a store of type T, handed to numpy; false when the store is not of T.
template <class T>
bool HandRestored(Brainamp& read, py::dict& result, const std::vector<py::ssize_t>& shape, KeepingSink& sink)
{
    auto* store = dynamic_cast<BrainampEEG<T>*>(read.myEEG.get());
    if (!store) return false;
    bool loaded;
    {
        py::gil_scoped_release released;
        loaded = store->Load() && store->InsertMissingSegments();
    }
    if (!loaded) Fail(sink, "the restored samples could not be read: " + store->dataPath);
    result["samples"] = Hand(std::move(store->values), shape);
    return true;
}

// Reads the recording that given names (its header, marker or data file) into read, for purpose;
// raises ReadError when it cannot be read. Its data file.
std::string ReadRecordingFor(Brainamp& read, const KeepingSink& sink, const std::string& given, ReadPurpose purpose)
{
    const std::string path = WithFolder(given);
    RecordingFiles found;
    if (!read.FindFiles(path, found)) Fail(sink, InvalidSourceText(path, found.missing));
    const SampleType type = read.GetDataType(found.dataFile);
    if (type == SampleType::Unknown) Fail(sink, "the header gives no known BinaryFormat: " + found.dataFile);
    bool processed;
    {
        py::gil_scoped_release released;
        processed = read.ProcessDataType(type, found.dataFile, purpose);
    }
    if (!processed) Fail(sink, "the recording could not be read: " + found.dataFile);
    return found.dataFile;
}

py::dict ReadBrainVisionFile(const std::string& given)
{
    KeepingSink sink;
    RunContext context(sink);
    Brainamp read(context);
    const std::string dataFile = ReadRecordingFor(read, sink, given, ReadPurpose::Convert);

    Recording recording;
    ToRecording(read, dataFile, std::string(), recording);
    // The codes are named from the recording's own stimulation log when it has one, else from its
    // markers; a log is never written here.
    recording.eventTypes = MarkerEventTypes(context, read, EventLogPath(dataFile), std::string());

    py::dict result = Common(recording, sink);
    result["format"] = "brainvision";
    result["data_file"] = PathText(dataFile);
    result["data_offset"] = recording.store.offset;
    result["gaps_restored"] = read.myGapsRestored;
    const auto channels = static_cast<py::ssize_t>(recording.channels.size());
    const auto samples = static_cast<py::ssize_t>(recording.samples);
    const bool vectorized = recording.orientation == Orientation::Vectorized;
    // As the file lays them out; the package turns a multiplexed matrix into channels x samples.
    const std::vector<py::ssize_t> shape =
        vectorized ? std::vector<py::ssize_t>{channels, samples} : std::vector<py::ssize_t>{samples, channels};
    result["samples"] = py::none();
    if (read.myGapsRestored > 0)
        HandRestored<std::int16_t>(read, result, shape, sink) || HandRestored<float>(read, result, shape, sink) ||
            HandRestored<double>(read, result, shape, sink);
    return result;
}

// The environments of the list at path as the run reads them (ReadEnvironmentList), each a dict:
// its block's lines (first and last) and text as the list holds it (line ends included), every key
// as read, the paths it gives, the names of its results as the run and `ombrix --names` give them
// (OutputCopyOf, OutputFilesOf; empty when the block names no output copy) and "clash", the
// environment ("LIST line N") whose results it would replace, which a run skips it for. With them,
// the reports of the blocks that name no environment. Paths and reports are os.fsdecode's text of
// the list's bytes.
py::tuple ReadEnvironmentListFile(const std::string& path)
{
    KeepingSink sink;
    RunContext context(sink);
    std::optional<std::vector<Environment>> list;
    std::string text;  // the list's bytes, for the text of each block
    bool read;
    {
        py::gil_scoped_release released;
        list = ReadEnvironmentList(context, path);
        read = list && Lumeva::File::ReadInString(context, path, text);
    }
    if (!read) Fail(sink, "the environment list could not be read: " + path, true);
    // Where each line starts, and where the text ends after the last: a block's text in one step.
    std::vector<std::size_t> starts;
    TextScan::LineWalker walker(text);
    starts.push_back(walker.Offset());
    for (std::string_view line; walker.Next(line);) starts.push_back(walker.Offset());

    ResultOwners owners;
    py::list environments;
    for (const Environment& environment : *list) {
        py::dict found;
        found["line"] = environment.blockLine;
        found["last_line"] = environment.lastLine;
        const std::size_t first = starts[environment.blockLine - 1];
        found["text"] = py::bytes(text.data() + first, starts[environment.lastLine] - first);
        py::dict keys;
        for (const auto& [key, value] : environment.keys) keys[PathText(key)] = PathText(value);
        found["keys"] = keys;
        found["recording"] = PathText(environment.recording);
        found["event_stim"] = PathText(environment.eventStim);
        found["synchro"] = PathText(environment.synchro);
        found["clean"] = PathText(environment.clean);
        found["output"] = PathText(environment.output);
        found["reference_trigger"] = environment.referenceTrigger;
        const std::string copy = OutputCopyOf(environment);
        const OutputFiles files = copy.empty() ? OutputFiles() : OutputFilesOf(copy);
        for (const auto& [name, file] : {std::pair<const char*, const std::string&>{"copy", files.data},
                                         {"header", files.header},
                                         {"markers", files.markers},
                                         {"log", files.log},
                                         {"raw", files.raw},
                                         {"mat", files.mat},
                                         {"record", files.record}})
            found[name] = PathText(file);
        found["clash"] = PathText(owners.Claim(ResultsOf(environment), EnvironmentName(path, environment)).first);
        environments.append(found);
    }
    py::list reports;
    for (const Told& told : sink.reports) reports.append(PathText(told.line));
    return py::make_tuple(environments, reports);
}

// A marker's definition cut at every ',', empty fields kept, each "\1" turned back into its comma.
std::vector<std::string> DefinitionFields(std::string_view definition)
{
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const auto comma = definition.find(',', start);
        fields.push_back(TextScan::UnescapeCommas(definition.substr(start, comma - start)));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

// The header and the markers of the BrainVision recording named by any of its files, as the
// insertion reads them (every marker kept, each at the sample it was written at, nothing restored,
// the samples left in the data file): the header's fields, each channel's name, reference, unit and
// gain, the samples per channel the data file holds, and each marker as (type, description,
// sample from 0, points, code), its code that of a stimulus, 256 for a segment start and None for
// any other type. Texts are decoded by the header's codepage.
py::dict ReadBrainVisionHeader(const std::string& given)
{
    KeepingSink sink;
    RunContext context(sink);
    Brainamp read(context);
    const std::string dataFile = ReadRecordingFor(read, sink, given, ReadPurpose::Copy);
    const BrainampVhdr& header = read.myVhdr;
    const Characters::Codepage codepage = header.codepage;
    py::dict result;
    result["data_file"] = PathText(dataFile);
    result["header_file"] = PathText(ReplaceExtension(dataFile, "vhdr"));
    result["marker_file"] = PathText(ReplaceExtension(dataFile, "vmrk"));
    const std::string_view codepageName = Characters::CodepageName(codepage);
    result["codepage"] =
        codepageName.empty() ? py::object(py::none()) : py::str(codepageName.data(), codepageName.size());
    result["sampling_interval"] = header.samplingInterval;
    result["sampling_rate"] = header.samplingInterval > 0 ? 1e6 / header.samplingInterval : 0.0;
    result["binary_format"] = static_cast<int>(header.binaryFormat);
    result["data_orientation"] = static_cast<int>(header.dataOrientation);
    result["n_channels"] = header.nbOfChannels;
    py::list names, references, units;
    for (std::size_t i = 0; i < header.nbOfChannels; ++i) {
        names.append(Text(header.channelNames[i], codepage));
        references.append(Text(header.channelReferences[i], codepage));
        units.append(Text(header.channelUnits[i], codepage));
    }
    result["channel_names"] = names;
    result["channel_references"] = references;
    result["channel_units"] = units;
    result["channel_gains"] = Row(header.channelGains);
    result["n_samples"] = read.myEEG->GetSize() / header.nbOfChannels;
    py::list markers;
    const std::vector<CMarker>& list = read.myVmrk.markers;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const CMarker& marker = list[i];
        std::vector<std::string> fields = DefinitionFields(marker.text);
        fields.resize(std::max<std::size_t>(fields.size(), 4));
        // Only a stimulus has its points read; any other marker gives its fourth field, as written.
        std::int64_t points = marker.points;
        if (marker.kind != Stimulus) {
            const std::string_view written = TextScan::Trimmed(fields[3]);
            points = IsDigits(written) ? DecimalValue(written) : 0;
        }
        const py::object code = marker.kind == Other ? py::object(py::none()) : py::object(py::int_(marker.code));
        markers.append(
            py::make_tuple(Text(fields[0], codepage), Text(fields[1], codepage), WrittenSample(list, i), points, code));
    }
    result["markers"] = markers;
    result["warnings"] = sink.Notes();
    return result;
}

// The stimulation log at path (a ".event.txt") as its reader reads it: code -> (name, count), the
// names decoded as texts of no declared codepage.
py::dict ReadStimulationLog(const std::string& given)
{
    const std::string path = WithFolder(given);
    KeepingSink sink;
    RunContext context(sink);
    StimulationMap map;
    if (!StimulationMap::Read(context, path, map)) Fail(sink, "the stimulation log could not be read: " + path);
    py::dict codes;
    for (const auto& [code, entry] : map) codes[py::int_(code)] = py::make_tuple(Text(entry.name), entry.count);
    return codes;
}

// data (a header or marker file) with the value of each key line whose key values names replaced by
// its value, as the output copy's header is written (CopyText); and the keys of values that no line
// of data has.
py::tuple WithKeyValues(const py::bytes& data, const std::map<std::string, std::string>& values)
{
    const auto text = static_cast<std::string_view>(data);
    std::vector<std::pair<std::string_view, std::string>> renames;
    py::list missing;
    for (const auto& [key, value] : values) {
        renames.emplace_back(key, value);
        if (!TextScan::FirstKeyValue(text, key)) missing.append(py::bytes(key));
    }
    const std::string copy = CopyText(text, renames);
    return py::make_tuple(py::bytes(copy), missing);
}

}  // namespace

// The text layer's key and section rules as Python sees them, for the tests that read the lines of
// a file the programs wrote by the programs' own rules: the (key, value) of a key line or None, and
// the name of the section a line opens or None.
namespace textlayer {

py::object KeyLine(const py::bytes& line)
{
    const auto pair = TextScan::SplitKeyLine(static_cast<std::string_view>(line));
    if (!pair) return py::none();
    return py::make_tuple(py::bytes(pair->key.data(), pair->key.size()),
                          py::bytes(pair->value.data(), pair->value.size()));
}

py::object SectionName(const py::bytes& line)
{
    const auto name = TextScan::SectionName(static_cast<std::string_view>(line));
    if (!name) return py::none();
    return py::bytes(name->data(), name->size());
}

void Define(py::module_& module)
{
    module.def("_key_line", &KeyLine, py::arg("line"));
    module.def("_section_name", &SectionName, py::arg("line"));
}

}  // namespace textlayer

PYBIND11_MODULE(_ombrix, module)
{
    module.doc() = "The recording readers of Ombrix, as numpy arrays";
    module.attr("__version__") = OMBRIX_VERSION;
    module.def("read_asc", &ReadAscFile, py::arg("path"), py::kw_only(), py::arg("pupil") = false,
               py::arg("false_blink_ms") = 0, py::arg("trigger_names") = py::none());
    module.def("read_brainvision", &ReadBrainVisionFile, py::arg("path"));
    module.def("read_brainvision_header", &ReadBrainVisionHeader, py::arg("path"));
    module.def("read_environment_list", &ReadEnvironmentListFile, py::arg("path"));
    module.def("read_stimulation_log", &ReadStimulationLog, py::arg("path"));
    module.def("with_key_values", &WithKeyValues, py::arg("data"), py::arg("values"));
    textlayer::Define(module);
    module.def(
        "decode_text",
        [](const py::bytes& data, const std::optional<std::string>& codepage) {
            return Text(std::string_view(data), Characters::CodepageNamed(codepage.value_or(std::string())));
        },
        py::arg("data"), py::arg("codepage") = py::none());
}
