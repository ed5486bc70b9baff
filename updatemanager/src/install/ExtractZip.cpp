#include "install/ExtractZip.h"

#include <Poco/Checksum.h>
#include <Poco/Exception.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipFileInfo.h>
#include <Poco/Zip/ZipLocalFileHeader.h>
#include <Poco/Zip/ZipStream.h>

#include <algorithm>
#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "platform/FileCreationMask.h"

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
constexpr const char* kStagingPrefix = ".unzip-";
// Room kept free beside what the archive declares: the file system's own bookkeeping, and the
// other programs of the user that write while the archive extracts.
constexpr std::uint64_t kFreeSpaceMargin = 16ull * 1024 * 1024;

struct EntryPlan
{
    std::string name;  // as the archive writes it
    std::string path;  // relative path below the destination: "." segments and repeated separators gone
    bool directory = false;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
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

// The entry's path below the destination, its "/" or "\\" separated pieces without empty and "."
// pieces; empty for a name that names the destination itself ("./", ".").
std::string RelativePath(const std::string& name)
{
    std::string path;
    std::size_t start = 0;
    while (start <= name.size())
    {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        const std::string piece = name.substr(start, end - start);
        if (!piece.empty() && piece != ".")
            path += (path.empty() ? "" : "/") + piece;
        start = end + 1;
    }
    return path;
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
        const std::string path = RelativePath(name);
        // An entry for the destination itself would hand it the archive's modes: skip it.
        if (path.empty())
            continue;
        plan.push_back(
            {name, path, info.isDirectory(), info.getUncompressedSize(), info.getCRC(), mode & 0777});
    }
    return true;
}

// The nearest folder of `path` (itself or a parent) that exists, where its file system can be asked.
fs::path ExistingFolder(fs::path path)
{
    boost::system::error_code ec;
    while (!path.empty() && !fs::is_directory(path, ec))
        path = path.parent_path();
    return path.empty() ? fs::path(".") : path;
}

// A bomb (a small archive that declares gigabytes) is refused before anything is written; every
// entry is then held to its declared size while it is written.
bool CheckFreeSpace(const std::vector<EntryPlan>& plan, const fs::path& destination, std::string& error)
{
    std::uint64_t total = 0;
    for (const EntryPlan& entry : plan)
        total =
            entry.size > UINT64_MAX - total ? UINT64_MAX : total + entry.size;  // Zip64 sizes can overflow
    boost::system::error_code ec;
    const fs::space_info space = fs::space(ExistingFolder(destination), ec);
    if (ec)
    {
        error = "cannot measure the free space of '" + destination.string() + "': " + ec.message();
        return false;
    }
    if (total > space.available || space.available - total < kFreeSpaceMargin)
    {
        error = "the archive declares " + std::to_string(total) + " bytes, but '" + destination.string() +
                "' has only " + std::to_string(space.available) + " bytes free (" +
                std::to_string(kFreeSpaceMargin / (1024 * 1024)) + " MiB are kept free)";
        return false;
    }
    return true;
}

// Writes one file entry, never more than its declared size, and checks its length and CRC.
bool ExtractFile(std::istream& archive, const Poco::Zip::ZipLocalFileHeader& header, const EntryPlan& entry,
                 const fs::path& target, std::string& error)
{
    fs::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
    {
        error = "cannot create '" + target.string() + "'";
        return false;
    }
    Poco::Zip::ZipInputStream in(archive, header, true);
    Poco::Checksum crc(Poco::Checksum::TYPE_CRC32);
    std::uint64_t written = 0;
    char buffer[65536];
    while (in)
    {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        if (static_cast<std::uint64_t>(got) > entry.size - written)
        {
            error = "entry '" + entry.name + "' holds more than the " + std::to_string(entry.size) +
                    " bytes it declares";
            return false;
        }
        out.write(buffer, got);
        crc.update(buffer, static_cast<unsigned>(got));
        written += static_cast<std::uint64_t>(got);
    }
    out.close();
    if (in.bad() || written != entry.size || crc.checksum() != entry.crc)
    {
        error = "entry '" + entry.name + "' is damaged or truncated";
        return false;
    }
    if (!out)
    {
        error = "cannot write '" + target.string() + "'";
        return false;
    }
    return true;
}

