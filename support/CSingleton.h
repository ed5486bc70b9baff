#pragma once

#include <atomic>
#include <memory>
#include <mutex>

/// Process-wide single instance of T, created on first use.
/// T must be default-constructible; it usually befriends CSingleton<T>.
template <typename T>
class CSingleton
{
public:
    virtual ~CSingleton() = default;

    /// The one instance, created under the per-type mutex on the first call from any thread.
    /// An exception from T's constructor propagates and leaves no instance behind.
    static T* Instance()
    {
        T* existing = instancePtr().load(std::memory_order_acquire);
        if (existing != nullptr)
            return existing;
        std::lock_guard<std::mutex> lock(creationMutex());
        existing = instancePtr().load(std::memory_order_relaxed);
        if (existing == nullptr)
        {
            existing = new T();
            instancePtr().store(existing, std::memory_order_release);
        }
        return existing;
    }

    /// Deletes the instance, if any; the next Instance() creates a fresh one.
    /// Must not run while another thread still uses the instance.
    static void DestroyInstance()
    {
        std::lock_guard<std::mutex> lock(creationMutex());
        T* existing = instancePtr().exchange(nullptr, std::memory_order_acq_rel);
        delete existing;
    }

private:
    // Deletes whatever instance is left at process exit.
    struct Owner
    {
        std::atomic<T*> pointer{nullptr};
        ~Owner() { delete pointer.exchange(nullptr); }
    };

    static std::atomic<T*>& instancePtr()
    {
        static Owner owner;
        return owner.pointer;
    }

    static std::mutex& creationMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
};
