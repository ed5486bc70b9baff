#pragma once

#include <string>

/// Receives every finished log line (without colour codes).
class ILogListener
{
public:
    virtual ~ILogListener() = default;
    virtual void OnLogLine(const std::string& line) = 0;
};