// Extracts every planned entry into `staging`, walking the archive's local entries.
bool Decompress(const fs::path& archive, const fs::path& staging, const std::vector<EntryPlan>& plan,
                std::string& error)
{
    std::ifstream in(archive.string(), std::ios::binary);
    if (!in)
    {
        error = "cannot open the archive";
        return false;
    }
    std::map<std::string, const EntryPlan*> byName;
    for (const EntryPlan& entry : plan)
        byName.emplace(entry.name, &entry);
    Poco::Zip::ZipArchive listing(in);
    for (auto it = listing.headerBegin(); it != listing.headerEnd(); ++it)
    {
        const auto planned = byName.find(it->first);
        if (planned == byName.end())
            continue;  // skipped on purpose ("./")
        const EntryPlan& entry = *planned->second;
        const fs::path target = staging / entry.path;
        if (entry.directory)
        {
            fs::create_directories(target);
            continue;
        }
        fs::create_directories(target.parent_path());
        boost::system::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec)))
        {
            error = "entry '" + entry.name + "' names an item extracted already";
            return false;
        }
        if (it->second.getUncompressedSize() != entry.size && !it->second.searchCRCAndSizesAfterData())
        {
            error = "the archive's directory does not match its entries";
            return false;
        }
        in.clear();
        if (!ExtractFile(in, it->second, entry, target, error))
            return false;
    }
    return true;
}

// Every item must be there, whatever the extraction reported; files get the archive's modes
// within what the user's umask allows (setuid and setgid are never kept).
bool CheckExtracted(const fs::path& staging, const std::vector<EntryPlan>& plan, std::string& error)
{
    const std::uint32_t mask = platform::FileCreationMask();
    for (const EntryPlan& entry : plan)
    {
        const fs::path item = staging / entry.path;
        boost::system::error_code ec;
        if (entry.directory ? !fs::is_directory(item, ec)
                            : (!fs::is_regular_file(item, ec) || fs::file_size(item, ec) != entry.size || ec))
        {
            error = "entry '" + entry.name + "' did not extract whole";
            return false;
        }
        if (!entry.directory && entry.mode != 0)
            fs::permissions(item, static_cast<fs::perms>(entry.mode & ~mask & 0777));
    }
    return true;
}

// One move done into the destination, and how to take it back.
struct Move
{
    fs::path staged;  // where the item came from
    fs::path target;  // where it is now
    fs::path backup;  // where the file it replaced waits; empty when it replaced nothing
};

