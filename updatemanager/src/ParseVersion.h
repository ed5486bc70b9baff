#pragma once

#include <cstdint>
#include <string>

namespace Veltrix::UpdateManager
{
/// Packs a dotted version text into one comparable number: up to four pieces of 0..65535, the
/// first in the top 16 bits (1.2 equals 1.2.0.0, 1.10 is above 1.9). Pieces after the fourth are
/// ignored. Answers 0, which stands for "no version", for a text with fewer than two pieces or
/// with any of the first four pieces not a plain decimal number in 0..65535 (empty pieces included).
std::uint64_t ParseVersion(const std::string& text);
}  // namespace Veltrix::UpdateManager
