#include "ConvertToMat.h"
#include "text/RunContext.h"

#include <new>

#include "platform/Platform.h"

int main(int argc, char** argv)
{
    Platform::ReuseFreedMemory();
    // Memory whose size comes from a file is asked for through TryAllocate and refused with a
    // report. Any other allocation that fails ends the run here, with a fatal line and an exit
    // status instead of an abort; a result being written then never reaches its final name.
    RunContext console;
    try {
        return EndRun(ConvertEach(console, ReadConverterArguments(argv + 1, argc - 1)));
    } catch (const std::bad_alloc&) {
        return EndRun(Fatal(End::OutOfMemory));
    }
}
