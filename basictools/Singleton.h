// Lazily created process-wide instance that its owner may delete.
//
// getInstance() creates the instance on first use; creation is serialised by
// the class-wide mutex and the instance pointer is atomic, so two threads
// calling getInstance() at once always get the same, fully built object.
// The owner ends the instance with releaseInstance() (or by taking
// m_pSingleton under mMutex, clearing it and deleting the object); a later
// getInstance() creates a new one.
#pragma once

#include <atomic>
#include <mutex>

template<typename T> class CSingleton
{
public:
    /// Returns the instance, creating it on first use. Any thread.
    static T* getInstance()
    {
        T* instance = m_pSingleton.load(std::memory_order_acquire);
        if (instance == nullptr)
        {
            std::lock_guard<std::mutex> lock(mMutex);
            instance = m_pSingleton.load(std::memory_order_relaxed);
            if (instance == nullptr)
            {
                instance = new T();
                m_pSingleton.store(instance, std::memory_order_release);
            }
        }
        return instance;
    }

    /// Deletes the instance, if any, under the class-wide mutex. Any thread,
    /// once no other thread still uses the instance.
    static void releaseInstance()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        T* instance = m_pSingleton.exchange(nullptr, std::memory_order_acq_rel);
        delete instance;
    }

    static std::atomic<T*> m_pSingleton;
    static std::mutex mMutex;

protected:
    CSingleton() = default;
    ~CSingleton() = default;
};

template<typename T> std::atomic<T*> CSingleton<T>::m_pSingleton{nullptr};

template<typename T> std::mutex CSingleton<T>::mMutex;
