#pragma once

#include <boost/filesystem.hpp>
#include <string>
#include <vector>

#include "common/Eventually.h"
#include "common/LogCapture.h"
#include "common/StubProgram.h"
#include "common/TempDir.h"

namespace installtest
{
using testcommon::Eventually;
using testcommon::LogCapture;
using testcommon::ReadLines;
using testcommon::TempDir;
using testcommon::WriteStub;

/// A whole file as text; empty when missing.
std::string ReadFile(const boost::filesystem::path& path);
/// Every path below `root`, relative and sorted (folders included).
std::vector<std::string> ListTree(const boost::filesystem::path& root);
}  // namespace installtest
