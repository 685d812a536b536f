// A process-wide instance that lives while someone holds a reference to it:
// the first reference creates it, dropping the last one deletes it, and a
// later reference creates a fresh one.
//
// References are counted atomically; creation and deletion happen under one
// lock per instantiated type. Thread-safety: getInstance and Ref from any
// thread except the audio thread (creation and deletion allocate and may
// wait for the lock; T's destructor may do file work).
//
// Forks: a forked child may forget the parent's instance (forgetInChild):
// the references taken before count nothing and never delete it, and the
// child's next getInstance creates one of its own.
#pragma once

#include <atomic>
#include <mutex>
#include <new>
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
            , generation_(other.generation_)
        {
            acquire(instance_, generation_);
        }
        Ref(Ref&& other) noexcept
            : instance_(std::exchange(other.instance_, nullptr))
            , generation_(other.generation_)
        {}
        Ref& operator=(Ref other) noexcept
        {
            std::swap(instance_, other.instance_);
            std::swap(generation_, other.generation_);
            return *this;
        }
        ~Ref() { reset(); }

        /// Drops the reference (deleting the instance when it was the last).
        void reset()
        {
            if (instance_ != nullptr)
                release(std::exchange(instance_, nullptr), generation_);
        }
        T* get() const { return instance_; }
        T* operator->() const { return instance_; }
        T& operator*() const { return *instance_; }
        explicit operator bool() const { return instance_ != nullptr; }

    private:
        friend class RefCountedSingleton;
        Ref(T* instance, unsigned generation)
            : instance_(instance)
            , generation_(generation)
        {}
        T* instance_ = nullptr;
        unsigned generation_ = 0;  ///< the instance's generation: a forgotten one counts nothing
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
        return Ref(instance, _generation.load(std::memory_order_relaxed));
    }

    /// The instance or null; takes no reference.
    static T* getInstanceWithoutCreating() { return _singletonInstance.load(std::memory_order_acquire); }
    /// Living references.
    static int references() { return _references.load(std::memory_order_acquire); }

    /// In a forked child, whose forking thread held the lock at the fork:
    /// the lock is made anew and the parent's instance forgotten, never
    /// deleted (its destructor's work is the parent's).
    static void forgetInChild()
    {
        new (&_singletonLock) std::recursive_mutex();
        _singletonInstance.store(nullptr, std::memory_order_release);
        _references.store(0, std::memory_order_release);
        _generation.fetch_add(1, std::memory_order_relaxed);
    }

    static std::atomic<T*> _singletonInstance;
    static std::recursive_mutex _singletonLock;

    RefCountedSingleton() = delete;

private:
    static void acquire(T* instance, unsigned generation)
    {
        if (instance != nullptr && generation == _generation.load(std::memory_order_relaxed))
            _references.fetch_add(1, std::memory_order_acq_rel);
    }
    static void release(T* instance, unsigned generation)
    {
        // Deletion happens under the lock so that a concurrent getInstance
        // either sees the old instance still counted or creates a new one.
        const std::lock_guard<std::recursive_mutex> guard(_singletonLock);
        if (generation != _generation.load(std::memory_order_relaxed))
            return;  // a forgotten instance
        if (_references.fetch_sub(1, std::memory_order_acq_rel) == 1
            && _singletonInstance.load(std::memory_order_acquire) == instance)
        {
            _singletonInstance.store(nullptr, std::memory_order_release);
            delete instance;
        }
    }

    static std::atomic<int> _references;
    static std::atomic<unsigned> _generation;  ///< forgetInChild's count
};

template<class T> std::atomic<T*> RefCountedSingleton<T>::_singletonInstance{nullptr};
template<class T> std::recursive_mutex RefCountedSingleton<T>::_singletonLock;
template<class T> std::atomic<int> RefCountedSingleton<T>::_references{0};
template<class T> std::atomic<unsigned> RefCountedSingleton<T>::_generation{0};
