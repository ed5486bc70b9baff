#pragma once

#include <stdexcept>

namespace Veltrix::UpdateManager
{
/// A key or signature text that cannot be used; what() says why in a few words.
class MinisignError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
}  // namespace Veltrix::UpdateManager
