/*
 * Builds the Linux per-user instance lock. It finds a base folder from the environment, creates
 * the app folder with mode 700, opens the lock file and tries one non-blocking exclusive flock. A
 * failure at any step up to and including the flock leaves an error text and the outcome
 * Unavailable, or Busy when another process holds the lock. Only a held lock keeps its descriptor,
 * which the destructor closes.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform
{
namespace
{
std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    // Only absolute values count; an unset or relative variable reads as empty.
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// The per-user folder for run-time files: the runtime folder the session provides, else the cache.
std::string UserRuntimeFolder()
{
    std::string folder = Variable("XDG_RUNTIME_DIR");
    struct stat info
    {
    };
    // The runtime folder is used only when it exists as a directory. The cache folder is returned
    // unchecked and is created later by MakeFolders.
    if (!folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return folder;
    folder = Variable("XDG_CACHE_HOME");
    if (!folder.empty())
        return folder;
    const std::string home = Variable("HOME");
    return home.empty() ? std::string() : home + "/.cache";
}

// mkdir -p with mode 700 for the folders it creates; true when `folder` is a directory afterwards.
bool MakeFolders(const std::string& folder)
{
    // Each prefix that ends before a '/' or at the end of the path is created in turn: for "/a/b"
    // it tries "/a", then "/a/b". Starting at 1 skips the root.
    for (std::string::size_type at = 1; at <= folder.size(); ++at)
    {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        // Parts that already exist are accepted; the final stat checks that the whole path is
        // really a directory.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info
    {
    };
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}  // namespace

InstanceLock::InstanceLock(const std::string& appFolder, const std::string& name)
{
    // Rejects names that would leave the folder or name the folder itself.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    {
        error = "not a file name: " + name;
        return;
    }
    const std::string base = UserRuntimeFolder();
    if (base.empty())
    {
        error = "no runtime or cache folder (HOME is not set)";
        return;
    }
    const std::string folder = base + "/" + appFolder;
    if (!MakeFolders(folder))
    {
        error = "cannot create " + folder + ": " + std::strerror(errno);
        return;
    }
    path = folder + "/" + name;
    // No link is followed: the lock file is ours, in a folder only we write to.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
    {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    int result;
    // Retries only when a signal interrupts the call; LOCK_NB keeps it from waiting for the
    // holder.
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
    {
        outcome = Outcome::Held;
        return;
    }
    // EWOULDBLOCK means another process holds the lock; any other error keeps Unavailable and
    // records a message. In both cases nothing is held, so the descriptor is closed.
    if (errno == EWOULDBLOCK)
        outcome = Outcome::Busy;
    else
        error = "cannot lock " + path + ": " + std::strerror(errno);
    ::close(fd);
    // Keeps the destructor from closing the descriptor a second time.
    fd = -1;
}

InstanceLock::~InstanceLock()
{
    if (fd >= 0)
        ::close(fd);
}
}  // namespace platform
