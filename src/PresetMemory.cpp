#include "PresetMemory.h"

#include "patterns/HostSignals.h"
#include "patterns/ModuleStatics.h"
#include "PluginWork.h"

#include "PresetTree.h"

#include <algorithm>
#include <chrono>

#include <pthread.h>

namespace {
/// The setup's wait looks at the tree at least this often.
constexpr auto kPollPeriod = std::chrono::milliseconds(100);
/// The worker reads the tree again this soon after a read that a change of
/// the tree cut short.
constexpr auto kRetryPeriod = std::chrono::milliseconds(10);
/// Pause while waiting for the Readers of a replaced snapshot to leave.
constexpr auto kReaderPause = std::chrono::microseconds(50);
/// Snapshots kept: the published one and the one it replaced (and the last
/// complete one).
constexpr std::size_t kKeptSnapshots = 2;
}  // namespace

PresetMemory& PresetMemory::instance()
{
    // Kept until the module's end: an instance a host deletes from its own
    // exit handlers still finds it. The plug-in stops the worker at its last
    // close, or at the exit of the process that started it.
    static PresetMemory& memory = vyr::ModuleStatics::adopt(new PresetMemory);
    return memory;
}

void PresetMemory::start(PresetTree* tree, std::recursive_mutex& lock)
{
    const std::lock_guard<std::mutex> guard(mutex_);
    if (worker_.joinable() || tree == nullptr)
        return;
    treeLock_ = &lock;
    tree->SetBeforeCounted([](const PresetTree& changed, uint64_t count) { instance().prepare(changed, count); });
    tree_.store(tree, std::memory_order_release);
    stopping_ = false;
    cancel_.store(false, std::memory_order_relaxed);
    woken_ = true;
    worker_ = vyr::threadLeavingSignalsToTheHost([this] { run(); });
    pthread_setname_np(worker_.native_handle(), kThreadName);
}

void PresetMemory::stopWorker()
{
    bool self = false;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        cancel_.store(true, std::memory_order_relaxed);
        // An exit() on the worker itself (a signal that came before it
        // left the host's signals to the host) leaves it be.
        self = worker_.get_id() == std::this_thread::get_id();
    }
    wakeUp_.notify_all();
    if (self)
        worker_.detach();
    else if (worker_.joinable())
        worker_.join();
}

void PresetMemory::stop()
{
    stopWorker();
    // The tree's hook stays until the tree goes; it finds no tree here now.
    tree_.store(nullptr, std::memory_order_release);
    current_.store(nullptr, std::memory_order_seq_cst);
    while (readers_.load(std::memory_order_seq_cst) != 0)
        std::this_thread::sleep_for(kReaderPause);
    const std::lock_guard<std::mutex> guard(mutex_);
    lastComplete_ = nullptr;
    kept_.clear();
    prepared_.reset();
}

void PresetMemory::wake()
{
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        woken_ = true;
    }
    wakeUp_.notify_all();
}

void PresetMemory::recheck()
{
    recheck_.store(true, std::memory_order_release);
    wake();
}

void PresetMemory::noteWritten(const std::string& bank, const std::string& subBank, const std::string& preset)
{
    const std::lock_guard<std::mutex> guard(mutex_);
    written_.push_back(PresetSnapshot::nameKey(bank, subBank, preset));
}

void PresetMemory::prepare(const PresetTree& tree, uint64_t count)
{
    std::vector<std::string> written;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        prepared_.reset();
        written = written_;  // kept for follow, should this carry not be the one it publishes
    }
    if (tree_.load(std::memory_order_acquire) != &tree)
        return;
    const PresetSnapshot* current = current_.load(std::memory_order_acquire);
    if (current == nullptr)
        return;
    std::unique_ptr<PresetSnapshot> carried = PresetSnapshot::carry(tree, *current, written, count);
    // Only the snapshot of the tree right before the move tells where the
    // instances' positions are.
    if (current->changeCount() + 1 == count)
        carried->serveCountBeforeIfSameLevels(*current);
    if (!carried->servesCountBefore())
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        prepared_ = std::move(carried);
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        written_.clear();  // the carry left them out; nothing is written before the count moves
    }
    publish(std::move(carried));
    wake();
}

