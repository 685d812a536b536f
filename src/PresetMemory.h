// The process's presets in memory for MIDI program changes and bank
// selects: a worker thread reads the preset tree into a PresetSnapshot
// after every change of the tree and publishes it through an atomic
// pointer, so that an instance's audio thread applies a preset without
// reading a file, taking a lock or allocating. Each read is published in
// steps: first the presets a program change reaches from the instances'
// places (their sub-banks), then those of their banks, then every preset.
//
// Lifetime: one per process, kept until the module's end (ModuleStatics.h;
// made at its load); started with the process's tree by the first instance
// and stopped before the tree is deleted (under the plug-in's start-up lock,
// after the clock whose look carries its snapshots over), or at the exit of
// the process that started it.
//
// A change of the tree leaves the presets in memory in use: the thread that
// made it carries them over to the tree as it is (follow: by their names,
// without reading a file) before the worker reads the tree again, so that a
// program change goes on being served from memory. When another process's
// change is taken in, the carry is made before the tree's count moves (the
// tree's hook: prepare). Where every bank and sub-bank kept its position it
// is published at once and serves the count before the move too, so that no
// program change meets the tree without presets in memory; else the
// instances' positions name other sub-banks in it, and follow publishes it
// once they found their places again. A read that meets folders another
// process renumbered since the tree read them gives up (the presets in
// memory stay; the tree's following of them wakes the worker). A look at
// the folders that finds their names unchanged changes nothing in memory;
// the worker then only reads the files again (recheck). The plug-in's setup
// calls wait, for a bounded time, until every preset is in memory
// (waitUntilReady), so that a host rendering faster than real time finds
// the presets its MIDI selects there from its first buffer.
//
// Threads: Reader on any thread, audio threads included (it never waits);
// the other operations on any thread but the audio thread. A replaced
// snapshot stays until the next replacement (so that describe still finds
// it) and is freed once no Reader holds it and the worker reads no longer
// from it; the last complete one stays until another replaces it, so that
// a new read parses only the files that changed.
#pragma once

#include "PresetSnapshot.h"

#include "HeldHere.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

class PresetTree;

class PresetMemory
{
public:
    /// The worker's name (as the system lists threads).
    static constexpr const char* kThreadName = "vyr presets";

    static PresetMemory& instance();

    /// Starts the worker on the tree; `lock` is the tree lock.
    void start(PresetTree* tree, std::recursive_mutex& lock);
    /// Stops the worker and frees every snapshot.
    void stop();
    /// Only the worker ends (its waits for the tree lock give up); the
    /// presets in memory stay, for Readers under way (the process's end).
    void stopWorker();
    /// Whether the calling thread holds the worker's lock (in start()).
    bool lockedHere() { return vyr::heldHere(mutex_); }
    /// Has the worker look at the tree at once (after a change).
    void wake();
    /// After a change of the tree, tree lock held, once every instance
    /// followed it: the snapshot in use, complete or not, is carried over to
    /// the tree as it is now (PresetSnapshot::carry), the presets noted
    /// written left out, and the worker woken to read the tree again.
    void follow();
    /// The tree read again (another process's change), tree lock held, right
    /// before its count moves to `count`: the snapshot in use is carried
    /// over to it now, and published at once when its banks and sub-banks
    /// kept their positions (PresetSnapshot::servesCountBefore), else kept
    /// for follow.
    void prepare(const PresetTree& tree, uint64_t count);
    /// Another process may have written patch texts under names the tree
    /// already bears (the folders' stamp moved, their names did not): the
    /// worker reads every preset's file again, and the presets in memory
    /// stay in use until it has.
    void recheck();
    /// A preset's patch text was written (its bank, sub-bank and preset
    /// names): the next carry leaves its programme out.
    void noteWritten(const std::string& bank, const std::string& subBank, const std::string& preset);
    /// Waits until every preset of the tree as it is now is in memory (a
    /// carried snapshot counts), or `boundNs` passed, or the presets are held
    /// back; true when they are in memory.
    bool waitUntilReady(int64_t boundNs);
    /// The place of an instance (`owner`) in the tree: the presets a program
    /// change reaches from it are read first. Until dropped.
    void setPlace(const void* owner, int bank, int subBank);
    void dropPlace(const void* owner);

    /// The published snapshot while it shows the tree as it is (or is about
    /// to be, PresetSnapshot::servesCountBefore), perhaps only part of its
    /// presets (PresetSnapshot::complete); null while there
    /// is none (at start-up, or until the worker has read the first part of
    /// a changed tree). Holds it for the Reader's life; never waits.
    class Reader
    {
    public:
        Reader();
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        const PresetSnapshot* snapshot() const { return snapshot_; }

    private:
        const PresetSnapshot* snapshot_ = nullptr;
    };

    /// Names and "@ATTR" texts of a preset as the snapshot whose change
    /// count has the low bits `changeBits` (the published one or the one it
    /// replaced) shows them; false when neither has them.
    bool describe(uint64_t changeBits, uint64_t changeMask, int bank, int subBank, int preset, std::string& bankName,
                  std::string& subBankName, std::string& presetName, std::vector<std::string>& attributes);

    /// In a child just forked (no other thread runs): the parent's worker,
    /// snapshots and locks are forgotten, never joined nor freed; the next
    /// start starts a worker of the child's own.
    void forgetAfterFork() { new (this) PresetMemory; }

    /// Test interface: while held back, Readers see no snapshot.
    void holdBack(bool held) { heldBack_.store(held, std::memory_order_release); }

private:
    PresetMemory() = default;
    void run();
    /// Reads the tree in steps until the published snapshot shows all of
    /// it; false when a change of the tree cut a read short.
    bool refresh(PresetTree& tree);
    /// Publishes a new snapshot, unless a newer one is in use, and frees
    /// those no longer kept.
    void publish(std::unique_ptr<PresetSnapshot> next);
    bool ready() const;

    struct Place
    {
        const void* owner;
        int bank, subBank;
    };

    std::atomic<PresetTree*> tree_{nullptr};
    std::recursive_mutex* treeLock_ = nullptr;
    std::atomic<bool> cancel_{false};   // a read under way gives up
    std::atomic<bool> recheck_{false};  // the files are read again, though the tree did not change
    std::atomic<const PresetSnapshot*> current_{nullptr};
    std::atomic<int> readers_{0};
    std::atomic<bool> heldBack_{false};

    // Guards kept_, lastComplete_, written_, prepared_, the wake flag and the
    // worker's start and stop.
    std::mutex mutex_;
    std::condition_variable wakeUp_, published_;
    bool woken_ = false;
    bool stopping_ = false;
    std::deque<std::shared_ptr<PresetSnapshot>> kept_;  // published first, then the one it replaced
    const PresetSnapshot* lastComplete_ = nullptr;      // kept too
    std::vector<std::string> written_;                  // name keys noted written since the last carry
    std::unique_ptr<PresetSnapshot> prepared_;          // a carry for the count the tree is about to have
    std::mutex publishing_;                             // held by publish, which the worker and follow call
    std::thread worker_;
    std::mutex placesLock_;
    std::vector<Place> places_;
};
