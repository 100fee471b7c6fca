#include "text/Types.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

#define OMBRIX_REPORT_SITE(id, kind, location, line, message) \
    {Site::id, #id, ReportKind::kind, ReportLocation::location, line, message},
constexpr ReportSite kSites[] = {
#include "text/ReportSites.def"
};

// The table is indexed by id.
constexpr bool InIdOrder()
{
    for (std::size_t i = 0; i < std::size(kSites); ++i)
        if (static_cast<std::size_t>(kSites[i].id) != i) return false;
    return true;
}
static_assert(InIdOrder());

// The site's message with each "{}" replaced by the next part; a place without a part stays empty.
std::string Fill(std::string_view message, std::initializer_list<std::string_view> parts)
{
    std::string text;
    auto part = parts.begin();
    for (std::size_t at = 0;;) {
        const std::size_t place = message.find("{}", at);
        text.append(message.substr(at, place - at));
        if (place == std::string_view::npos) return text;
        if (part != parts.end()) text.append(*part++);
        at = place + 2;
    }
}

std::FILE* gReportStream = stdout;

// Where reports are also kept, when a caller asked for them (CaptureReports).
std::vector<std::string>* captured = nullptr;

void WriteReport(const ReportSite& site, std::string_view message, std::string_view object)
{
    // Each piece is written and flushed before returning, so reports keep
    // their place among the driver's own console lines.
    std::FILE* out = gReportStream;
    std::fputc('\n', out);
    std::fflush(out);
    std::string text(site.kind == ReportKind::Error ? "ERROR in : " : "WARNING in : ");
    text.append(site.location);
    text.append(" (");
    text.append(std::to_string(site.line));
    text.append(") ");
    text.append(message);
    text.push_back(' ');
    text.append(object);
    if (captured != nullptr) captured->push_back(text);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

}  // namespace

void SetReportStream(std::FILE* stream)
{
    gReportStream = stream;
}

const ReportSite& ReportSiteOf(Site site)
{
    return kSites[static_cast<std::size_t>(site)];
}

std::span<const ReportSite> ReportSites()
{
    return kSites;
}

void CaptureReports(std::vector<std::string>* lines)
{
    captured = lines;
}

bool Report(Site site, std::string_view object)
{
    const ReportSite& entry = ReportSiteOf(site);
    WriteReport(entry, entry.message, object);
    return false;
}

bool Report(Site site, std::initializer_list<std::string_view> parts, std::string_view object)
{
    const ReportSite& entry = ReportSiteOf(site);
    WriteReport(entry, Fill(entry.message, parts), object);
    return false;
}
