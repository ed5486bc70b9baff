#pragma once

#include <exception>
#include <string>

namespace Veltrix
{
/// The library's exception: a text followed by the source position of the throw,
/// "text(file:line)". Throw it with THROW_CEXCEPTION so the position is recorded.
class CException : public std::exception
{
public:
    CException(const std::string& text, const char* sourceFile, int line);
    ~CException() override = default;
    const char* what() const noexcept override;

private:
    std::string message;
};
}  // namespace Veltrix

/// Throws a Veltrix::CException carrying the file and line of this statement.
#define THROW_CEXCEPTION(text) throw ::Veltrix::CException((text), __FILE__, __LINE__)
