/*
 * Checks where platform::InstanceLock puts its lock file, chosen from XDG_RUNTIME_DIR,
 * XDG_CACHE_HOME and HOME, when it refuses to lock, and that a held lock shuts out a second holder
 * of the same name until released. ScopedEnv sets the variables for each case's scope, and every
 * lock file lands under a per-test TempDir.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "common/ScopedEnv.h"
#include "common/TempDir.h"
#include "platform/InstanceLock.h"

namespace fs = std::filesystem;
using platform::InstanceLock;
using Outcome = InstanceLock::Outcome;

TEST(InstanceLockTest, WhereTheLockLivesAndWhenItIsRefused)
{
    testcommon::TempDir dir{"updater-lock"};
    fs::create_directories(dir.File("run"));
    struct Case
    {
        const char* what;
        std::optional<std::string> runtime, cache, home;
        std::string name;
        Outcome outcome;
        std::string path;  // expected lock file, relative to the temporary folder
    };
    // As the cases show, the base is an existing absolute runtime folder, else XDG_CACHE_HOME,
    // else HOME/.cache; a missing or relative runtime folder is passed over. With none of the
    // three set, or a name that is ".." or holds a slash, the outcome is Unavailable.
    const Case cases[] = {
        {"the runtime folder", dir.File("run"), dir.File("cache"), dir.Path(), "a.lock", Outcome::Held,
         "run/app/a.lock"},
        {"a runtime folder that does not exist", dir.File("gone"), dir.File("cache"), dir.Path(), "a.lock",
         Outcome::Held, "cache/app/a.lock"},
        {"the cache folder in HOME", std::nullopt, std::nullopt, dir.Path(), "a.lock", Outcome::Held,
         ".cache/app/a.lock"},
        {"a relative runtime folder", "run", std::nullopt, dir.Path(), "a.lock", Outcome::Held,
         ".cache/app/a.lock"},
        {"no folder at all", std::nullopt, std::nullopt, std::nullopt, "a.lock", Outcome::Unavailable, ""},
        {"a name with a slash", dir.File("run"), std::nullopt, dir.Path(), "../a.lock", Outcome::Unavailable,
         ""},
        {"a name that is a dot-dot", dir.File("run"), std::nullopt, dir.Path(), "..", Outcome::Unavailable,
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedEnv env;
        env.Set("XDG_RUNTIME_DIR", c.runtime);
        env.Set("XDG_CACHE_HOME", c.cache);
        env.Set("HOME", c.home);
        InstanceLock lock("app", c.name);
        EXPECT_EQ(lock.GetOutcome(), c.outcome) << lock.Error();
        // A refused lock has no path or folder to check.
        if (c.outcome != Outcome::Held)
            continue;
        EXPECT_EQ(lock.Path(), dir.File(c.path));
        struct stat folder
        {
        };
        // The app folder that holds the lock file must have permissions 0700, owner only.
        ASSERT_EQ(::stat(fs::path(lock.Path()).parent_path().c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
    }
}

TEST(InstanceLockTest, OneHolderAtATimeUntilItGoes)
{
    testcommon::TempDir dir{"updater-lock"};
    ScopedEnv env("XDG_RUNTIME_DIR", dir.Path());
    // The lock is held on the heap so reset() can release it partway through the test.
    auto first = std::make_unique<InstanceLock>("app", "product.lock");
    ASSERT_EQ(first->GetOutcome(), Outcome::Held) << first->Error();
    // Each lock opens the file anew, so a second holder in the same process is refused like another process.
    EXPECT_EQ(InstanceLock("app", "product.lock").GetOutcome(), Outcome::Busy);
    // Locks with different names under the same app folder do not contend.
    EXPECT_EQ(InstanceLock("app", "other.lock").GetOutcome(), Outcome::Held);
    first.reset();
    EXPECT_TRUE(fs::exists(dir.File("app/product.lock")));  // left behind, and harmless
    EXPECT_EQ(InstanceLock("app", "product.lock").GetOutcome(), Outcome::Held);
}
