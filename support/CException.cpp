/*
 * Builds the exception text once, for example "bad size(Foo.cpp:12)", so what() can hand out its
 * pointer.
 */
#include "support/CException.h"

namespace Veltrix
{
CException::CException(const std::string& text, const char* sourceFile, int line)
    : message(text + "(" + sourceFile + ":" + std::to_string(line) + ")")
{
}

const char* CException::what() const noexcept
{
    return message.c_str();
}
}  // namespace Veltrix
