/*
 * Sends what a run tells either to the sink the context was built with or to the console. Both
 * forms of Report look up the site's entry, settle its message and pass it to Tell, which builds
 * the one line that the capture list, the sink and the console share. Text and Progress choose
 * between sink and console in the same way but are not captured.
 */
#include "text/RunContext.h"

RunContext::RunContext(std::FILE* stream) : stream_(stream) {}

RunContext::RunContext(Sink& sink) : sink_(&sink) {}

bool RunContext::Report(Site site, std::string_view object)
{
    const ReportSite& entry = ReportSiteOf(site);
    Tell(entry, entry.message, object);
    return false;
}

bool RunContext::Report(Site site, std::initializer_list<std::string_view> parts, std::string_view object)
{
    const ReportSite& entry = ReportSiteOf(site);
    // The filled message is a temporary that lives until Tell returns, so the view of it stays
    // valid throughout the call.
    Tell(entry, FillMessage(entry.message, parts), object);
    return false;
}

void RunContext::Tell(const ReportSite& site, std::string_view message, std::string_view object)
{
    std::string line(site.kind == ReportKind::Error ? "ERROR in : " : "WARNING in : ");
    line.append(site.location);
    line.append(" (");
    line.append(std::to_string(site.line));
    line.append(") ");
    line.append(message);
    // This blank is written for an empty object too, so such a line ends in one.
    line.push_back(' ');
    line.append(object);
    // Capturing comes before the sink's early return, so it works with either destination. The
    // line end is added later, for the console alone.
    if (captured_ != nullptr) captured_->push_back(line);
    if (sink_ != nullptr) {
        sink_->Report(site, line);
        return;
    }
    // An empty line, then the report; each piece is flushed before returning, so reports keep
    // their place among the programs' own console lines.
    std::fputc('\n', stream_);
    std::fflush(stream_);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
}

void RunContext::Text(std::string_view text)
{
    if (sink_ != nullptr) {
        sink_->Text(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void RunContext::Progress(int percent)
{
    if (sink_ != nullptr) {
        sink_->Progress(percent);
        return;
    }
    // On one console line, rewritten in place; the last ends it.
    char text[16];
    // Padding to three places makes each text as long as the one it overwrites, so no old
    // characters remain after the carriage return.
    const int size = percent >= 100 ? std::snprintf(text, sizeof text, "100 %%\n")
                                    : std::snprintf(text, sizeof text, "%3d %%\r", percent);
    std::fwrite(text, 1, static_cast<std::size_t>(size), stdout);
    std::fflush(stdout);
}

std::string FillMessage(std::string_view message, std::initializer_list<std::string_view> parts)
{
    std::string text;
    auto part = parts.begin();
    for (std::size_t at = 0;;) {
        const std::size_t place = message.find("{}", at);
        // When no place is left, place is npos and the count exceeds what remains, so substr takes
        // the whole tail.
        text.append(message.substr(at, place - at));
        if (place == std::string_view::npos) return text;
        // "{} of {}" with the single part "3" gives "3 of "; parts beyond the last place are
        // ignored.
        if (part != parts.end()) text.append(*part++);
        at = place + 2;
    }
}
