#include "install/ExtractZip.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/Zip/Decompress.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipFileInfo.h>
#include <Poco/Zip/ZipLocalFileHeader.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cstdint>
#include <fstream>
#include <set>
#include <vector>

namespace fs = boost::filesystem;

namespace Veltrix::UpdateManager
{
namespace
{
// Offsets inside a central-directory record (Poco keeps the external attributes private, but
// hands out the raw record).
constexpr std::size_t kMadeByHostOffset = 5;
constexpr std::size_t kExternalAttributesOffset = 38;
constexpr unsigned kHostUnix = 3;
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kTypeSymlink = 0120000;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;

struct EntryPlan
{
    std::string name;
    bool directory = false;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;  // rwx bits from a Unix-made archive; 0 when it records none
};

std::uint32_t Little(const std::string& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The Unix file type and mode of the entry, or 0 when the archive was not made on Unix.
std::uint32_t UnixMode(const Poco::Zip::ZipFileInfo& info)
{
    const std::string raw = info.createHeader();
    if (raw.size() < kExternalAttributesOffset + 4 ||
        static_cast<unsigned char>(raw[kMadeByHostOffset]) != kHostUnix)
        return 0;
    return Little(raw, kExternalAttributesOffset, 4) >> 16;
}

// Poco reads an archive whose end record is cut short as if it were whole: find the end record
// and check that it closes the file, and answer the number of entries it announces.
bool FindEndRecord(std::ifstream& in, std::uint32_t& announcedEntries)
{
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < static_cast<std::streamoff>(kEndRecordSize))
        return false;
    const std::streamoff tailSize = std::min<std::streamoff>(size, kEndRecordSize + kMaxCommentSize);
    std::string tail(static_cast<std::size_t>(tailSize), '\0');
    in.seekg(size - tailSize);
    if (!in.read(&tail[0], tailSize))
        return false;
    for (std::size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;)
        if (Little(tail, at, 4) == 0x06054b50 &&
            at + kEndRecordSize + Little(tail, at + 20, 2) == tail.size())
        {
            announcedEntries = Little(tail, at + 10, 2);
            return true;
        }
    return false;
}

bool IsSafeName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != std::string::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':')  // a drive letter
        return false;
    std::size_t start = 0;
    while (start <= name.size())
    {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Reads the archive's directory and refuses it before anything is written when one entry is unsafe.
bool PlanEntries(const fs::path& archive, std::vector<EntryPlan>& plan, std::string& error)
{
    std::ifstream in(archive.string(), std::ios::binary);
    if (!in)
    {
        error = "cannot open the archive";
        return false;
    }
    std::uint32_t announced = 0;
    if (!FindEndRecord(in, announced))
    {
        error = "the archive is truncated or not a zip archive";
        return false;
    }
    in.clear();
    in.seekg(0);
    Poco::Zip::ZipArchive listing(in);
    if (listing.headerBegin() == listing.headerEnd())
    {
        error = "the archive holds no entries";
        return false;
    }

    // Extraction walks the local entries while the modes come from the central directory: both
    // lists must name the same entries, or a hidden entry could slip past the checks below.
    std::set<std::string> listed;
    for (auto it = listing.fileInfoBegin(); it != listing.fileInfoEnd(); ++it)
        listed.insert(it->first);
    std::size_t headers = 0;
    for (auto it = listing.headerBegin(); it != listing.headerEnd(); ++it, ++headers)
        if (listed.count(it->first) == 0)
        {
            error = "entry '" + it->first + "' is missing from the archive's directory";
            return false;
        }
    // 0xFFFF: the real count is in the 64-bit end record.
    if (headers != listed.size() || (announced != 0xFFFF && announced != listed.size()))
    {
        error = "the archive's directory does not match its entries";
        return false;
    }

    for (auto it = listing.fileInfoBegin(); it != listing.fileInfoEnd(); ++it)
    {
        const Poco::Zip::ZipFileInfo& info = it->second;
        const std::string& name = info.getFileName();
        if (!IsSafeName(name))
        {
            error = "entry '" + name + "' points outside the destination";
            return false;
        }
        if (info.isEncrypted())
        {
            error = "entry '" + name + "' is encrypted";
            return false;
        }
        const std::uint32_t mode = UnixMode(info);
        if ((mode & kTypeMask) == kTypeSymlink)
        {
            error = "entry '" + name + "' is a symbolic link";
            return false;
        }
        plan.push_back({name, info.isDirectory(), info.getUncompressedSize(), mode & 0777});
    }
    return true;
}

// Collects the error events of Poco's extraction, which reports refused or damaged entries
// through them instead of throwing.
struct ErrorCollector
{
    std::vector<std::string> errors;
    void OnError(const void*, std::pair<const Poco::Zip::ZipLocalFileHeader, const std::string>& info)
    {
        errors.push_back(info.first.getFileName() + ": " + info.second);
    }
};

bool Decompress(const fs::path& archive, const fs::path& staging, std::string& error)
{
    std::ifstream in(archive.string(), std::ios::binary);
    if (!in)
    {
        error = "cannot open the archive";
        return false;
    }
    ErrorCollector collector;
    Poco::Zip::Decompress decompress(in, Poco::Path::forDirectory(staging.string()), false, false);
    decompress.EError += Poco::delegate(&collector, &ErrorCollector::OnError);
    try
    {
        decompress.decompressAllFiles();
    }
    catch (...)
    {
        decompress.EError -= Poco::delegate(&collector, &ErrorCollector::OnError);
        throw;
    }
    decompress.EError -= Poco::delegate(&collector, &ErrorCollector::OnError);
    if (!collector.errors.empty())
    {
        error = collector.errors.front();
        return false;
    }
    return true;
}

// Every file must be there with its full length, whatever the extraction reported.
bool CheckExtracted(const fs::path& staging, std::vector<EntryPlan>& plan, std::string& error)
{
    for (const EntryPlan& entry : plan)
    {
        const fs::path item = staging / entry.name;
        boost::system::error_code ec;
        if (entry.directory ? !fs::is_directory(item, ec)
                            : (!fs::is_regular_file(item, ec) || fs::file_size(item, ec) != entry.size || ec))
        {
            error = "entry '" + entry.name + "' did not extract whole";
            return false;
        }
        if (!entry.directory && entry.mode != 0)
            fs::permissions(item, static_cast<fs::perms>(entry.mode));
    }
    return true;
}

// Moves the staged tree into place. With `dryRun` only checks that every move can happen, so
// that a conflict is found before the first item is moved.
bool MoveTree(const fs::path& from, const fs::path& to, bool dryRun, std::string& error)
{
    for (fs::directory_iterator it(from), end; it != end; ++it)
    {
        const fs::path target = to / it->path().filename();
        const fs::file_status existing = fs::symlink_status(target);
        if (fs::is_directory(it->status()))
        {
            if (!fs::exists(existing))
            {
                if (!dryRun)
                    fs::rename(it->path(), target);
            }
            else if (fs::is_directory(existing))
            {
                if (!MoveTree(it->path(), target, dryRun, error))
                    return false;
            }
            else
            {
                error = "'" + target.string() + "' exists and is not a folder";
                return false;
            }
        }
        else if (fs::is_directory(existing))
        {
            error = "'" + target.string() + "' is a folder";
            return false;
        }
        else if (!dryRun)
        {
            fs::rename(it->path(), target);
        }
    }
    return true;
}

void ApplyFolderModes(const fs::path& destination, const std::vector<EntryPlan>& plan)
{
    std::vector<const EntryPlan*> folders;
    for (const EntryPlan& entry : plan)
        if (entry.directory && entry.mode != 0)
            folders.push_back(&entry);
    // Deepest first, so that a folder without write access is closed only after its contents.
    std::sort(folders.begin(), folders.end(),
              [](const EntryPlan* a, const EntryPlan* b) { return a->name.size() > b->name.size(); });
    for (const EntryPlan* entry : folders)
        fs::permissions(destination / entry->name, static_cast<fs::perms>(entry->mode));
}

fs::path MakeStagingFolder(const fs::path& destination)
{
    for (int attempt = 0;; ++attempt)
    {
        fs::path candidate = destination / fs::unique_path(".unzip-%%%%-%%%%-%%%%");
        if (fs::create_directory(candidate) || attempt == 10)
            return candidate;
    }
}
}  // namespace

bool ExtractZip(const fs::path& archive, const fs::path& destination, std::string& error)
{
    std::vector<EntryPlan> plan;
    fs::path staging;
    try
    {
        if (!PlanEntries(archive, plan, error))
            return false;
        fs::create_directories(destination);
        staging = MakeStagingFolder(destination);

        bool ok = Decompress(archive, staging, error) && CheckExtracted(staging, plan, error) &&
                  MoveTree(staging, destination, true, error);
        if (ok)
        {
            MoveTree(staging, destination, false, error);
            ApplyFolderModes(destination, plan);
        }
        boost::system::error_code ignored;
        fs::remove_all(staging, ignored);
        return ok;
    }
    catch (const Poco::Exception& e)
    {
        error = e.displayText();
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    if (!staging.empty())
    {
        boost::system::error_code ignored;
        fs::remove_all(staging, ignored);
    }
    return false;
}
}  // namespace Veltrix::UpdateManager
