// Environment variables set for a scope: for this process and for the programs it starts.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

// Sets name to value for the life of the object; the earlier value, or its absence, comes back after.
class ScopedVariable {
public:
    ScopedVariable(const std::string& name, const std::string& value) : name_(name)
    {
        if (const char* earlier = std::getenv(name.c_str())) earlier_ = earlier;
        setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (earlier_)
            setenv(name_.c_str(), earlier_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> earlier_;
};

// The system temp folder (where the ASC reader writes its log) is folder for the life of the object.
class TempFolderSwap : public ScopedVariable {
public:
    explicit TempFolderSwap(const std::string& folder) : ScopedVariable("TMPDIR", folder) {}
};

}  // namespace testsupport
