// A process-wide instance created on first use and kept until the module's
// end (ModuleStatics.h): never deleted while the process may still use it.
//
// Creation happens under one process-wide recursive lock shared by every
// Singleton<T> (the constructor of one instance may ask for another);
// afterwards the instance is read without locking.
// Thread-safety: getInstance and getInstanceWithoutCreating from any thread.
#pragma once

#include "ModuleStatics.h"

#include <atomic>
#include <mutex>

/// The lock under which process-wide instances are created.
inline std::recursive_mutex& ProcessWideCreationLock()
{
    static std::recursive_mutex lock;
    return lock;
}

template<class T> class Singleton
{
public:
    /// The instance, created on first use.
    static T& getInstance()
    {
        T* instance = theInstance_.load(std::memory_order_acquire);
        if (instance == nullptr)
        {
            const std::lock_guard<std::recursive_mutex> guard(ProcessWideCreationLock());
            instance = theInstance_.load(std::memory_order_relaxed);
            if (instance == nullptr)
            {
                instance = &vyr::ModuleStatics::adopt(new T());
                theInstance_.store(instance, std::memory_order_release);
            }
        }
        return *instance;
    }

    /// The instance, or null when nobody asked for it yet.
    static T* getInstanceWithoutCreating() { return theInstance_.load(std::memory_order_acquire); }

    static std::atomic<T*> theInstance_;

    Singleton() = delete;
};

template<class T> std::atomic<T*> Singleton<T>::theInstance_{nullptr};
