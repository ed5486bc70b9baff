#pragma once

#include <string>

namespace platform
{
/// An exclusive lock, per user and per name, held for as long as the object lives: an flock on
/// the file `name` in the folder `appFolder` inside the user's runtime folder ($XDG_RUNTIME_DIR,
/// else ${XDG_CACHE_HOME:-$HOME/.cache}), created with mode 700. The kernel drops the lock when
/// the process ends in any way (kill -9 included), so a lock file left behind never blocks; the
/// descriptor is closed on exec, so neither a started installer nor a relaunched product keeps it.
class InstanceLock
{
public:
    enum class Outcome
    {
        Held,         ///< this object holds the lock
        Busy,         ///< another process holds it
        Unavailable,  ///< the lock file could not be opened (no usable folder): nothing is held
    };

    /// Tries once, without waiting. `name` must be a plain file name (no "/", not "." or "..").
    InstanceLock(const std::string& appFolder, const std::string& name);
    /// Releases the lock (the file stays, harmless).
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Outcome GetOutcome() const { return outcome; }
    /// Why the lock is Unavailable.
    const std::string& Error() const { return error; }
    /// The lock file's path (empty when no folder could be found).
    const std::string& Path() const { return path; }

private:
    int fd = -1;
    Outcome outcome = Outcome::Unavailable;
    std::string error;
    std::string path;
};
}  // namespace platform
