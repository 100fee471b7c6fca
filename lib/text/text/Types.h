// Shared declarations of the library: the one report channel.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "text/ReportSites.h"

// Writes an empty line, then "<KIND> in : <location> (<line>) <message> <object>" with the
// site's kind ("ERROR", "WARNING"), location, line and message; always false, so that a failing
// step can return it. For Error and Warning sites.
bool Report(Site site, std::string_view object = {});

// Same, with the variable parts of the site's message put in its "{}" places, in order.
bool Report(Site site, std::initializer_list<std::string_view> parts, std::string_view object);

// Where reports are written from now on: the console (stdout) unless a mode whose standard output
// is read by other programs sends them to stderr.
void SetReportStream(std::FILE* stream);

// While lines is set, every report is also appended to it as the one line the console shows
// ("<KIND> in : ..." without its line ends); null stops that. The console text is the same either way.
void CaptureReports(std::vector<std::string>* lines);

#include <new>
#include <stdexcept>

// Runs allocate (a resize or reserve of a list); false when the system refuses the memory, so that
// a size read from a file or asked for by a restoration becomes a report, never an abort.
template <class Allocate>
bool TryAllocate(Allocate&& allocate)
{
    try {
        allocate();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}
