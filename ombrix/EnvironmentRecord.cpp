/*
 * Describes the outcome of one environment of a run as JSON and writes it to a file. BeginRun
 * fixes what all records of the run share, BeginRecord copies that into a new record and starts
 * its clocks, and RecordText turns the record, as filled in by then, into text. Counts of a step
 * that was not reached are null, which keeps them apart from a true zero. Output sizes are read
 * from disk while the text is built, so the results must be in place under their final names
 * before WriteRecord is called.
 */
#include "EnvironmentRecord.h"

#include <cstdio>
#include <string_view>

#include "Console.h"
#include "Version.h"
#include "platform/Platform.h"
#include "text/DerivedNames.h"
#include "text/File.h"
#include "text/Json.h"
#include "text/Paths.h"

namespace {

// The moment as UTC, "YYYY-MM-DDTHH:MM:SSZ", or with microseconds "YYYY-MM-DDTHH:MM:SS.ffffffZ".
std::string UtcText(std::chrono::system_clock::time_point moment, bool microseconds = false)
{
    using namespace std::chrono;
    // floor rounds towards the past even before 1970, where a plain cast would round up, so the
    // time of day and the fraction below are never negative.
    const auto seconds = floor<std::chrono::seconds>(moment);
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss time(seconds - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    std::string utc = text;
    if (microseconds) {
        // The buffer can be used again because utc already holds its own copy. The fraction is
        // padded to six digits: 1500 microseconds give ".001500".
        std::snprintf(text, sizeof text, ".%06ld",
                      static_cast<long>(duration_cast<std::chrono::microseconds>(moment - seconds).count()));
        utc += text;
    }
    return utc + "Z";
}

// A count as JSON, null when it was not reached.
std::string Count(bool reached, std::uint64_t value)
{
    return reached ? JsonNumber(value) : "null";
}

// A sampling rate in Hz from its interval in microseconds; null where the environment stopped
// before the insertion, or the header names no interval.
std::string Rate(bool reached, double interval)
{
    // An interval of 2000 microseconds gives 1e6 / 2000 = 500 Hz. The test for a positive interval
    // also keeps a division by zero out of the JSON.
    return reached && interval > 0.0 ? JsonNumber(1e6 / interval) : "null";
}

// The member "counts": each count, or null where the environment stopped before the step that
// counts it. The insertion's account: stimulations = inserted + inRejectedTrials + notPlaced
// (notPlacedBy tells the reasons), kept = paired + the unpairedTrials listed.
void AddCounts(JsonWriter& json, const EnvironmentRecord& record)
{
    const bool inserted = record.insertion.has_value(), converted = record.conversion.has_value();
    // Empty counts stand in when the step was not reached, so the table below can be built without
    // a branch for each row; Count and Rate then turn those rows into null.
    const InsertionCounts n = record.insertion.value_or(InsertionCounts());
    const ConversionCounts mat = record.conversion.value_or(ConversionCounts());
    // The values are finished JSON text, written in the order of this table. Channels and samples
    // have optionals of their own, so they can be known even when the insertion or the conversion
    // is not.
    const std::pair<const char*, std::string> counts[] = {
        {"stimulations", Count(inserted, n.stimulations)},
        {"trials", Count(inserted, n.trials)},
        {"rejected", Count(inserted, n.rejected)},
        {"kept", Count(inserted, n.Kept())},
        {"segments", Count(inserted, n.segments)},
        {"paired", Count(inserted, n.paired)},
        {"inserted", Count(inserted, n.inserted)},
        {"inRejectedTrials", Count(inserted, n.inRejectedTrials)},
        {"notPlaced", Count(inserted, n.NotPlaced())},
        {"unplacedStimulations", Count(inserted, n.UnplacedStimulations())},
        {"unplacedInSegments", Count(inserted, n.UnplacedInSegments())},
        {"gapsRestored", Count(converted, mat.gapsRestored)},
        {"channels", Count(record.channels.has_value(), record.channels.value_or(0))},
        {"samples", Count(record.samples.has_value(), record.samples.value_or(0))},
        {"matSamples", Count(converted, mat.samples)},
        {"syncRate", Rate(inserted, n.syncInterval)},
        {"recordingRate", Rate(inserted, n.recordingInterval)},
    };
    json.Open('{', "counts");
    for (const auto& [name, value] : counts) json.Add(value, name);
    if (inserted) {
        json.Open('[', "unpairedTrials");
        for (const std::uint32_t trial : n.unpairedTrials) json.Add(JsonNumber(static_cast<std::uint64_t>(trial)));
        json.Close();
        json.Open('{', "notPlacedBy");
        // The reason's number is both the index of its count and the source of its key, so
        // notPlaced must stay in the order of NotPlacedReason. Reasons with a count of zero are
        // written too.
        for (std::size_t r = 0; r < kNotPlacedReasons; ++r)
            json.Add(JsonNumber(static_cast<std::uint64_t>(n.notPlaced[r])),
                     NotPlacedKey(static_cast<NotPlacedReason>(r)));
        json.Close();
    } else {
        // Both members are written as null rather than left out, so "counts" has the same members
        // whether or not the insertion was reached.
        json.Add("null", "unpairedTrials");
        json.Add("null", "notPlacedBy");
    }
    json.Close();
}

// The files of the output copy under their names now, each with its size.
void AddOutputs(JsonWriter& json, const std::string& outputCopy)
{
    const OutputFiles results = OutputFilesOf(outputCopy);
    const std::pair<const char*, std::string> files[] = {{"header", results.header}, {"markers", results.markers},
                                                         {"data", results.data},     {"log", results.log},
                                                         {"raw", results.raw},       {"mat", results.mat}};
    json.Open('[', "outputs");
    for (const auto& [kind, path] : files) {
        std::uint64_t bytes = 0;
        // A file that is absent, is not a regular file or whose size cannot be read is left out,
        // so the list may be shorter than the table or empty.
        if (!Platform::IsRegularFile(path) || !Platform::Status(path, &bytes)) continue;
        json.Open('{');
        json.Add(JsonString(kind), "kind");
        json.Add(JsonString(path), "path");
        json.Add(JsonNumber(bytes), "bytes");
        json.Close();
    }
    json.Close();
}

}  // namespace

RunIdentity BeginRun(const std::string& listFile)
{
    // The members are set by position and the first three are all texts, so a change of their
    // order in RunIdentity would still compile and mix them up. The start carries microseconds,
    // unlike that of an environment, which tells apart runs begun within one second.
    return {listFile, Platform::RealPath(listFile), UtcText(std::chrono::system_clock::now(), true),
            Platform::CurrentProcessId()};
}

EnvironmentRecord BeginRecord(const RunIdentity& run, const Environment& environment)
{
    EnvironmentRecord record;
    record.run = run;
    record.listFile = run.listFile;
    record.line = environment.blockLine;
    record.keys = environment.keys;
    record.started = std::chrono::system_clock::now();
    // A second clock beside the date: the system clock may be set while the environment runs, but
    // the steady one never goes back, so the duration taken from it cannot be negative.
    record.clock = std::chrono::steady_clock::now();
    return record;
}

std::string RecordText(const EnvironmentRecord& record, const std::string& outputCopy)
{
    // Measured up to this call, so whatever the environment still has to do must come before it to
    // be counted.
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - record.clock;
    JsonWriter json;
    json.Open('{');
    // Add takes finished JSON as its value: texts go through JsonString to be quoted, while a bare
    // "null" stays the JSON null.
    json.Add(JsonString("ombrix"), "program");
    json.Add(JsonString(kOmbrixVersion), "version");
    json.Open('{', "run");
    json.Add(JsonString(record.run.list), "list");
    json.Add(JsonString(record.run.started), "started");
    json.Add(JsonNumber(static_cast<std::uint64_t>(record.run.process)), "process");
    json.Close();
    json.Add(JsonString(UtcText(record.started)), "started");
    json.Add(JsonNumber(taken.count()), "seconds");
    json.Add(JsonString(record.listFile), "list");
    json.Add(JsonNumber(static_cast<std::uint64_t>(record.line)), "line");
    json.Open('{', "environment");
    // The keys of the list become member names, written in the order in which record.keys holds
    // them.
    for (const auto& [key, value] : record.keys) json.Add(JsonString(value), key);
    json.Close();
    json.Add(JsonString(record.done ? "done" : "failed"), "status");
    json.Open('[', "reports");
    for (const std::string& line : record.reports) json.Add(JsonString(line));
    json.Close();
    json.Add(record.fatal.empty() ? "null" : JsonString(record.fatal), "fatal");
    AddCounts(json, record);
    AddOutputs(json, outputCopy);
    json.Close();
    return json.Text();
}

bool WriteRecord(RunContext& context, const std::string& path, const EnvironmentRecord& record,
                 const std::string& outputCopy)
{
    // The whole text is built before the file is touched, so the measured time and the listed
    // outputs do not include the writing of the record itself.
    const std::string text = RecordText(record, outputCopy);
    // A failed write is reported with the path, and the caller gets whatever Report returns.
    if (!Lumeva::File::Write(context, text.size(), path, text.data()))
        return context.Report(Site::DriverRecordNotWritten, path);
    return true;
}
