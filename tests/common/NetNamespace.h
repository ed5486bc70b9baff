#pragma once

#include <string>

namespace testcommon
{
/// A non-loopback address that exists only inside the private network namespace of
/// RerunInNetNamespace (TLS host-name checks are skipped for loopback addresses).
extern const char* const kNamespaceAddress;

/// True inside the process that RerunInNetNamespace started.
bool InNetNamespace();

/// Outcome of running the current test again in a private network namespace.
struct NamespaceRun
{
    bool available = false;  ///< false: `unshare -rn` (or `ip`) cannot be used here; see `reason`
    std::string reason;
    int exitCode = -1;
    std::string output;  ///< standard output and error of the child
};

/// Runs the current test binary, filtered to the current test, inside `unshare -rn` with
/// kNamespaceAddress on the loopback device. Usage inside a test:
///   if (!InNetNamespace()) { auto run = RerunInNetNamespace(); if (!run.available) GTEST_SKIP() <<
///   run.reason;
///                            EXPECT_EQ(run.exitCode, 0) << run.output; return; }
///   ... the real checks, executed in the namespace ...
NamespaceRun RerunInNetNamespace();
}  // namespace testcommon
