#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

/// Sets or unsets environment variables for one test and restores them afterwards.
class ScopedEnv
{
public:
    ScopedEnv() = default;
    /// Shorthand for a scope that changes one variable.
    ScopedEnv(const std::string& name, const std::optional<std::string>& value) { Set(name, value); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (const auto& [name, value] : saved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

    /// nullopt unsets the variable.
    void Set(const std::string& name, const std::optional<std::string>& value)
    {
        if (saved.find(name) == saved.end())
        {
            const char* old = std::getenv(name.c_str());
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved;
};
