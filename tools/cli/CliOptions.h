#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

/// How every updater-cli subcommand reads its arguments, built on Boost.Program_options, and
/// how it reports a usage error. The syntax is the same for all commands: option words match
/// exactly (no abbreviations, no "--name=value", no "--" end marker), an option's value is the
/// next argument whatever it looks like, options and other arguments mix in any order, and a
/// later option overrides an earlier one. The arguments are read in order; the first fault
/// ends the reading.
class CliOptions
{
public:
    /// Keeps an accepted value, or answers the message of the usage error it causes.
    using Accept = std::function<std::optional<std::string>(const std::string& value)>;
    /// Words the message of a fault that concerns one argument.
    using Wording = std::function<std::string(const std::string& word)>;

    /// `usage` is printed after every usage error. Arguments that start with `optionPrefix`
    /// ("--", or "-" where a single dash marks an option too; never the lone "-") and are not
    /// declared options are unknown options; with an empty prefix they are ordinary arguments.
    CliOptions(std::string command, std::string usage, std::string optionPrefix = "");

    /// The message for an unknown option; "unknown option WORD" unless set.
    CliOptions& WordUnknownOption(Wording wording);
    /// The message for an option given without its value; "WORD needs a value" unless set.
    CliOptions& WordMissingValue(Wording wording);
    /// An option without a value ("--silent"): sets `target`.
    CliOptions& Switch(const std::string& word, bool& target);
    /// An option with a value ("--md5 HEX"): stores it in `target`.
    CliOptions& Value(const std::string& word, std::string& target);
    /// An option with a value that `accept` checks and keeps.
    CliOptions& Value(const std::string& word, Accept accept);
    /// Every argument that is not an option, in order, goes to `accept`.
    CliOptions& Positional(Accept accept);
    /// Every argument that is not an option is appended to `target`.
    CliOptions& Positional(std::vector<std::string>& target);

    /// Reads `args`: nothing when all is well, else the message of the first fault.
    std::optional<std::string> Read(const std::vector<std::string>& args) const;

    /// Prints "updater-cli COMMAND: PROBLEM" and the usage text to standard error and answers
    /// 2, the exit code of a usage error.
    int UsageError(const std::string& problem) const;
    /// Prints only the usage text to standard error and answers 2.
    int UsageError() const;

private:
    struct Option
    {
        std::string word;
        bool takesValue = false;
        Accept accept;
    };

    bool IsOptionWord(const std::string& word) const;
    std::optional<std::string> ReadParsed(const std::vector<std::string>& args) const;

    std::string command;
    std::string usage;
    std::string optionPrefix;
    Wording unknownOption;
    Wording missingValue;
    std::vector<Option> options;
    Accept positional;
};
