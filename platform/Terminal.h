#pragma once

namespace platform
{
/// Whether standard error is an interactive terminal (where a redrawn progress bar makes
/// sense) rather than a file or a pipe.
bool StandardErrorIsTerminal();
}  // namespace platform
