#include "ConvertToMat.h"

int main(int argc, char** argv)
{
    return EndRun(ConvertEach(ReadConverterArguments(argv + 1, argc - 1)));
}
