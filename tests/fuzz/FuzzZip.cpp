// A zip archive extracted into a destination that already holds a file. Whatever the archive
// says (names, sizes, modes, links), nothing lands outside the destination, a failed extraction
// leaves the destination exactly as it was, a successful one leaves no symbolic link behind, and nothing
// throws.
#include <cstdint>
#include <iterator>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "install/ExtractZip.h"

namespace
{
// Poco's zip reader allocates the extensible data a Zip64 end record claims before it reads any
// of it. The extraction survives that (an impossible size throws std::bad_alloc, which it reports
// as a failed extraction; a possible one is reserved but never filled), but AddressSanitizer
// reports any allocation beyond its limit as a fault, so such inputs are left out here.
bool ClaimsMoreThanItHolds(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + 12 <= size; ++at)
    {
        if (data[at] != 'P' || data[at + 1] != 'K' || data[at + 2] != 6 || data[at + 3] != 6)
            continue;
        uint64_t claimed = 0;
        for (int i = 7; i >= 0; --i)
            claimed = (claimed << 8) | data[at + 4 + i];
        if (claimed > size - at)
            return true;
    }
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ClaimsMoreThanItHolds(data, size))
        return 0;
    static FuzzFolder folder("zip");
    folder.Empty();
    const std::filesystem::path archive = folder.Path() / "archive.zip";
    const std::filesystem::path destination = folder.Path() / "target" / "dest";
    const std::filesystem::path sibling = folder.Path() / "target" / "sibling";
    std::filesystem::create_directories(destination / "old");
    std::filesystem::create_directories(sibling);
    const std::string kept = "kept";
    FuzzFolder::Write(destination / "old" / "kept.txt", reinterpret_cast<const uint8_t*>(kept.data()),
                      kept.size());
    FuzzFolder::Write(archive, data, size);

    const auto outsideBefore = FuzzFolder::Snapshot(folder.Path());
    const auto destinationBefore = FuzzFolder::Snapshot(destination);

    std::string error;
    bool extracted = false;
    FUZZ_NO_THROW(
        extracted = Veltrix::UpdateManager::ExtractZip(boost::filesystem::path(archive.string()),
                                                       boost::filesystem::path(destination.string()), error));

    FuzzFolder::MakeReadable(folder.Path());

    // Outside the destination: nothing new, nothing changed.
    auto outsideAfter = FuzzFolder::Snapshot(folder.Path());
    for (auto it = outsideAfter.begin(); it != outsideAfter.end();)
        it = it->first.rfind("target/dest/", 0) == 0 ? outsideAfter.erase(it) : std::next(it);
    auto outsideBeforeTrimmed = outsideBefore;
    for (auto it = outsideBeforeTrimmed.begin(); it != outsideBeforeTrimmed.end();)
        it = it->first.rfind("target/dest/", 0) == 0 ? outsideBeforeTrimmed.erase(it) : std::next(it);
    FUZZ_CHECK(outsideAfter == outsideBeforeTrimmed, "the extraction wrote outside the destination");

    const auto destinationAfter = FuzzFolder::Snapshot(destination);
    if (!extracted)
    {
        FUZZ_CHECK(!error.empty(), "a failure without a reason");
        FUZZ_CHECK(destinationAfter == destinationBefore, "a failed extraction changed the destination");
        return 0;
    }
    for (const auto& [name, kind] : destinationAfter)
    {
        FUZZ_CHECK(kind != "symlink" && kind != "other", "the extraction made a link or a special file");
        FUZZ_CHECK(name.rfind(".unzip-", 0) != 0, "the staging folder was left behind");
    }
    for (const auto& [name, kind] : destinationBefore)
        FUZZ_CHECK(destinationAfter.count(name) == 1, "a successful extraction removed an item");
    return 0;
}
