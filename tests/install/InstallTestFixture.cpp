/*
 * Small filesystem helpers for the install tests: one reads a whole file into a string, the other
 * lists a directory tree as relative, slash-separated paths.
 */
#include "InstallTestFixture.h"

#include <algorithm>
#include <fstream>

namespace fs = boost::filesystem;

namespace installtest
{
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListTree(const fs::path& root)
{
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
        found.push_back(it->path().lexically_relative(root).generic_string());
    // Sorting removes the iterator's unspecified visiting order, so tests can compare listings
    // exactly.
    std::sort(found.begin(), found.end());
    return found;
}
}  // namespace installtest
