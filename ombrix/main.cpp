#include "Run.h"

int main(int argc, char** argv)
{
    return Run(argv + 1, argc - 1);
}
