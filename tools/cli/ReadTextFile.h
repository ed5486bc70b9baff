#pragma once

#include <stdexcept>
#include <string>

/// The whole content of a small text file (a key, a signature, a password). Throws
/// std::runtime_error naming the file when it cannot be read.
std::string ReadTextFile(const std::string& path);

/// The first line of a password file, without its line end. Throws like ReadTextFile.
std::string ReadPasswordFile(const std::string& path);
