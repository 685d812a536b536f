/*
 * Builds the in-memory copies of the preset tree that PresetMemory publishes, and answers lookups
 * on them. readStructure copies the bank, sub-bank and preset names into three flat arrays, each
 * level holding the index of its first child and a count. build then parses the patch texts of the
 * presets in its scope into Records (parameters, "name=value" attribute texts, and a shared curve
 * set), reusing records from earlier snapshots where it can. carry instead maps an old snapshot's
 * records onto a changed tree by names alone. build takes the tree lock only in short steps and
 * returns null when it is cancelled or the tree's change count moves, so a result never mixes two
 * trees.
 */
#include "PresetSnapshot.h"

#include "CBank.h"
#include "CCPFileIO.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "ParameterTable.h"
#include "PatchText.h"
#include "PresetTree.h"
#include "ProgrammeChunk.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace {
// Out-of-range name lookups return a reference to this, so the accessors can return const
// std::string& without a temporary.
const std::string kNoName;

/// The heap bytes of a text beyond what its object holds in place.
std::size_t textBytes(const std::string& text)
{
    // An empty string's capacity is the in-place buffer; only a larger capacity means a heap
    // block, counted with its terminator. Example: where that buffer holds 15 chars, a 40-char
    // name with capacity 40 counts 41 and a 10-char name counts 0.
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

/// Files up to this size are known by their content; larger ones (no patch
/// text is near it) are parsed at every read.
constexpr long kMaxHashedFile = 256 * 1024;

/// FNV-1a over bytes.
uint64_t fnv1a(const void* data, std::size_t size)
{
    // The standard 64-bit FNV offset basis; the multiplier below is the 64-bit FNV prime.
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
    {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

/// How often a build tries the tree lock again while another thread holds it.
constexpr auto kTreeTryPause = std::chrono::milliseconds(1);

/// The tree lock, tried until it is free or the build is cancelled: the
/// process's end may come on a thread that holds it for good, and the stop
/// of the build must not wait for it then.
std::unique_lock<std::recursive_mutex> takeTree(std::recursive_mutex& lock, const std::atomic<bool>& cancel)
{
    // An uncontended lock costs no sleep. Since the mutex is recursive, a thread that already
    // holds it succeeds at once. On cancel the lock comes back unowned, so every caller must check
    // owns_lock.
    std::unique_lock<std::recursive_mutex> tree(lock, std::try_to_lock);
    while (!tree.owns_lock() && !cancel.load(std::memory_order_relaxed))
    {
        std::this_thread::sleep_for(kTreeTryPause);
        (void)tree.try_lock();
    }
    return tree;
}

/// A curve set's hash, to find sets already kept.
uint64_t hashOf(const float (&curves)[kTrackingCurveCount][kTrackingCurvePoints])
{
    // The raw bytes of the floats are hashed. The hash only picks a bucket; keepCurves still
    // compares with memcmp before sharing a set.
    return fnv1a(curves, sizeof curves);
}
}  // namespace

// Two files count as the same content only when both hashes and the length match. Callers pass
// sizes below kMaxHashedFile, so the cast to 32 bits keeps the value.
PresetSnapshot::Content PresetSnapshot::contentOf(const char* bytes, std::size_t size)
{
    // Two unrelated 64-bit hashes and the length.
    return {fnv1a(bytes, size), std::hash<std::string_view>()(std::string_view(bytes, size)),
            static_cast<uint32_t>(size)};
}

// Outside kAll, only presets below kProgramReach in a listed place are covered, and at kBanks any
// sub-bank of a listed bank counts. Example: with places {(2,1)} at the sub-bank level, (2,1,0) is
// covered and (2,0,0) is not; at kBanks both are covered.
bool PresetSnapshot::Scope::covers(int bank, int subBank, int preset) const
{
    if (level == kAll)
        return true;
    if (preset >= kProgramReach)
        return false;
    for (const auto& [b, j] : places)
        if (b == bank && (level == kBanks || j == subBank))
            return true;
    return false;
}

bool PresetSnapshot::reaches(int bank, int subBank) const
{
    // Preset 0 is the first one a program change reaches, so this asks whether the place itself is
    // in scope.
    return scope_.covers(bank, subBank, 0);
}

std::unique_ptr<PresetSnapshot> PresetSnapshot::build(PresetTree& tree, std::recursive_mutex& lock,
                                                      const std::atomic<bool>& cancel)
{
    // No earlier snapshots to reuse, and a default Scope.
    return build(tree, lock, cancel, {}, Scope());
}

// The caller holds the tree lock. changeCount_ is taken first so that build can later tell whether
// the tree moved after this read. The returned Files name the preset whose file gives each entry
// its record: its own position in a real bank, or, for an entry of the bank at GetNbBank(), its
// origin in the tree's CPreset record. An entry of that bank whose tree record is missing gets no
// File.
std::vector<PresetSnapshot::File> PresetSnapshot::readStructure(const PresetTree& t, const Scope& scope)
{
    std::vector<File> files;
    changeCount_ = t.GetChangeCount();
    const int bankCount = t.GetNbrFichiers();
    const int allBank = t.GetNbBank();
    banks_.resize(static_cast<std::size_t>(bankCount));
    for (int b = 0; b < bankCount; ++b)
    {
        Bank& bank = banks_[static_cast<std::size_t>(b)];
        bank.name = t.lectureNomFichier(b);
        bank.folder = t.BankIdentity(b);
        bank.firstSubBank = static_cast<int32_t>(subBanks_.size());
        // Negative counts from the tree become 0, so the loops below simply skip that level.
        bank.subBankCount = std::max(0, t.GetNbrBanque(b));
        const CBank* treeBank = t.GetBankAt(b);
        for (int j = 0; j < bank.subBankCount; ++j)
        {
            SubBank sub;
            sub.name = t.lectureNomBanque(b, j);
            sub.folder = t.SubBankIdentity(b, j);
            sub.firstEntry = static_cast<int32_t>(entries_.size());
            sub.presetCount = std::max(0, t.GetNbrInstrument(b, j));
            const CSubBank* treeSub = treeBank != nullptr ? treeBank->GetSubBankAt(j) : nullptr;
            for (int k = 0; k < sub.presetCount; ++k)
            {
                Entry e;
                e.name = t.lectureNomInstrument(b, j, k);
                vyr::joinProgrammePath(e.path, bank.name.c_str(), sub.name.c_str(), e.name.c_str());
                const std::size_t index = entries_.size();
                // Whether to read is decided by the entry's own position, even for an entry whose
                // File points to its origin.
                const bool read = scope.covers(b, j, k);
                if (b != allBank)
                    files.push_back({b, j, k, index, read});
                else if (const CPreset* record = treeSub != nullptr ? treeSub->GetPresetAt(k) : nullptr)
                    files.push_back({record->originBank, record->originSubBank, record->originPreset, index, read});
                entries_.push_back(std::move(e));
            }
            subBanks_.push_back(std::move(sub));
        }
    }
    return files;
}

// Only bank names, sub-bank counts and sub-bank names are compared, position by position; preset
// names and counts are not.
bool PresetSnapshot::sameLevels(const PresetSnapshot& other) const
{
    if (banks_.size() != other.banks_.size() || subBanks_.size() != other.subBanks_.size())
        return false;
    for (std::size_t b = 0; b < banks_.size(); ++b)
        if (banks_[b].name != other.banks_[b].name || banks_[b].subBankCount != other.banks_[b].subBankCount)
            return false;
    for (std::size_t j = 0; j < subBanks_.size(); ++j)
        if (subBanks_[j].name != other.subBanks_[j].name)
            return false;
    return true;
}

// The '\0' separators keep names from running together: ("ab","c","x") and ("a","bc","x") give
// different keys.
std::string PresetSnapshot::nameKey(const std::string& bank, const std::string& subBank, const std::string& preset)
{
    std::string key = bank;
    key += '\0';
    key += subBank;
    key += '\0';
    key += preset;
    return key;
}

// Defaults, records and curve sets are copied whole, so the record indices taken from `from` stay
// valid here. The caller holds the tree lock for readStructure. The given change count replaces
// the tree's own, which lets prepare stamp the count the tree is about to have.
std::unique_ptr<PresetSnapshot> PresetSnapshot::carry(const PresetTree& tree, const PresetSnapshot& from,
                                                      const std::vector<std::string>& written, uint64_t changeCount)
{
    std::unique_ptr<PresetSnapshot> s(new PresetSnapshot);
    s->scope_ = from.scope_;
    // Marked as carried so that build never takes it as a same-tree source: its entries were
    // matched by name, not read.
    s->carried_ = true;
    s->defaults_ = from.defaults_;
    s->records_ = from.records_;
    s->curveSets_ = from.curveSets_;
    const std::vector<File> files = s->readStructure(tree, Scope());
    s->changeCount_ = changeCount;

    // The records of `from` by their real presets' names; -1 for names that
    // are written since or name more than one preset.
    constexpr int32_t kUnknown = -1;
    std::unordered_map<std::string, int32_t> byName;
    // The last bank is left out. Its entries reach their records through their File's origin
    // position, which points into a real bank.
    const int realBanks = from.bankCount() - 1;
    for (int b = 0; b < realBanks; ++b)
    {
        const Bank& bank = from.banks_[static_cast<std::size_t>(b)];
        for (int j = 0; j < bank.subBankCount; ++j)
        {
            const SubBank& sub = from.subBanks_[static_cast<std::size_t>(bank.firstSubBank + j)];
            for (int k = 0; k < sub.presetCount; ++k)
            {
                const Entry& e = from.entries_[static_cast<std::size_t>(sub.firstEntry + k)];
                // A name seen twice becomes unknown, so an ambiguous name never picks either
                // record. Example: two sub-banks with the same name under one bank, each holding
                // "Pad", leave that key at -1.
                const auto [at, added] = byName.emplace(nameKey(bank.name, sub.name, e.name), e.record);
                if (!added)
                    at->second = kUnknown;
            }
        }
    }
    // Names written since the last carry map to -1, so their entries drop the old parameters and
    // wait for a fresh read.
    for (const std::string& key : written)
        if (const auto at = byName.find(key); at != byName.end())
            at->second = kUnknown;

    for (const File& f : files)
    {
        // Looked up in the new snapshot at the File's position, which for a last-bank entry is its
        // real preset. An origin outside the tree is skipped.
        const Entry* origin = s->entry(f.bank, f.subBank, f.preset);
        if (origin == nullptr)
            continue;
        const auto found = byName.find(nameKey(s->bankName(f.bank), s->subBankName(f.bank, f.subBank), origin->name));
        // A match may be kUnknown (-1). Names absent from `from` leave the entry as readStructure
        // made it.
        if (found != byName.end())
            s->entries_[f.entry].record = found->second;
    }
    return s;
}

// `previous` lists the snapshots whose records may be reused. `reopen` forces the files to be read
// even when one of them shows the same tree. `foldersMoved` is set when a file cannot be opened
// because the folders changed elsewhere.
std::unique_ptr<PresetSnapshot> PresetSnapshot::build(PresetTree& tree, std::recursive_mutex& lock,
                                                      const std::atomic<bool>& cancel,
                                                      const std::vector<const PresetSnapshot*>& previous,
                                                      const Scope& scope, bool reopen, bool* foldersMoved)
{
    std::unique_ptr<PresetSnapshot> s(new PresetSnapshot);
    s->scope_ = scope;
    // What a load lays the patch text over.
    s->defaults_.setToDefaultV1();
    std::vector<File> files;
    {
        // The lock is released after the structure is read, so parsing files never holds the tree.
        const std::unique_lock<std::recursive_mutex> guard = takeTree(lock, cancel);
        if (!guard.owns_lock())
            return nullptr;
        files = s->readStructure(tree, scope);
    }

    // What the earlier snapshots hold: the records of one that shows the
    // same tree (its entries are these), and every record by its file's
    // bytes.
    const PresetSnapshot* same = nullptr;
    struct Held
    {
        const PresetSnapshot* snapshot;
        int32_t record;
    };
    std::unordered_map<Content, Held, ContentHash> previousByContent;
    for (const PresetSnapshot* p : previous)
    {
        if (p == nullptr)
            continue;
        // The first snapshot that was read rather than carried, with the same change count and
        // entry count, has entry indices that line up with these.
        if (same == nullptr && !reopen && !p->carried_ && p->changeCount_ == s->changeCount_
            && p->entries_.size() == s->entries_.size())
            same = p;
        // Only records hashed from a file have bytes > 0. Empty or oversized files are never
        // matched by content. emplace keeps the first snapshot's record for each content.
        for (std::size_t r = 0; r < p->records_.size(); ++r)
            if (p->records_[r].content.bytes > 0)
                previousByContent.emplace(p->records_[r].content, Held{p, static_cast<int32_t>(r)});
    }
    std::unordered_map<uint64_t, std::vector<int32_t>> curveSetsByHash;
    // Presets with equal curves share one set in this snapshot: the matching index is returned, or
    // a copy is appended.
    auto keepCurves = [&s, &curveSetsByHash](const float(&curves)[kTrackingCurveCount][kTrackingCurvePoints]) {
        std::vector<int32_t>& sameHash = curveSetsByHash[hashOf(curves)];
        for (int32_t candidate : sameHash)
            if (std::memcmp(s->curveSets_[static_cast<std::size_t>(candidate)].curves, curves, sizeof curves) == 0)
                return candidate;
        const auto index = static_cast<int32_t>(s->curveSets_.size());
        s->curveSets_.emplace_back();
        std::memcpy(s->curveSets_.back().curves, curves, sizeof curves);
        sameHash.push_back(index);
        return index;
    };
    // A record of an earlier snapshot, copied with its curves.
    auto adopt = [&s, &keepCurves](const PresetSnapshot& from, int32_t r) {
        const Record& old = from.records_[static_cast<std::size_t>(r)];
        Record record = old;
        record.curveSet = keepCurves(from.curveSets_[static_cast<std::size_t>(old.curveSet)].curves);
        s->records_.push_back(std::move(record));
        return static_cast<int32_t>(s->records_.size() - 1);
    };
    std::unordered_map<uint64_t, int32_t> recordByOrigin;
    // Packs bank, sub-bank and preset at bit offsets 42, 21 and 0; keys stay distinct while each
    // value is below 2^21. Example: (1,2,3) gives (1<<42)^(2<<21)^3.
    auto originKey = [](const File& f) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(f.bank)) << 42)
            ^ (static_cast<uint64_t>(static_cast<uint32_t>(f.subBank)) << 21) ^ static_cast<uint32_t>(f.preset);
    };

    // Each real preset in the scope, read as a load reads it. A file whose
    // bytes a record already holds, in this snapshot or an earlier one, is
    // not parsed again.
    std::unordered_map<Content, int32_t, ContentHash> recordByContent;
    // One buffer and one programme are allocated for the whole build and reused for every file.
    std::vector<char> bytes(kMaxHashedFile);
    auto programme = std::make_unique<ParamProgramme>();
    for (const File& f : files)
    {
        const uint64_t key = originKey(f);
        // An entry of the last bank and its real preset share an origin key, so that file is read
        // only once.
        if (!f.read || recordByOrigin.count(key) != 0)
            continue;
        // Its record is adopted, or shared with one already adopted for the same content, without
        // opening the file.
        if (same != nullptr && same->entries_[f.entry].record >= 0)
        {
            // Read already: the file is not opened again.
            const int32_t r = same->entries_[f.entry].record;
            const Content content = same->records_[static_cast<std::size_t>(r)].content;
            const auto known = content.bytes > 0 ? recordByContent.find(content) : recordByContent.end();
            const int32_t index = known != recordByContent.end() ? known->second : adopt(*same, r);
            if (content.bytes > 0)
                recordByContent.emplace(content, index);
            recordByOrigin[key] = index;
            continue;
        }
        std::unique_ptr<CCPFileIO> file;
        {
            // Each open takes the lock anew and checks cancel and the change count again, so a
            // change between two files ends the build.
            const std::unique_lock<std::recursive_mutex> guard = takeTree(lock, cancel);
            if (!guard.owns_lock() || cancel.load(std::memory_order_relaxed)
                || tree.GetChangeCount() != s->changeCount_)
                return nullptr;
            file.reset(tree.OuvrirFichierMultiPatchLecture(f.bank, f.subBank, f.preset));
            // A missing file with the folders renumbered elsewhere ends the build and tells the
            // caller. Otherwise the missing file just leaves its entries without a record.
            if (file == nullptr && tree.FoldersChangedElsewhere())
            {
                if (foldersMoved != nullptr)
                    *foldersMoved = true;
                return nullptr;
            }
        }
        // Marked first, so a missing file still counts as handled for every entry that shares its
        // origin.
        recordByOrigin[key] = -1;
        if (file == nullptr)
            continue;

        // The whole file's bytes name its content (a read that stops short
        // leaves the position at its end).
        Content content{};
        // The position after the read gives the length. Files of zero bytes or of kMaxHashedFile
        // bytes and over keep an empty content and are parsed every time. Example: a 3000-byte
        // file is hashed over its 3000 bytes, while a 300000-byte one stops at 262144 and is not
        // hashed.
        file->Read(bytes.data(), 1, kMaxHashedFile);
        long length = 0;
        if (file->GetPos(&length) == CCPFileIO::kOk && length > 0 && length < kMaxHashedFile)
            content = contentOf(bytes.data(), static_cast<std::size_t>(length));
        int32_t index = -1;
        if (content.bytes > 0)
        {
            // This snapshot's records are searched first, then the earlier snapshots'.
            if (const auto known = recordByContent.find(content); known != recordByContent.end())
                index = known->second;
            else if (const auto before = previousByContent.find(content); before != previousByContent.end())
                index = adopt(*before->second.snapshot, before->second.record);
        }
        // Parsed only when no record matched. If the rewind fails, the entry keeps -1.
        if (index < 0 && file->SetPos(0) == CCPFileIO::kOk)
        {
            vyr::copyProgramme(*programme, s->defaults_);
            CPreset attributes;
            vyr::readPatchText(*file, *programme, &attributes);
            Record record;
            // Each attribute is stored as "name=value"; a null value gives "name=".
            std::copy(std::begin(programme->params), std::end(programme->params), record.params);
            for (int n = 0; n < attributes.GetNbAttributs(); ++n)
            {
                const CAttribut* a = attributes.GetAttributAt(n);
                if (a != nullptr && a->GetAttr() != nullptr)
                    record.attributes.push_back(std::string(a->GetAttr()) + "="
                                                + (a->GetValue() != nullptr ? a->GetValue() : ""));
            }
            record.curveSet = keepCurves(programme->curves);
            record.content = content;
            index = static_cast<int32_t>(s->records_.size());
            s->records_.push_back(std::move(record));
        }
        file->Close();
        if (content.bytes > 0 && index >= 0)
            recordByContent.emplace(content, index);
        recordByOrigin[key] = index;
    }
    // Every entry whose real preset was read takes its record, also one the
    // scope left out (an All-bank entry and the preset it stands for).
    for (const File& f : files)
        if (const auto found = recordByOrigin.find(originKey(f)); found != recordByOrigin.end())
            s->entries_[f.entry].record = found->second;

    // The files were parsed without the lock. If the tree changed meanwhile, the snapshot would
    // describe an old tree, so null is returned. The trimming below makes memoryBytes reflect the
    // vectors grown by push_back.
    const std::unique_lock<std::recursive_mutex> guard = takeTree(lock, cancel);
    if (!guard.owns_lock() || cancel.load(std::memory_order_relaxed) || tree.GetChangeCount() != s->changeCount_)
        return nullptr;
    s->banks_.shrink_to_fit();
    s->subBanks_.shrink_to_fit();
    s->entries_.shrink_to_fit();
    s->records_.shrink_to_fit();
    s->curveSets_.shrink_to_fit();
    return s;
}

