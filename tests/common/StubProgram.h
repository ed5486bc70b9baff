#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

namespace testcommon
{
/// A stub program: a shell script, written without execute permission (as a download arrives),
/// that writes its arguments one per line to `record` and exits with `exitCode`. When `gate` is
/// given it first creates `gate`.started and then waits until `gate` exists.
boost::filesystem::path WriteStub(const boost::filesystem::path& script,
                                  const boost::filesystem::path& record, int exitCode,
                                  const boost::filesystem::path& gate = {});

/// The lines of a file; empty when the file is missing.
std::vector<std::string> ReadLines(const boost::filesystem::path& path);
}  // namespace testcommon
