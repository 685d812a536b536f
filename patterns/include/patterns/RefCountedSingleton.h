// A process-wide instance that lives while someone holds a reference to it:
// the first reference creates it, dropping the last one deletes it, and a
// later reference creates a fresh one.
//
// References are counted atomically; creation and deletion happen under one
// lock per instantiated type. Thread-safety: getInstance and Ref from any
// thread except the audio thread (creation and deletion allocate and may
// wait for the lock; T's destructor may do file work).
#pragma once

#include <atomic>
#include <mutex>
#include <utility>

template<class T> class RefCountedSingleton
{
public:
    /// A counted reference; an empty Ref holds nothing.
    class Ref
    {
    public:
        Ref() = default;
        Ref(const Ref& other)
            : instance_(other.instance_)
        {
            acquire(instance_);
        }
        Ref(Ref&& other) noexcept
            : instance_(std::exchange(other.instance_, nullptr))
        {}
        Ref& operator=(Ref other) noexcept
        {
            std::swap(instance_, other.instance_);
            return *this;
        }
        ~Ref() { reset(); }

        /// Drops the reference (deleting the instance when it was the last).
        void reset()
        {
            if (instance_ != nullptr)
                release(std::exchange(instance_, nullptr));
        }
        T* get() const { return instance_; }
        T* operator->() const { return instance_; }
        T& operator*() const { return *instance_; }
        explicit operator bool() const { return instance_ != nullptr; }

    private:
        friend class RefCountedSingleton;
        explicit Ref(T* instance)
            : instance_(instance)
        {}
        T* instance_ = nullptr;
    };

    /// A reference on the instance, created when there is none.
    static Ref getInstance()
    {
        const std::lock_guard<std::recursive_mutex> guard(_singletonLock);
        T* instance = _singletonInstance.load(std::memory_order_acquire);
        if (instance == nullptr)
        {
            instance = new T();
            _singletonInstance.store(instance, std::memory_order_release);
        }
        _references.fetch_add(1, std::memory_order_acq_rel);
        return Ref(instance);
    }

    /// The instance or null; takes no reference.
    static T* getInstanceWithoutCreating() { return _singletonInstance.load(std::memory_order_acquire); }
    /// Living references.
    static int references() { return _references.load(std::memory_order_acquire); }

    static std::atomic<T*> _singletonInstance;
    static std::recursive_mutex _singletonLock;

    RefCountedSingleton() = delete;

private:
    static void acquire(T* instance)
    {
        if (instance != nullptr)
            _references.fetch_add(1, std::memory_order_acq_rel);
    }
    static void release(T* instance)
    {
        // Deletion happens under the lock so that a concurrent getInstance
        // either sees the old instance still counted or creates a new one.
        const std::lock_guard<std::recursive_mutex> guard(_singletonLock);
        if (_references.fetch_sub(1, std::memory_order_acq_rel) == 1
            && _singletonInstance.load(std::memory_order_acquire) == instance)
        {
            _singletonInstance.store(nullptr, std::memory_order_release);
            delete instance;
        }
    }

    static std::atomic<int> _references;
};

template<class T> std::atomic<T*> RefCountedSingleton<T>::_singletonInstance{nullptr};
template<class T> std::recursive_mutex RefCountedSingleton<T>::_singletonLock;
template<class T> std::atomic<int> RefCountedSingleton<T>::_references{0};