int PresetSnapshot::subBankCount(int bank) const
{
    // 0 for a bank out of range.
    return bank >= 0 && bank < bankCount() ? banks_[static_cast<std::size_t>(bank)].subBankCount : 0;
}

int PresetSnapshot::presetCount(int bank, int subBank) const
{
    // Returns -1 for a bank out of range, and for a sub-bank out of range in a real bank. The last
    // bank answers 0 instead. Example: with 4 banks, presetCount(3,7) is 0 and presetCount(1,7) is
    // -1.
    const int realBanks = bankCount() - 1;
    if (bank < 0 || bank > realBanks)
        return -1;
    const Bank& b = banks_[static_cast<std::size_t>(bank)];
    if (subBank < 0 || subBank >= b.subBankCount)
        return bank == realBanks ? 0 : -1;
    return subBanks_[static_cast<std::size_t>(b.firstSubBank + subBank)].presetCount;
}

const PresetSnapshot::Entry* PresetSnapshot::entry(int bank, int subBank, int preset) const
{
    // Null when any of the three indices is out of range.
    if (bank < 0 || bank >= bankCount())
        return nullptr;
    const Bank& b = banks_[static_cast<std::size_t>(bank)];
    if (subBank < 0 || subBank >= b.subBankCount)
        return nullptr;
    const SubBank& s = subBanks_[static_cast<std::size_t>(b.firstSubBank + subBank)];
    if (preset < 0 || preset >= s.presetCount)
        return nullptr;
    return &entries_[static_cast<std::size_t>(s.firstEntry + preset)];
}