void PresetMemory::follow()
{
    PresetTree* tree = tree_.load(std::memory_order_acquire);
    std::vector<std::string> written;
    std::unique_ptr<PresetSnapshot> prepared;
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        written.swap(written_);
        prepared.swap(prepared_);
    }
    const PresetSnapshot* current = current_.load(std::memory_order_acquire);
    if (tree == nullptr || (current != nullptr && current->changeCount() == tree->GetChangeCount()))
        return;
    // The carry made before the count moved, when nothing changed since.
    if (prepared != nullptr && prepared->changeCount() == tree->GetChangeCount())
        publish(std::move(prepared));
    else if (current != nullptr)
        publish(PresetSnapshot::carry(*tree, *current, written, tree->GetChangeCount()));
    wake();
}

bool PresetMemory::ready() const
{
    const PresetTree* tree = tree_.load(std::memory_order_acquire);
    const PresetSnapshot* current = current_.load(std::memory_order_acquire);
    return tree != nullptr && current != nullptr && current->complete()
        && current->changeCount() == tree->GetChangeCount();
}

bool PresetMemory::waitUntilReady(int64_t boundNs)
{
    // A change of the tree that nothing published follows yet wakes nobody:
    // looked at again every kPollPeriod.
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(boundNs);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ready())
    {
        const auto now = std::chrono::steady_clock::now();
        if (!worker_.joinable() || stopping_ || heldBack_.load(std::memory_order_acquire) || now >= until)
            return false;
        published_.wait_until(lock, std::min(until, now + kPollPeriod));
    }
    return true;
}

void PresetMemory::setPlace(const void* owner, int bank, int subBank)
{
    const std::lock_guard<std::mutex> guard(placesLock_);
    for (Place& place : places_)
    {
        if (place.owner == owner)
        {
            place.bank = bank;
            place.subBank = subBank;
            return;
        }
    }
    places_.push_back({owner, bank, subBank});
}

void PresetMemory::dropPlace(const void* owner)
{
    const std::lock_guard<std::mutex> guard(placesLock_);
    places_.erase(std::remove_if(places_.begin(), places_.end(), [owner](const Place& p) { return p.owner == owner; }),
                  places_.end());
}

void PresetMemory::run()
{
    vyr::leaveSignalsToTheHost();
    const vyr::PluginThread thread;
    bool retry = false;
    std::unique_lock<std::mutex> lock(mutex_);
    const auto due = [this] { return woken_ || stopping_; };
    while (!stopping_)
    {
        // Every change of the tree wakes the worker (follow, or the
        // instances' notifications), and the process clock's look follows
        // the tree once a second: between them it sleeps.
        if (retry)
            wakeUp_.wait_for(lock, kRetryPeriod, due);
        else
            wakeUp_.wait(lock, due);
        woken_ = false;
        if (stopping_)
            break;
        lock.unlock();
        PresetTree* tree = tree_.load(std::memory_order_acquire);
        retry = tree != nullptr && !refresh(*tree);
        lock.lock();
    }
}

bool PresetMemory::refresh(PresetTree& tree)
{
    using Scope = PresetSnapshot::Scope;
    // A recheck reads the files again from the widest level read so far
    // on, so that the presets in memory are never narrowed meanwhile.
    const bool recheck = recheck_.exchange(false, std::memory_order_acq_rel);
    for (const Scope::Level level : {Scope::kSubBanks, Scope::kBanks, Scope::kAll})
    {
        const PresetSnapshot* current = current_.load(std::memory_order_acquire);
        const bool same = current != nullptr && current->changeCount() == tree.GetChangeCount() && !current->carried();
        const bool reopen =
            same && recheck && (current->complete() ? level == Scope::kAll : current->scope().level <= level);
        if (same && !reopen && (current->complete() || current->scope().level >= level))
            continue;
        // Presets carried over stay in use until a read as wide replaces
        // them.
        if (current != nullptr && current->carried() && current->scope().level > level)
            continue;
        Scope scope;
        scope.level = level;
        if (level != Scope::kAll)
        {
            const std::lock_guard<std::mutex> guard(placesLock_);
            for (const Place& place : places_)
                scope.places.emplace_back(place.bank, place.subBank);
            if (scope.places.empty())
                continue;
        }
        // The sources stay while they are read, whoever publishes meanwhile.
        std::vector<std::shared_ptr<PresetSnapshot>> kept;
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            kept.assign(kept_.begin(), kept_.end());
        }
        std::vector<const PresetSnapshot*> sources;
        for (const std::shared_ptr<PresetSnapshot>& snapshot : kept)
            sources.push_back(snapshot.get());
        // Folders another process changed under the tree are read once the
        // tree follows them, whose change wakes the worker: a read meeting
        // them gives up, and the presets in memory stay; with none in
        // memory yet, it reads what it can.
        bool foldersMoved = false;
        bool* const giveUpOnMovedFolders = current != nullptr ? &foldersMoved : nullptr;
        std::unique_ptr<PresetSnapshot> built =
            PresetSnapshot::build(tree, *treeLock_, cancel_, sources, scope, reopen, giveUpOnMovedFolders);
        if (built == nullptr)
        {
            // The tree changed while it was read; a recheck cut short is
            // done by the read of the changed tree.
            return foldersMoved;
        }
        publish(std::move(built));
    }
    return true;
}

