// A confirm file beside a finished download. Reading it never throws; it vouches for the file only
// when it states the file's size, and one that does not is removed.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "install/ConfirmFile.h"

namespace UM = Veltrix::UpdateManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder("confirm");
    folder.Empty();
    const std::filesystem::path file = folder.Path() / "setup.exe";
    const std::filesystem::path confirm = folder.Path() / "setup.exe.confirm";
    const std::string content(1234, 'x');
    FuzzFolder::Write(file, reinterpret_cast<const uint8_t*>(content.data()), content.size());
    FuzzFolder::Write(confirm, data, size);

    std::string extension;
    FUZZ_NO_THROW(extension = UM::ConfirmedExtension(boost::filesystem::path(file.string())));
    FUZZ_CHECK(!extension.empty(), "no extension, though the file name has one");

    bool confirmed = false;
    FUZZ_NO_THROW(confirmed = UM::VerifyConfirm(file.string(), confirm.string()));
    FUZZ_CHECK(confirmed == std::filesystem::exists(confirm),
               "a refused confirm file was kept (or the reverse)");
    if (confirmed)
        FUZZ_CHECK(std::string(reinterpret_cast<const char*>(data), size).find("1234") != std::string::npos,
                   "confirmed a size the confirm file does not state");
    FUZZ_CHECK(FuzzFolder::Read(file) == content, "the download itself was touched");
    return 0;
}
