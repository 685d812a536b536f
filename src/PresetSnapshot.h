// The presets a MIDI message can reach, read into memory: every bank of the
// tree (the All bank included) with its sub-banks and presets, their counts
// and names, and each preset's programme as a load makes it from its patch
// text. Built from the tree on a worker thread, then only read: an
// instance's audio thread takes a program change's preset from here instead
// of reading its file. A build may read only part of the presets (its
// scope): those a program change reaches from the instances' positions
// first, so that they are in memory soon after a change of the tree.
//
// Memory: per preset its 260 parameter words, its path and name and the
// index of its tracking curves; a set of four curves is kept once however
// many presets share it, and the All bank's entries share the record of the
// preset they stand for (see memoryBytes).
//
// Thread-safety: build runs on one thread and takes the tree lock around
// each step that reads the tree; a built snapshot is immutable and may be
// read from any thread.
#pragma once

#include "FileIdentity.h"
#include "ParamProgramme.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class PresetTree;

class PresetSnapshot
{
public:
    /// Presets of a sub-bank a MIDI program change reaches (0..127).
    static constexpr int kProgramReach = 128;

    /// The presets a build reads: every one; or those a program change
    /// reaches (the first kProgramReach of a sub-bank) in the sub-banks of
    /// `places`, or in every sub-bank of their banks. The structure, counts
    /// and names are always read whole.
    struct Scope
    {
        enum Level : int
        {
            kSubBanks,
            kBanks,
            kAll,
        };
        Level level = kAll;
        std::vector<std::pair<int, int>> places;  ///< (bank, sub-bank)

        bool covers(int bank, int subBank, int preset) const;
    };

    /// Reads the structure and the patch texts of the real presets behind
    /// the entries `scope` covers. A preset that a snapshot in `previous` of
    /// the same tree state holds is taken from it (unless `reopen`: every
    /// file is opened again), and a file whose bytes a
    /// snapshot in `previous` (or an earlier file) already holds is not
    /// parsed again. `lock` is the tree lock; it is held while the tree is
    /// read and each file opened, not while a file is read, and tried
    /// rather than waited for, so that `cancel` ends a build that waits for
    /// it. Null when the
    /// tree changed while it was read (its change count moved), or once
    /// `cancel` is set. Given `foldersMoved`, null too, with it set, when a
    /// file could not be opened because another process changed the folders
    /// since the tree read them (its indices name other folders until it
    /// reads them again: the build would leave presets out that are in
    /// memory); without it such a preset is left out.
    static std::unique_ptr<PresetSnapshot> build(PresetTree& tree, std::recursive_mutex& lock,
                                                 const std::atomic<bool>& cancel,
                                                 const std::vector<const PresetSnapshot*>& previous, const Scope& scope,
                                                 bool reopen = false, bool* foldersMoved = nullptr);
    /// Every preset, with nothing read before.
    static std::unique_ptr<PresetSnapshot> build(PresetTree& tree, std::recursive_mutex& lock,
                                                 const std::atomic<bool>& cancel);
    /// The presets of the snapshot `from` carried over to the tree as it is
    /// now, without reading a file: each real preset takes the programme
    /// `from` holds for the preset of the same bank, sub-bank and preset
    /// names (nameKey), unless those names are in `written` or name more
    /// than one preset there; the others are not in memory. So the presets
    /// in memory stay in use across a change of the tree until a build has
    /// read it. Its scope is `from`'s; it shows the tree's change count
    /// `changeCount` (the count the tree has, or is about to have). Tree
    /// lock held.
    static std::unique_ptr<PresetSnapshot> carry(const PresetTree& tree, const PresetSnapshot& from,
                                                 const std::vector<std::string>& written, uint64_t changeCount);
    /// How carry knows a real preset: its bank, sub-bank and preset names.
    static std::string nameKey(const std::string& bank, const std::string& subBank, const std::string& preset);

    /// Whether `other` shows the same banks and sub-banks at the same
    /// positions (names and counts; the All bank's too): a position found in
    /// one names the same sub-bank in the other.
    bool sameLevels(const PresetSnapshot& other) const;
    /// A carry made for the count the tree is about to have, whose banks and
    /// sub-banks kept their positions: the instances' positions name the
    /// same sub-banks in it as in the tree before, so it serves the count
    /// before its own too (it is published before the tree's count moves).
    bool servesCountBefore() const { return servesCountBefore_; }
    /// Marks it so when `before` (the snapshot it was carried from) shows
    /// the same levels. Before it is published.
    void serveCountBeforeIfSameLevels(const PresetSnapshot& before) { servesCountBefore_ = sameLevels(before); }

