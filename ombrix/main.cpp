#include "Run.h"

int main(int argc, char** argv)
{
    return EndRun(Run(argv + 1, argc - 1));
}
