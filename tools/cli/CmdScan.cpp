// updater-cli scan DEFINITION [KEY [TYPE]]: what a scanner definition finds on this machine.
#include <iostream>
#include <set>
#include <sstream>

#include "CliOptions.h"
#include "CliRegistry.h"
#include "scanner/FileVersionFinder.h"
#include "scanner/JsonVersionFinder.h"
#include "scanner/RegKeyVersionFinder.h"
#include "scanner/Scanner.h"

using namespace Veltrix::UpdateManager;

namespace
{
std::string Quoted(const std::string& text)
{
    std::ostringstream out;
    out << '"';
    // `unsigned char` keeps bytes from 0x80 up non-negative, so they fail the `c < 0x20` test
    // instead of being escaped.
    for (unsigned char c : text)
    {
        switch (c)
        {
            case '"':
                out << "\\\"";
                break;
            case '\\':
                out << "\\\\";
                break;
            case '\n':
                out << "\\n";
                break;
            case '\r':
                out << "\\r";
                break;
            case '\t':
                out << "\\t";
                break;
            default:
                if (c < 0x20)
                {
                    const char* hex = "0123456789abcdef";
                    out << "\\u00" << hex[c >> 4] << hex[c & 0xF];
                }
                else
                    out << c;
        }
    }
    out << '"';
    return out.str();
}

const char* Bool(bool value)
{
    return value ? "true" : "false";
}

std::string DescribeFinder(const VersionFinder& finder)
{
    // Each finder class known here gets the fields it exposes; any other VersionFinder prints as
    // kind "other".
    if (auto json = dynamic_cast<const JsonVersionFinder*>(&finder))
        return "{\"kind\":\"json\",\"path\":" + Quoted(json->Path().string()) + "}";
    if (auto file = dynamic_cast<const FileVersionFinder*>(&finder))
        return "{\"kind\":\"file\",\"path\":" + Quoted(file->Path().string()) + "}";
    if (auto reg = dynamic_cast<const RegKeyVersionFinder*>(&finder))
        return "{\"kind\":\"regkey\",\"key\":" + Quoted(reg->KeyPath()) +
               ",\"value\":" + Quoted(reg->ValueName()) + ",\"relativePath\":" + Quoted(reg->RelativePath()) +
               ",\"subFolder\":" + Quoted(reg->SubFolder()) + "}";
    return "{\"kind\":\"other\"}";
}

// JSON is built by hand with Quoted. The finders are found by the record's key in the scanner's
// finder table, and a key with no entry gives an empty "finders" array.
std::string DescribeProduct(const Scanner& scanner, const ProductRecord& r)
{
    std::ostringstream out;
    out << "{\"key\":" << Quoted(r.key) << ",\"type\":" << Quoted(r.type) << ",\"name\":" << Quoted(r.name)
        << ",\"version\":" << Quoted(r.version) << ",\"uninstallers\":[";
    for (size_t i = 0; i < r.uninstallers.size(); ++i)
        out << (i ? "," : "") << Quoted(r.uninstallers[i]);
    out << "],\"uninstallerAvailable\":" << Bool(r.uninstallerAvailable)
        << ",\"uninstallerIndex\":" << r.uninstallerIndex
        << ",\"uninstallerMinVersion\":" << Quoted(r.uninstallerMinVersion)
        << ",\"prefsPath\":" << Quoted(r.prefsPath) << ",\"getResources\":" << Bool(r.getResources)
        << ",\"finders\":[";
    const auto set = scanner.Finders().find(r.GetKey());
    if (set != scanner.Finders().end())
        for (size_t i = 0; i < set->second.Size(); ++i)
            out << (i ? "," : "") << DescribeFinder(*set->second.Finders()[i]);
    out << "]}";
    return out.str();
}

int RunScan(const std::vector<std::string>& arguments)
{
    std::vector<std::string> args;
    CliOptions options("scan", "usage: updater-cli scan DEFINITION [KEY [TYPE]]\n");
    options.Positional(args);
    // Takes one to three positional words, the first being a non-empty definition path.
    if (options.Read(arguments) || args.empty() || args.size() > 3 || args[0].empty())
        return options.UsageError();
    // The same fallback the update manager uses: a broken definition gives way to its backup.
    Scanner scanner;
    const std::filesystem::path definition = args[0];
    bool loaded = scanner.Load(definition);
    if (!loaded)
    {
        // The backup is the definition path with "_backup" appended. The error_code form of exists
        // does not throw, and an error counts as no backup.
        const std::filesystem::path backup = args[0] + "_backup";
        std::error_code error;
        if (std::filesystem::exists(backup, error))
            loaded = scanner.Load(backup);
    }

    std::vector<ProductKey> keys;
    if (args.size() >= 2)
        keys.emplace_back(args[1], args.size() == 3 ? args[2] : "soft");
    else
    {
        std::set<ProductKey> seen;  // duplicates: Scan answers with the first of them
        // Without a KEY, every distinct key in the definition is scanned, in the order it first
        // appears.
        for (const ProductRecord& record : scanner.Products())
            if (seen.insert(record.GetKey()).second)
                keys.push_back(record.GetKey());
    }

    // The report is printed even when neither file loaded; only the exit code, 1 in that case,
    // tells the two apart.
    std::cout << "{\"loaded\":" << Bool(loaded)
              << ",\"definitionVersion\":" << Quoted(scanner.DefinitionVersion())
              << ",\"self\":{\"key\":" << Quoted(scanner.SelfKey().key)
              << ",\"type\":" << Quoted(scanner.SelfKey().type) << "},\"products\":[";
    for (size_t i = 0; i < keys.size(); ++i)
        std::cout << (i ? "," : "") << DescribeProduct(scanner, scanner.Scan(keys[i]));
    std::cout << "]}\n";
    return loaded ? 0 : 1;
}

static CliRegistrar registrar{
    {"scan", "print the products a scanner definition finds on this machine", &RunScan}};
}  // namespace
