#include "ConvertToMat.h"

int main(int argc, char** argv)
{
    return ConvertToMat(argv + 1, argc - 1);
}
