// Shared declarations of the library: the report table and the allocation that may be refused.
#pragma once

#include "text/ReportSites.h"
#include "text/RunContext.h"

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
