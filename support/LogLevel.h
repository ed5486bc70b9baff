#pragma once

/// Severity of a log line; the value indexes the table of printed names.
enum LogLevel : int
{
    Debug = 0,
    Info = 1,
    Notice = 2,
    Warning = 3,
    Error = 4,
    Except = 5,
    Assert = 6,
};

/// Printed name of a level ("debug" ... "assert"); "?" outside 0..6.
const char* LogLevelName(int level);
