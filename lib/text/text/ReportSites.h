// Every report the system writes, in one table: its id, kind, location text, line and message.
// The rows are in ReportSites.def, one OMBRIX_REPORT_SITE(...) each; this header makes the Site
// ids of them, and Types.cpp the table.
// The location and line are part of each report's text, which users and their scripts read;
// they are kept in the table as they were first published and never follow the source.
// A message holds "{}" where a variable part goes; the caller passes those parts in order.
// tests/fixtures/reports/sites.txt keeps the expected line of every entry: a changed text shows
// there as one changed line.
#pragma once

#include <cstdint>
#include <span>

// The location texts that the rows name, ReportLocation::Name.
namespace ReportLocation {
#define OMBRIX_REPORT_LOCATION(name, text) inline constexpr const char* name = text;
#include "text/ReportSites.def"
}  // namespace ReportLocation

// An Error or a Warning is written by Report. A ParseAbort ends the ASC reader's parse: its
// message and the place in the file go to the console, and "<location>::<line> " before them to
// the reader's log.
enum class ReportKind : std::uint8_t { Error, Warning, ParseAbort };

#define OMBRIX_REPORT_SITE(id, kind, location, line, message) id,
enum class Site : std::uint16_t {
#include "text/ReportSites.def"
};

struct ReportSite {
    Site id;
    const char* name;  // the id as written in the table
    ReportKind kind;
    const char* location;
    int line;
    const char* message;
};

// The table entry of site.
const ReportSite& ReportSiteOf(Site site);

// Every entry of the table, in table order.
std::span<const ReportSite> ReportSites();