    /// What the snapshot read; complete when every preset was.
    const Scope& scope() const { return scope_; }
    bool complete() const { return scope_.level == Scope::kAll; }
    /// Made by carry: the tree's presets as an earlier read found them,
    /// until a build reads the tree again.
    bool carried() const { return carried_; }
    /// Whether every preset a program change reaches in the sub-bank was read.
    bool reaches(int bank, int subBank) const;

    /// The tree's change count the snapshot shows.
    uint64_t changeCount() const { return changeCount_; }

    /// The tree's counts: banks with the All bank; sub-banks of a bank (0
    /// for none); presets of a sub-bank (-1 for a missing real bank or
    /// sub-bank, 0 for a missing sub-bank of the All bank).
    int bankCount() const { return static_cast<int>(banks_.size()); }
    int subBankCount(int bank) const;
    int presetCount(int bank, int subBank) const;

    /// Fills `out` with the preset's programme as the load reads it: its
    /// patch text over the defaults, with the path the load gives it. The
    /// fields the instance keeps (MIDI channel, controller map, selection
    /// words) are the caller's to set. False, with `out` untouched, for a
    /// preset that is not in memory (out of range, outside the scope, or its
    /// file could not be read). No allocation.
    bool fill(int bank, int subBank, int preset, ParamProgramme& out) const;

    /// The tree's names at a position ("" out of range; "All" for the All
    /// bank as the tree gives it).
    const std::string& bankName(int bank) const;
    const std::string& subBankName(int bank, int subBank) const;
    const std::string& presetName(int bank, int subBank, int preset) const;

    /// The identity of a real bank's or sub-bank's folder as the tree gave it
    /// (PresetTree::BankIdentity); unknown for the All bank and out of range.
    vyr::FolderIdentity bankIdentity(int bank) const;
    vyr::FolderIdentity subBankIdentity(int bank, int subBank) const;

    /// The "@ATTR" texts of the preset's patch text that a load hands to the
    /// tree's record, in file order; null when the preset is not in memory.
    const std::vector<std::string>* attributes(int bank, int subBank, int preset) const;

    /// Bytes of memory the snapshot holds (its own objects, vectors and
    /// strings).
    std::size_t memoryBytes() const;
    /// Distinct programmes held (presets with the same patch text share
    /// one), and distinct curve sets.
    std::size_t recordCount() const { return records_.size(); }
    std::size_t curveSetCount() const { return curveSets_.size(); }

private:
    /// A patch text's bytes, as two hashes and the length (length 0: not
    /// known).
    struct Content
    {
        uint64_t a = 0, b = 0;
        uint32_t bytes = 0;
        bool operator==(const Content& o) const { return a == o.a && b == o.b && bytes == o.bytes; }
    };
    struct ContentHash
    {
        std::size_t operator()(const Content& c) const { return static_cast<std::size_t>(c.a); }
    };
    static Content contentOf(const char* bytes, std::size_t size);

    struct Record
    {
        float params[kProgrammeWordCount];
        int32_t curveSet;
        Content content;
        std::vector<std::string> attributes;
    };
    struct CurveSet
    {
        float curves[kTrackingCurveCount][kTrackingCurvePoints];
    };
    struct Entry
    {
        int32_t record = -1;  ///< -1: not in memory
        char path[kProgrammePathSize] = {};
        std::string name;
    };
    struct SubBank
    {
        std::string name;
        vyr::FolderIdentity folder;
        int32_t firstEntry = 0;
        int32_t presetCount = 0;
    };
    struct Bank
    {
        std::string name;
        vyr::FolderIdentity folder;
        int32_t firstSubBank = 0;
        int32_t subBankCount = 0;
    };

    /// A real preset behind an entry of the tree, and whether the scope
    /// reads it.
    struct File
    {
        int bank, subBank, preset;
        std::size_t entry;
        bool read;
    };

    PresetSnapshot() = default;
    const Entry* entry(int bank, int subBank, int preset) const;
    /// Reads the tree's structure, names and change count (tree lock held);
    /// answers the real preset behind every entry (an All-bank entry stands
    /// for the one the tree names).
    std::vector<File> readStructure(const PresetTree& tree, const Scope& scope);

    uint64_t changeCount_ = 0;
    Scope scope_;
    bool carried_ = false;
    bool servesCountBefore_ = false;
    ParamProgramme defaults_{};
    std::vector<Bank> banks_;
    std::vector<SubBank> subBanks_;
    std::vector<Entry> entries_;
    std::vector<Record> records_;
    std::vector<CurveSet> curveSets_;
};
