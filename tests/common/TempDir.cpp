/*
 * Creates a unique folder with mkdtemp under TMPDIR or /tmp, and writes and reads whole files in
 * it. On destruction it gives the owner full rights on every subfolder, then removes the tree,
 * ignoring every error on the way.
 */
#include "common/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace testcommon
{
TempDir::TempDir(const std::string& prefix)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy
    // rather than the string's own buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path = buffer.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Some tests leave folders without write permission behind, which would stop the removal.
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& content) const
{
    const fs::path filePath = File(name);
    fs::create_directories(filePath.parent_path());
    std::ofstream out(filePath, std::ios::binary | std::ios::trunc);
    out << content;
    // Checked after the write, so a failed open or a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + filePath.string());
    return filePath.string();
}

std::string TempDir::Read(const std::string& filePath)
{
    std::ifstream in(filePath, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
}  // namespace testcommon
