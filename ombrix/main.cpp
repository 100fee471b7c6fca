#include "Run.h"

#include <new>

#include "platform/Platform.h"

int main(int argc, char** argv)
{
    Platform::ReuseFreedMemory();
    // Memory whose size comes from a file is asked for through TryAllocate and refused with a
    // report. Any other allocation that fails ends the run here, with a fatal line and an exit
    // status instead of an abort; a result being written then never reaches its final name.
    try {
        return EndRun(Run(argv + 1, argc - 1));
    } catch (const std::bad_alloc&) {
        return EndRun(Fatal(End::OutOfMemory));
    }
}
