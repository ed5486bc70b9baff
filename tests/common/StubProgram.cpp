/*
 * Writes a shell script that can first wait on a gate file, then records its arguments one per
 * line and exits with a chosen code. ReadLines reads that record back for comparison.
 */
#include "common/StubProgram.h"

#include <boost/filesystem/operations.hpp>
#include <fstream>

namespace fs = boost::filesystem;

namespace testcommon
{
fs::path WriteStub(const fs::path& script, const fs::path& record, int exitCode, const fs::path& gate)
{
    std::ofstream out(script.string());
    out << "#!/bin/sh\n";
    if (!gate.empty())
        out << "touch '" << gate.string() << ".started'\n"
            << "while [ ! -e '" << gate.string() << "' ]; do sleep 0.02; done\n";
    // `: >` empties the record first, so a later run of the same stub leaves only its own
    // arguments.
    out << ": > '" << record.string() << "'\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; done\n"
        << "exit " << exitCode << "\n";
    out.close();
    fs::permissions(script, fs::owner_read | fs::owner_write | fs::group_read | fs::others_read);
    return script;
}

std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path.string());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
}  // namespace testcommon
