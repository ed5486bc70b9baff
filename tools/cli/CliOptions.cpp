/*
 * Implements CliOptions on Boost.Program_options. ReadParsed registers each declared word as a
 * long option, with a string value or as a bool_switch. It parses the arguments in order, then
 * hands each parsed item to the matching Accept, to the unknown-option wording or to the
 * positional Accept, and stops at the first message. Read wraps ReadParsed and turns Boost's
 * missing-parameter error into the missingValue message. TakeWordsWithoutOptionSyntax runs as an
 * extra style parser, so that "--name=value" and "--" never get Boost's own meaning.
 */
#include "CliOptions.h"

#include <boost/program_options.hpp>
#include <iostream>
#include <stdexcept>

namespace po = boost::program_options;

namespace
{
// Program_options would read "--name=value" as the option with a value and "--" as the end of
// the options; here both are plain words. Taken first, they stay unregistered options, which
// Read then judges by their text like any other.
std::vector<po::option> TakeWordsWithoutOptionSyntax(std::vector<std::string>& args)
{
    const std::string& word = args.front();
    // "--md5=abc" and "--" are taken here; "--md5" (no '=') and "-x" are not, and the empty result
    // leaves them to the built-in long-option parser.
    if (word.rfind("--", 0) != 0 || (word != "--" && word.find('=') == std::string::npos))
        return {};
    // The key is the whole word, so "--" plus the key can never equal a declared word, and
    // ReadParsed judges it by its original token.
    po::option option(word, {});
    // ReadParsed reads original_tokens.front() for every item that is neither declared nor
    // positional, so this token must be present.
    option.original_tokens.push_back(word);
    args.erase(args.begin());
    return {option};
}
}  // namespace

// Default wordings; WordUnknownOption and WordMissingValue replace them.
CliOptions::CliOptions(std::string command, std::string usage, std::string optionPrefix)
    : command(std::move(command)),
      usage(std::move(usage)),
      optionPrefix(std::move(optionPrefix)),
      unknownOption([](const std::string& word) { return "unknown option " + word; }),
      missingValue([](const std::string& word) { return word + " needs a value"; })
{
}

CliOptions& CliOptions::WordUnknownOption(Wording wording)
{
    unknownOption = std::move(wording);
    return *this;
}

CliOptions& CliOptions::WordMissingValue(Wording wording)
{
    missingValue = std::move(wording);
    return *this;
}

CliOptions& CliOptions::Switch(const std::string& word, bool& target)
{
    // The lambda holds a reference, so target must outlive the Read call. The switch only ever
    // sets true and ignores the value it is handed.
    options.push_back({word, false,
                       [&target](const std::string&) -> std::optional<std::string>
                       {
                           target = true;
                           return std::nullopt;
                       }});
    return *this;
}

CliOptions& CliOptions::Value(const std::string& word, std::string& target)
{
    return Value(word,
                 [&target](const std::string& value) -> std::optional<std::string>
                 {
                     target = value;
                     return std::nullopt;
                 });
}

CliOptions& CliOptions::Value(const std::string& word, Accept accept)
{
    options.push_back({word, true, std::move(accept)});
    return *this;
}

// A single slot: a later Positional call replaces the earlier accept.
CliOptions& CliOptions::Positional(Accept accept)
{
    positional = std::move(accept);
    return *this;
}

CliOptions& CliOptions::Positional(std::vector<std::string>& target)
{
    return Positional(
        [&target](const std::string& value) -> std::optional<std::string>
        {
            target.push_back(value);
            return std::nullopt;
        });
}

bool CliOptions::IsOptionWord(const std::string& word) const
{
    // With prefix "-": "-x" and "--foo" are option words, while the lone "-" (size 1) is not; with
    // an empty prefix no word is one.
    return !optionPrefix.empty() && word.size() > 1 && word.rfind(optionPrefix, 0) == 0;
}

std::optional<std::string> CliOptions::Read(const std::vector<std::string>& args) const
{
    try
    {
        return ReadParsed(args);
    }
    catch (const po::invalid_command_line_syntax& e)
    {
        // Any other syntax error, or one on empty args, is rethrown to the caller.
        if (e.kind() != po::invalid_command_line_syntax::missing_parameter || args.empty())
            throw;
        // Any other word takes the next one as its value, so only the last word can lack one;
        // a fault before it was met first.
        const std::vector<std::string> before(args.begin(), args.end() - 1);
        // The failed parse threw before any accept ran, so this reads each earlier word once. For
        // {"--bogus", "--md5"} the unknown-option message for "--bogus" wins; for {"a", "--md5"}
        // the answer is "--md5 needs a value".
        if (std::optional<std::string> earlier = ReadParsed(before))
            return earlier;
        return missingValue(args.back());
    }
}

std::optional<std::string> CliOptions::ReadParsed(const std::vector<std::string>& args) const
{
    po::options_description described;
    for (const Option& option : options)
    {
        // A malformed declaration is a programming fault, so it throws instead of becoming a usage
        // message; declared words need "--" even when optionPrefix is "-".
        if (option.word.rfind("--", 0) != 0 || option.word.size() < 3)
            throw std::logic_error("an option word starts with \"--\": " + option.word);
        const std::string name = option.word.substr(2);
        if (option.takesValue)
            described.add_options()(name.c_str(), po::value<std::string>());
        else
            described.add_options()(name.c_str(), po::bool_switch());
    }
    // Only long options are recognised, and long_allow_next takes the value from the next
    // argument, whatever that argument looks like.
    const po::parsed_options parsed =
        po::command_line_parser(args)
            .options(described)
            .style(po::command_line_style::allow_long | po::command_line_style::long_allow_next)
            .extra_style_parser(&TakeWordsWithoutOptionSyntax)
            .allow_unregistered()
            .run();

    // Items come in command-line order, and the first fault returns before later accepts run; a
    // repeated Value option calls its accept again, so the last value stays.
    for (const po::option& item : parsed.options)
    {
        const Option* declared = nullptr;
        if (item.position_key < 0 && !item.unregistered)
            for (const Option& option : options)
                if (option.word == "--" + item.string_key)
                    declared = &option;
        std::optional<std::string> fault;
        if (declared != nullptr)
            fault = declared->accept(item.value.empty() ? std::string() : item.value.front());
        else
        {
            const std::string& word =
                item.position_key >= 0 ? item.value.front() : item.original_tokens.front();
            // Without a positional accept, a word that is not an option is skipped without a
            // message.
            if (IsOptionWord(word))
                fault = unknownOption(word);
            else if (positional)
                fault = positional(word);
        }
        if (fault)
            return fault;
    }
    return std::nullopt;
}

int CliOptions::UsageError(const std::string& problem) const
{
    std::cerr << "updater-cli " << command << ": " << problem << "\n" << usage;
    return 2;
}

int CliOptions::UsageError() const
{
    std::cerr << usage;
    return 2;
}
