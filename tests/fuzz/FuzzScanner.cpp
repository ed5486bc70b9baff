// A scanner definition file. Loading never throws, a failed load leaves no products behind,
// and a successful one gives sorted products, each listed one with its rules.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "scanner/Scanner.h"

using Veltrix::UpdateManager::Scanner;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder("scanner");
    const std::filesystem::path file = folder.Path() / "definition.json";
    FuzzFolder::Write(file, data, size);

    Scanner scanner;
    bool loaded = false;
    FUZZ_NO_THROW(loaded = scanner.Load(file));
    const auto& products = scanner.Products();
    if (!loaded)
    {
        FUZZ_CHECK(products.empty() && scanner.Finders().empty(), "a failed load kept products");
        return 0;
    }
    for (size_t i = 0; i < products.size(); ++i)
    {
        FUZZ_CHECK(!products[i].key.empty() && !products[i].type.empty(), "a product without identity");
        if (i > 0)
            // A product listed twice stays listed twice (with an Error line); Scan takes the first.
            FUZZ_CHECK(!(products[i].GetKey() < products[i - 1].GetKey()), "products not sorted");
    }
    for (const auto& [key, finders] : scanner.Finders())
    {
        (void)finders;
        bool listed = false;
        for (const auto& product : products)
            listed = listed || product.GetKey() == key;
        FUZZ_CHECK(listed, "rules for a product that is not listed");
    }

    // A second load of the same file gives the same products.
    Scanner again;
    FUZZ_NO_THROW(again.Load(file));
    FUZZ_CHECK(again.Products().size() == products.size(), "loading is not repeatable");
    return 0;
}
