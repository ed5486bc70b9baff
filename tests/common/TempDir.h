#pragma once

#include <string>

namespace testcommon
{
/// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
/// Paths are plain strings, which convert to both std::filesystem and boost::filesystem paths.
class TempDir
{
public:
    explicit TempDir(const std::string& prefix = "updater-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// Absolute path of the folder, without a trailing slash.
    const std::string& Path() const { return path; }
    /// Path() + "/" + name; `name` may hold sub-folders.
    std::string File(const std::string& name) const { return path + "/" + name; }
    /// Writes `content` to File(name), creating the folders on the way and replacing the file;
    /// answers its path.
    std::string Write(const std::string& name, const std::string& content) const;
    /// The whole content of `filePath`; empty when it cannot be read.
    static std::string Read(const std::string& filePath);

private:
    std::string path;
};
}  // namespace testcommon
