/*
 * Builds the table of report sites at compile time from one list and hands out its rows by id.
 */
#include "text/Types.h"

#include <array>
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
// ReportSiteOf indexes without a search or a bounds check, so a row out of order must stop the
// build.
static_assert(InIdOrder());

}  // namespace

const ReportSite& ReportSiteOf(Site site)
{
    return kSites[static_cast<std::size_t>(site)];
}

std::span<const ReportSite> ReportSites()
{
    return kSites;
}
