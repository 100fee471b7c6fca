// Shared declarations of the library: the report table and the allocation that may be refused.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "text/ReportSites.h"
#include "text/RunContext.h"

// The console's run context, for the callers that are not yet handed one. Being retired: every
// reader and writer takes the run's context from its caller.
RunContext& ConsoleContext();

// ConsoleContext().Report(...); being retired with it.
bool Report(Site site, std::string_view object = {});
bool Report(Site site, std::initializer_list<std::string_view> parts, std::string_view object);
// Where ConsoleContext() writes reports; being retired with it.
void SetReportStream(std::FILE* stream);
// ConsoleContext().Capture(lines); being retired with it.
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
