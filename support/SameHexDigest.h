#pragma once

#include <string>

/// Whether two hexadecimal digests name the same bytes: equal texts apart from the case of the
/// letters, since a description may write an MD5 in capitals while the hash is computed in
/// lower case. Empty texts are equal only to each other.
bool SameHexDigest(const std::string& a, const std::string& b);