// Moves the staged tree into place, recording each move in `done` so that a failure part-way
// can be rolled back. With `dryRun` only checks that every move can happen, so that a conflict
// is found before the first item is moved. Replaced files go to `backups` until the end.
bool MoveTree(const fs::path& from, const fs::path& to, bool dryRun, const fs::path& backups,
              std::vector<Move>& done, std::string& error)
{
    std::vector<fs::path> items;
    for (fs::directory_iterator it(from), end; it != end; ++it)
        items.push_back(it->path());
    std::sort(items.begin(), items.end());
    for (const fs::path& item : items)
    {
        const fs::path target = to / item.filename();
        boost::system::error_code ec;
        const fs::file_status existing = fs::symlink_status(target, ec);
        if (fs::is_directory(fs::symlink_status(item, ec)))
        {
            if (!fs::exists(existing))
            {
                if (!dryRun)
                {
                    fs::rename(item, target);
                    done.push_back({item, target, {}});
                }
            }
            else if (fs::is_directory(existing))
            {
                if (!MoveTree(item, target, dryRun, backups, done, error))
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
            Move move{item, target, {}};
            if (fs::exists(existing))
            {
                move.backup = backups / std::to_string(done.size());
                fs::rename(target, move.backup);
            }
            // Recorded before the rename: a failed rename still needs the backup put back.
            done.push_back(move);
            fs::rename(item, target);
        }
    }
    return true;
}

// Puts the destination back as it was: the moved items go back, last first, and the files they
// replaced return.
void RollBack(const std::vector<Move>& done)
{
    for (auto it = done.rbegin(); it != done.rend(); ++it)
    {
        boost::system::error_code ec;
        // A staged item still in place never moved (its rename failed).
        const bool moved =
            !fs::exists(fs::symlink_status(it->staged, ec)) && fs::exists(fs::symlink_status(it->target, ec));
        if (moved)
            fs::rename(it->target, it->staged, ec);
        if (!it->backup.empty())
            fs::rename(it->backup, it->target, ec);
    }
}

// The folders the archive will create in the destination (and only those get its modes: a
// folder that was there before keeps its own).
std::set<std::string> NewFolders(const fs::path& destination, const std::vector<EntryPlan>& plan)
{
    std::set<std::string> created;
    for (const EntryPlan& entry : plan)
    {
        boost::system::error_code ec;
        if (entry.directory && !fs::exists(fs::symlink_status(destination / entry.path, ec)))
            created.insert(entry.path);
    }
    return created;
}

void ApplyFolderModes(const fs::path& destination, const std::vector<EntryPlan>& plan,
                      const std::set<std::string>& created)
{
    const std::uint32_t mask = platform::FileCreationMask();
    std::vector<const EntryPlan*> folders;
    for (const EntryPlan& entry : plan)
        if (entry.directory && entry.mode != 0 && created.count(entry.path) != 0)
            folders.push_back(&entry);
    // Deepest first, so that a folder without write access is closed only after its contents.
    std::sort(folders.begin(), folders.end(),
              [](const EntryPlan* a, const EntryPlan* b) { return a->path.size() > b->path.size(); });
    for (const EntryPlan* entry : folders)
        fs::permissions(destination / entry->path, static_cast<fs::perms>(entry->mode & ~mask & 0777));
}

// Staging folders that a killed extraction left behind: no other extraction into the same
// destination runs at the same time (one install at a time), so any such folder is stale.
void RemoveStaleStaging(const fs::path& destination)
{
    boost::system::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(destination, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().compare(0, std::string(kStagingPrefix).size(), kStagingPrefix) ==
                0 &&
            fs::is_directory(fs::symlink_status(it->path(), ec)))
            stale.push_back(it->path());
    for (const fs::path& folder : stale)
        fs::remove_all(folder, ec);
}

fs::path MakeStagingFolder(const fs::path& destination)
{
    for (int attempt = 0;; ++attempt)
    {
        fs::path candidate = destination / fs::unique_path(std::string(kStagingPrefix) + "%%%%-%%%%-%%%%");
        if (fs::create_directory(candidate) || attempt == 10)
            return candidate;
    }
}
}  // namespace

bool ExtractZip(const fs::path& archive, const fs::path& destination, std::string& error)
{
    return ExtractZip(archive, destination, error, {});
}

bool ExtractZip(const fs::path& archive, const fs::path& destination, std::string& error,
                const std::function<void()>& beforeMove)
{
    std::vector<EntryPlan> plan;
    std::vector<Move> done;
    fs::path staging;
    bool moving = false;
    try
    {
        if (!PlanEntries(archive, plan, error) || !CheckFreeSpace(plan, destination, error))
            return false;
        fs::create_directories(destination);
        RemoveStaleStaging(destination);
        staging = MakeStagingFolder(destination);
        const fs::path files = staging / "files";
        const fs::path backups = staging / "replaced";
        fs::create_directory(files);
        fs::create_directory(backups);

        bool ok = Decompress(archive, files, plan, error) && CheckExtracted(files, plan, error) &&
                  MoveTree(files, destination, true, backups, done, error);
        if (ok)
        {
            const std::set<std::string> created = NewFolders(destination, plan);
            if (beforeMove)
                beforeMove();
            moving = true;
            ok = MoveTree(files, destination, false, backups, done, error);
            moving = false;
            if (ok)
                ApplyFolderModes(destination, plan, created);
            else
                RollBack(done);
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
    if (moving)
        RollBack(done);
    if (!staging.empty())
    {
        boost::system::error_code ignored;
        fs::remove_all(staging, ignored);
    }
    return false;
}
}  // namespace Veltrix::UpdateManager
