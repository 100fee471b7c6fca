#include "ConvertToMat.h"
#include "text/RunContext.h"

int main(int argc, char** argv)
{
    RunContext console;
    return EndRun(ConvertEach(console, ReadConverterArguments(argv + 1, argc - 1)));
}
