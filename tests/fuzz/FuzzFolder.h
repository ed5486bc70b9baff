#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "FuzzCheck.h"

/// A private folder under the system's temporary folder for one fuzz target, made once and
/// emptied between inputs, with the few file helpers the targets share.
class FuzzFolder
{
public:
    explicit FuzzFolder(const std::string& target)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-" + target + "-XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr, "cannot make the fuzz folder");
        root = pattern;
    }
    ~FuzzFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    const std::filesystem::path& Path() const { return root; }

    /// Removes everything inside the folder (the folder stays).
    void Empty() const
    {
        MakeReadable(root);
        for (const auto& entry : std::filesystem::directory_iterator(root))
            std::filesystem::remove_all(entry.path());
    }

    static void Write(const std::filesystem::path& file, const uint8_t* data, size_t size)
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good(), "cannot write an input file");
    }

    static std::string Read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    /// Gives the owner full access to every folder and read access to every file below `folder`,
    /// whatever modes the code under test set, so that the checks can look inside.
    static void MakeReadable(const std::filesystem::path& folder)
    {
        namespace fs = std::filesystem;
        // Each folder is opened only after it has been visited, so fixing its mode here suffices.
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
             ++it)
        {
            if (it->is_symlink())
                continue;
            fs::permissions(it->path(), it->is_directory() ? fs::perms::owner_all : fs::perms::owner_read,
                            fs::perm_options::add);
        }
    }

    /// Every item below `folder` (relative path, generic form) with its kind and, for regular
    /// files, its content: a snapshot to compare before and after.
    static std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder)
    {
        std::map<std::string, std::string> items;
        for (auto it = std::filesystem::recursive_directory_iterator(folder);
             it != std::filesystem::recursive_directory_iterator(); ++it)
        {
            const std::string name = it->path().lexically_relative(folder).generic_string();
            if (it->is_symlink())
                items[name] = "symlink";
            else if (it->is_directory())
                items[name] = "dir";
            else if (it->is_regular_file())
                items[name] = "file:" + Read(it->path());
            else
                items[name] = "other";
        }
        return items;
    }

private:
    std::filesystem::path root;
};
