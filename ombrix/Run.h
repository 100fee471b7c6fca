// The program's driver: command line, console texts and the loop over the
// environments of the list file.
#pragma once

#include "Console.h"

// Runs the whole program on the user's arguments (the program name excluded); returns how the run
// ends, which main applies.
RunEnd Run(char** arguments, int count);