bool PresetSnapshot::fill(int bank, int subBank, int preset, ParamProgramme& out) const
{
    const Entry* e = entry(bank, subBank, preset);
    // When false is returned, `out` is left untouched.
    if (e == nullptr || e->record < 0)
        return false;
    const Record& r = records_[static_cast<std::size_t>(e->record)];
    // Fields the record does not hold keep the snapshot's defaults.
    std::memcpy(static_cast<void*>(&out), &defaults_, sizeof out);
    std::copy(std::begin(r.params), std::end(r.params), out.params);
    std::memcpy(out.curves, curveSets_[static_cast<std::size_t>(r.curveSet)].curves, sizeof out.curves);
    std::memcpy(out.path, e->path, sizeof out.path);
    return true;
}

const std::string& PresetSnapshot::bankName(int bank) const
{
    // Out-of-range names and identities come back empty.
    return bank >= 0 && bank < bankCount() ? banks_[static_cast<std::size_t>(bank)].name : kNoName;
}

vyr::FolderIdentity PresetSnapshot::bankIdentity(int bank) const
{
    return bank >= 0 && bank < bankCount() ? banks_[static_cast<std::size_t>(bank)].folder : vyr::FolderIdentity{};
}

vyr::FolderIdentity PresetSnapshot::subBankIdentity(int bank, int subBank) const
{
    if (bank < 0 || bank >= bankCount())
        return {};
    const Bank& b = banks_[static_cast<std::size_t>(bank)];
    return subBank >= 0 && subBank < b.subBankCount
        ? subBanks_[static_cast<std::size_t>(b.firstSubBank + subBank)].folder
        : vyr::FolderIdentity{};
}