void PresetMemory::publish(std::unique_ptr<PresetSnapshot> next)
{
    if (next == nullptr)
        return;
    // One publish at a time: each frees only what no Reader can hold.
    const std::lock_guard<std::mutex> one(publishing_);
    const PresetSnapshot* published = next.get();
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        // A read that a carry overtook shows an older tree: it is dropped.
        const PresetSnapshot* current = current_.load(std::memory_order_acquire);
        if (current != nullptr && current->changeCount() > published->changeCount())
            return;
        kept_.push_front(std::shared_ptr<PresetSnapshot>(std::move(next)));
        if (published->complete())
            lastComplete_ = published;
        current_.store(published, std::memory_order_seq_cst);
    }
    published_.notify_all();
    // A Reader that came before the store may still hold an older snapshot;
    // one that comes after it gets this one. A stop gives the wait up: at
    // the process's end the thread that called exit() may hold a Reader for
    // good, so what it may hold is left, not freed.
    while (readers_.load(std::memory_order_seq_cst) != 0)
    {
        if (cancel_.load(std::memory_order_relaxed))
            return;
        std::this_thread::sleep_for(kReaderPause);
    }
    std::vector<std::shared_ptr<PresetSnapshot>> dropped;
    const std::lock_guard<std::mutex> guard(mutex_);
    for (std::size_t n = kept_.size(); n-- > kKeptSnapshots;)
    {
        if (kept_[n].get() != lastComplete_)
        {
            dropped.push_back(std::move(kept_[n]));
            kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
}

PresetMemory::Reader::Reader()
{
    PresetMemory& memory = instance();
    memory.readers_.fetch_add(1, std::memory_order_seq_cst);
    const PresetSnapshot* snapshot = memory.current_.load(std::memory_order_seq_cst);
    const PresetTree* tree = memory.tree_.load(std::memory_order_acquire);
    if (snapshot == nullptr || tree == nullptr || memory.heldBack_.load(std::memory_order_acquire))
        return;
    const uint64_t count = tree->GetChangeCount();
    if (snapshot->changeCount() == count || (snapshot->servesCountBefore() && snapshot->changeCount() == count + 1))
        snapshot_ = snapshot;
}

PresetMemory::Reader::~Reader()
{
    instance().readers_.fetch_sub(1, std::memory_order_release);
}

bool PresetMemory::describe(uint64_t changeBits, uint64_t changeMask, int bank, int subBank, int preset,
                            std::string& bankName, std::string& subBankName, std::string& presetName,
                            std::vector<std::string>& attributes)
{
    const std::lock_guard<std::mutex> guard(mutex_);
    for (const std::shared_ptr<PresetSnapshot>& snapshot : kept_)
    {
        if ((snapshot->changeCount() & changeMask) != changeBits)
            continue;
        const std::vector<std::string>* texts = snapshot->attributes(bank, subBank, preset);
        if (texts == nullptr)
            continue;  // a snapshot of the same tree that did not read it
        bankName = snapshot->bankName(bank);
        subBankName = snapshot->subBankName(bank, subBank);
        presetName = snapshot->presetName(bank, subBank, preset);
        attributes = *texts;
        return true;
    }
    return false;
}
