#include "lumevalib/BrainampVhdr.h"

bool BrainampVhdr::Process(const std::string&) { return false; }
std::int32_t BrainampVhdr::ReadBinaryFormat(const std::string&) { return binaryFormat = -1; }
std::string BrainampVhdr::GetHeaderValue(const std::string&, const std::string&, const std::string&,
                                         const std::string& defaultValue)
{
    return defaultValue;
}
std::int32_t BrainampVhdr::GetHeaderInt(const std::string&, const std::string&, const std::string&) { return 0; }
double BrainampVhdr::GetHeaderDouble(const std::string&, const std::string&, const std::string&, double d) { return d; }
bool BrainampVhdr::SaveEegLab(const std::string&, const std::string&) { return false; }
std::string BrainampVhdr::ResolveDataFile(const std::string& path) { return path; }
