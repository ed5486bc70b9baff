// A registry export file (system.reg): the reader answers every lookup without throwing, and a
// value it reports as a string is what a second read reports too.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "platform/Registry.h"

using platform::RegistryRoot;
using platform::RegistryValue;
using platform::RegistryView;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder("registry");
    // As a static, this runs only on the first input: WINEPREFIX points at the folder whose
    // system.reg is rewritten on each input, and later calls only re-check the first result.
    static const bool prefixSet = setenv("WINEPREFIX", folder.Path().c_str(), 1) == 0;
    FUZZ_CHECK(prefixSet, "cannot set WINEPREFIX");
    // Truncates and rewrites the file each time, so no bytes are left over from a longer earlier
    // input.
    FuzzFolder::Write(folder.Path() / "system.reg", data, size);

    struct Lookup
    {
        RegistryRoot root;
        const char* key;
        const char* value;
    };
    // The lookups cover several value names under one key, a subkey, a second root, and empty key
    // and value names.
    static const Lookup lookups[] = {
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "InstallDir"},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Escaped"},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Expand"},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Multi"},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Bin"},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", ""},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha\\Sub", "InstallDir"},
        {RegistryRoot::ClassesRoot, "AlphaFile\\shell", "Path"},
        {RegistryRoot::LocalMachine, "", ""},
    };
    // With 9 lookups and 2 views, each input makes 18 pairs of reads.
    for (const Lookup& lookup : lookups)
        for (RegistryView view : {RegistryView::Native64, RegistryView::Default})
        {
            RegistryValue first;
            RegistryValue second;
            bool found = false;
            bool foundAgain = false;
            // The two reads go into separate values, so any state the first read leaves behind
            // that alters the answer shows up as a mismatch.
            FUZZ_NO_THROW(
                found = platform::ReadRegistryValue(lookup.root, lookup.key, lookup.value, view, first));
            FUZZ_NO_THROW(foundAgain = platform::ReadRegistryValue(lookup.root, lookup.key, lookup.value,
                                                                   view, second));
            FUZZ_CHECK(found == foundAgain, "a lookup is not repeatable");
            // Only the type and the text are compared.
            if (found)
                FUZZ_CHECK(first.type == second.type && first.text == second.text,
                           "a value is not repeatable");
        }
    return 0;
}