const std::string& PresetSnapshot::subBankName(int bank, int subBank) const
{
    if (bank < 0 || bank >= bankCount())
        return kNoName;
    const Bank& b = banks_[static_cast<std::size_t>(bank)];
    return subBank >= 0 && subBank < b.subBankCount ? subBanks_[static_cast<std::size_t>(b.firstSubBank + subBank)].name
                                                    : kNoName;
}

const std::string& PresetSnapshot::presetName(int bank, int subBank, int preset) const
{
    const Entry* e = entry(bank, subBank, preset);
    return e != nullptr ? e->name : kNoName;
}

const std::vector<std::string>* PresetSnapshot::attributes(int bank, int subBank, int preset) const
{
    const Entry* e = entry(bank, subBank, preset);
    // Null when the entry has no record, so a preset that was never read shows no attributes.
    return e != nullptr && e->record >= 0 ? &records_[static_cast<std::size_t>(e->record)].attributes : nullptr;
}

std::size_t PresetSnapshot::memoryBytes() const
{
    // Capacities are counted, not sizes. Parameters, paths and curve sets sit inside their
    // structs, so only the texts and the attribute vectors add heap bytes.
    std::size_t bytes = sizeof(*this) + banks_.capacity() * sizeof(Bank) + subBanks_.capacity() * sizeof(SubBank)
        + entries_.capacity() * sizeof(Entry) + records_.capacity() * sizeof(Record)
        + curveSets_.capacity() * sizeof(CurveSet);
    for (const Bank& b : banks_)
        bytes += textBytes(b.name);
    for (const SubBank& s : subBanks_)
        bytes += textBytes(s.name);
    for (const Entry& e : entries_)
        bytes += textBytes(e.name);
    for (const Record& r : records_)
    {
        bytes += r.attributes.capacity() * sizeof(std::string);
        for (const std::string& a : r.attributes)
            bytes += textBytes(a);
    }
    return bytes;
}
