// Shared declarations of the library: the one report channel.
#pragma once

#include <string>
#include <string_view>

// Location text of this header; the driver and the environment check report
// through it with line kTypesReportLine.
inline constexpr const char* kTypesLocation = "lib/lumevalib/lumevalib/Types.h";
inline constexpr int kTypesReportLine = 13;

// Writes an empty line, then "ERROR in : <location> (<line>) <message> <object>"; always false.
bool ReportError(std::string_view message, std::string_view object, std::string_view location, int line);

// Same as ReportError with "WARNING in : ".
void ReportWarning(std::string_view message, std::string_view object, std::string_view location, int line);

// Driver and environment-check report: located at this header, line 13.
inline bool ReportTypesError(std::string_view message, std::string_view object)
{
    return ReportError(message, object, kTypesLocation, kTypesReportLine);
}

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
