// What a run tells as it goes: its reports, the texts a parse shows on the console, and the
// progress of a long pass. Every reader and writer is handed the run's context and tells it
// everything; none writes to the console itself. The programs give one that writes to the
// console; a library caller gives a sink of its own and keeps what it is told.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "text/ReportSites.h"

class RunContext {
public:
    // Receives what a run tells, in order.
    class Sink {
    public:
        virtual ~Sink() = default;
        // One report: its table entry and the one line the console shows, "<KIND> in : ..."
        // without line ends.
        virtual void Report(const ReportSite& site, std::string_view line) = 0;
        // A text as the console shows it, line ends included (the stop of a corrupted file).
        virtual void Text(std::string_view text) = 0;
        // The percent of a long pass done so far, from 0 to 100.
        virtual void Progress(int percent) = 0;
    };

    // Tells the console: every report on stream (stdout unless a mode whose standard output other
    // programs read sends them to stderr), texts and progress on stdout.
    explicit RunContext(std::FILE* stream = stdout);
    // Tells sink (not owned; it outlives the context).
    explicit RunContext(Sink& sink);
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    // Tells "<KIND> in : <location> (<line>) <message> <object>" with the site's kind ("ERROR",
    // "WARNING"), location, line and message; always false, so that a failing step can return it.
    // For Error and Warning sites.
    bool Report(Site site, std::string_view object = {});
    // Same, with the variable parts of the site's message put in its "{}" places, in order.
    bool Report(Site site, std::initializer_list<std::string_view> parts, std::string_view object);
    // Tells text as it stands.
    void Text(std::string_view text);
    // Tells the progress of a long pass, in percent.
    void Progress(int percent);

    // While lines is set, every report is also appended to it as its one line; null stops that.
    // What the sink receives is the same either way.
    void Capture(std::vector<std::string>* lines) { captured_ = lines; }

    // A sink that keeps nothing: for a step whose reports are another step's to make (a name
    // derived ahead of the read that reports the file), or a property's check of a step.
    class Silent : public Sink {
    public:
        void Report(const ReportSite&, std::string_view) override {}
        void Text(std::string_view) override {}
        void Progress(int) override {}
    };

private:
    void Tell(const ReportSite& site, std::string_view message, std::string_view object);

    std::FILE* stream_ = stdout;
    Sink* sink_ = nullptr;
    std::vector<std::string>* captured_ = nullptr;
};

// The site's message with each "{}" replaced by the next part; a place without a part stays empty.
std::string FillMessage(std::string_view message, std::initializer_list<std::string_view> parts);
