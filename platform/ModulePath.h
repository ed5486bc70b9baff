#pragma once

#include <string>

namespace platform
{
/// Full path of the running executable (the module that contains the support library,
/// which is linked statically). Answers false and sets `error` to the errno value when
/// the path cannot be read.
bool ModulePath(std::string& out, int& error);
}  // namespace platform
