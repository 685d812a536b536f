// What the module makes once for its whole life and never destroys while it
// may be used: the tables and caches its editors draw with, the plug-in's
// process-wide objects. A static destructor is no place for them: at an
// exit() inside a host call, static destructors run while an editor may
// still draw on another thread, and before a host's own exit handler closes
// the last instance. Yet a host unloads the module after its last instance
// (and loads it again for the next), and what the module made must go with
// it. So each such object is adopted here, and all of them are deleted, the
// last adopted first, when the module ends (its unload, or the process's
// exit) with no user left: no plug-in instance nor editor object alive, and
// nothing kept to the process's end (a thread of the module left running
// at an exit, the GUI framework left as it was). Otherwise they stay: the
// process is ending.
//
// One registry per module (each module keeps its own copy of the code, its
// symbols hidden). A pointer to an adopted object is not used after the
// module's end.
//
// Threads: adopt, User and keepToTheEnd on any thread but an audio thread
// (adopt allocates); the release runs on the thread that unloads the module
// or exits. The fork handlers take forkLock() around a fork, so that a
// release never runs during one and a handler sees whether it ran; a
// release that finds a fork under way keeps everything (the forking thread
// may wait for a lock the exiting thread holds: the exit never waits for
// it).
#pragma once

#include <atomic>
#include <mutex>
#include <new>
#include <utility>

namespace vyr {
class ModuleStatics
{
public:
    /// Held by each user of the adopted objects for its whole life.
    class User
    {
    public:
        User();
        User(const User&);
        User& operator=(const User&) = default;
        ~User();
    };

    /// Takes `object` (made with new) to be deleted at the module's end.
    template<typename T> static T& adopt(T* object);
    /// Something of the module may run to the process's very end: nothing
    /// is deleted.
    static void keepToTheEnd();
    /// Whether the module's end deleted what was adopted.
    static bool released();
    /// Held by the fork handlers from the prepare handler to the parent's or
    /// the child's; the child makes it anew (afterForkInChild).
    static std::mutex& forkLock();
    static void afterForkInChild();

    constexpr ModuleStatics() = default;
    /// The module's end.
    ~ModuleStatics() { release(); }
    ModuleStatics(const ModuleStatics&) = delete;
    ModuleStatics& operator=(const ModuleStatics&) = delete;

private:
    struct Entry
    {
        void* object;
        void (*destroy)(void*);
        Entry* next;
    };
    static ModuleStatics& registry();
    static void push(void* object, void (*destroy)(void*));
    /// Deletes what was adopted, the last adopted first, when nothing uses
    /// it any more.
    static void release();

    std::mutex lock_;  ///< the release, and the fork handlers around a fork
    std::atomic<Entry*> entries_{nullptr};
    std::atomic<int> users_{0};
    std::atomic<bool> kept_{false};
    bool released_ = false;  ///< under lock_
};

/// The module's registry: constant-initialized, so an object adopted by
/// another static initializer finds it; destroyed (its release) after what
/// the module made later.
inline ModuleStatics gModuleStatics;

inline ModuleStatics& ModuleStatics::registry()
{
    return gModuleStatics;
}

inline ModuleStatics::User::User()
{
    registry().users_.fetch_add(1, std::memory_order_acq_rel);
}

inline ModuleStatics::User::User(const User&)
    : User()
{}

inline ModuleStatics::User::~User()
{
    registry().users_.fetch_sub(1, std::memory_order_acq_rel);
}

template<typename T> T& ModuleStatics::adopt(T* object)
{
    push(object, [](void* adopted) { delete static_cast<T*>(adopted); });
    return *object;
}

inline void ModuleStatics::push(void* object, void (*destroy)(void*))
{
    auto* entry = new Entry{object, destroy, registry().entries_.load(std::memory_order_relaxed)};
    while (!registry().entries_.compare_exchange_weak(entry->next, entry, std::memory_order_acq_rel))
    {}
}

inline void ModuleStatics::keepToTheEnd()
{
    registry().kept_.store(true, std::memory_order_release);
}

inline void ModuleStatics::release()
{
    ModuleStatics& statics = registry();
    const auto used = [&statics] {
        return statics.users_.load(std::memory_order_acquire) != 0 || statics.kept_.load(std::memory_order_acquire);
    };
    if (used())
        return;
    const std::unique_lock<std::mutex> guard(statics.lock_, std::try_to_lock);
    if (!guard.owns_lock() || used())
        return;
    statics.released_ = true;
    for (Entry* entry = statics.entries_.exchange(nullptr, std::memory_order_acq_rel); entry != nullptr;)
    {
        Entry* next = entry->next;
        entry->destroy(entry->object);
        delete entry;
        entry = next;
    }
}

inline bool ModuleStatics::released()
{
    return registry().released_;
}

inline std::mutex& ModuleStatics::forkLock()
{
    return registry().lock_;
}

inline void ModuleStatics::afterForkInChild()
{
    new (&registry().lock_) std::mutex();
}
}  // namespace vyr
