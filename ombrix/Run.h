// The program's driver: command line, console texts and the loop over the
// environments of the list file.
#pragma once

// Runs the whole program on the user's arguments (the program name excluded); returns the exit code.
int Run(char** arguments, int count);
