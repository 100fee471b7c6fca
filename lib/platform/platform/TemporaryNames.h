// The temporary names under which results are written before they are renamed into place, and
// by which the platform finds those that killed runs left behind.
#pragma once

#include <string>

// Every result file is written under a temporary name beside its final one and renamed into
// place after its last byte, so that a full disk or a killed run never leaves a file under the
// final name that looks complete and is not. Each call gives a fresh name, unique to the process
// and short whatever the final name's length: hidden, the process id and a random part, then the
// final name's last bytes and ".part". Two runs that write the same result thus meet only at the
// rename.
std::string TemporaryPath(const std::string& path);

// The folder where the temporary names of path lie, with its separator ("" for a bare name).
std::string TemporaryFolder(const std::string& path);

// True when name, a file name of TemporaryFolder(path), is a temporary name of path; process is
// then the id of the process that made it.
bool IsTemporaryNameOf(const std::string& name, const std::string& path, unsigned long& process);
