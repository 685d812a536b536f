// The preset tree as the open editors show it (see ShownTree.h).
#include "ShownTree.h"

#include "CBank.h"
#include "PresetTree.h"

#include <algorithm>

namespace {
const char* const kError = "Error";
const char* const kAll = "All";
// goneText picks its word with `levels - 1`, so `levels` 1, 2 and 3 give "bank", "sub-bank" and
// "preset".
const char* const kKinds[] = {"bank", "sub-bank", "preset"};
}  // namespace

// The shown copy is rebuilt from scratch on each call, so banks that have left the tree do not
// linger. Names, counts, the All flag and writability are copied, so later reads need neither the
// tree nor its lock.
void ShownTree::take(const PresetTree& tree)
{
    banks_.clear();
    const int count = tree.GetNbrFichiers();
    banks_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        Bank& bank = banks_[static_cast<size_t>(i)];
        const CBank* found = tree.GetBankAt(i);
        bank.name = found != nullptr ? found->GetName() : "";
        // The bank whose index equals GetNbBank() is flagged as the All bank; bankName then
        // answers kAll for it instead of its stored name.
        bank.all = i == tree.GetNbBank();
        bank.writable = tree.IsBankWritable(i);
        // A negative count from the tree becomes zero here; otherwise it would turn into a huge
        // size_t in resize.
        bank.subBanks.resize(static_cast<size_t>(std::max(0, tree.GetNbrBanque(i))));
        for (int j = 0; j < static_cast<int>(bank.subBanks.size()); ++j)
        {
            SubBank& sub = bank.subBanks[static_cast<size_t>(j)];
            sub.name = tree.GetSubBankName(i, j);
            const int presets = std::max(0, tree.GetNbrInstrument(i, j));
            for (int k = 0; k < presets; ++k)
                sub.presets.emplace_back(tree.GetPresetName(i, j, k));
        }
    }
}

const ShownTree::Bank* ShownTree::bankAt(int bank) const
{
    return bank >= 0 && bank < bankCount() ? &banks_[static_cast<size_t>(bank)] : nullptr;
}

const ShownTree::SubBank* ShownTree::subBankAt(int bank, int subBank) const
{
    const Bank* b = bankAt(bank);
    return b != nullptr && subBank >= 0 && subBank < static_cast<int>(b->subBanks.size())
        ? &b->subBanks[static_cast<size_t>(subBank)]
        : nullptr;
}

int ShownTree::subBankCount(int bank) const
{
    const Bank* b = bankAt(bank);
    return b != nullptr ? static_cast<int>(b->subBanks.size()) : 0;
}

int ShownTree::presetCount(int bank, int subBank) const
{
    const Bank* b = bankAt(bank);
    if (b == nullptr)
        return -1;
    const SubBank* s = subBankAt(bank, subBank);
    // A missing sub-bank counts 0 presets in the All bank but -1 in a real bank. An out-of-range
    // bank also gives -1.
    if (s == nullptr)
        return b->all ? 0 : -1;
    return static_cast<int>(s->presets.size());
}

const char* ShownTree::bankName(int bank) const
{
    const Bank* b = bankAt(bank);
    // An out-of-range bank reads "Error". The All bank always reads "All", whatever name the tree
    // gave it.
    return b == nullptr ? kError : b->all ? kAll : b->name.c_str();
}

const char* ShownTree::subBankName(int bank, int subBank) const
{
    const SubBank* s = subBankAt(bank, subBank);
    return s != nullptr ? s->name.c_str() : kError;
}

const char* ShownTree::presetName(int bank, int subBank, int preset) const
{
    const SubBank* s = subBankAt(bank, subBank);
    return s != nullptr && preset >= 0 && preset < static_cast<int>(s->presets.size())
        ? s->presets[static_cast<size_t>(preset)].c_str()
        : kError;
}

bool ShownTree::writable(int bank) const
{
    const Bank* b = bankAt(bank);
    return b != nullptr && b->writable;
}

// Turns a shown position into the tree's current one. It sends the shown names for the first
// `levels` levels to Locate, which rewrites bank, subBank and preset. It returns false at once
// when the shown position does not exist.
bool ShownTree::toTree(const PresetTree& tree, int levels, int& bank, int& subBank, int& preset) const
{
    const Bank* b = bankAt(bank);
    const SubBank* s = levels > 1 ? subBankAt(bank, subBank) : nullptr;
    // When `levels > 2`, s is already known to be non-null, because `levels > 1` was checked
    // first. That makes the size read safe.
    if (b == nullptr || (levels > 1 && s == nullptr)
        || (levels > 2 && (preset < 0 || preset >= static_cast<int>(s->presets.size()))))
        return false;
    PresetTree::ElementPath path;
    path.levels = levels;
    path.all = b->all;
    path.exists = true;
    path.name[0] = b->name;
    if (s != nullptr)
        path.name[1] = s->name;
    if (levels > 2)
        path.name[2] = s->presets[static_cast<size_t>(preset)];
    return tree.Locate(path, bank, subBank, preset);
}

// Compares only the first `levels` names, plus the All flag, so a real bank never matches the All
// bank under the same name.
bool ShownTree::bears(int levels, bool all, const std::string (&names)[3], int bank, int subBank, int preset) const
{
    const Bank* b = bankAt(bank);
    if (b == nullptr || b->all != all || b->name != names[0])
        return false;
    const SubBank* s = levels > 1 ? subBankAt(bank, subBank) : nullptr;
    if (levels > 1 && (s == nullptr || s->name != names[1]))
        return false;
    return levels < 3
        || (preset >= 0 && preset < static_cast<int>(s->presets.size())
            && s->presets[static_cast<size_t>(preset)] == names[2]);
}

// The reverse of toTree. It takes the names at the tree's position and keeps the position if the
// shown tree has the same names there; otherwise it looks for them elsewhere.
bool ShownTree::fromTree(const PresetTree& tree, int levels, int& bank, int& subBank, int& preset) const
{
    const CBank* b = tree.GetBankAt(bank);
    if (b == nullptr)
        return false;
    const bool all = bank == tree.GetNbBank();
    const std::string names[3] = {b->GetName(), levels > 1 ? tree.GetSubBankName(bank, subBank) : "",
                                  levels > 2 ? tree.GetPresetName(bank, subBank, preset) : ""};
    if (bears(levels, all, names, bank, subBank, preset))
        return true;
    // Else the only shown element that bears the names.
    int found = 0, at[3] = {};
    // The search stops at the second match, so names that are not unique give false. For example,
    // two shown sub-banks named "Pads" at levels 2 give found = 2.
    for (int i = 0; i < bankCount() && found < 2; ++i)
    {
        // Below the asked-for level the inner loops run once with index 0, so only the higher
        // levels' names decide a match.
        const int subs = levels > 1 ? subBankCount(i) : 1;
        for (int j = 0; j < subs && found < 2; ++j)
        {
            const int presets = levels > 2 ? presetCount(i, j) : 1;
            for (int k = 0; k < presets && found < 2; ++k)
                if (bears(levels, all, names, i, j, k) && ++found == 1)
                {
                    at[0] = i;
                    at[1] = j;
                    at[2] = k;
                }
        }
    }
    if (found != 1)
        return false;
    bank = at[0];
    // Only the levels asked for are rewritten; deeper indices keep the caller's values.
    subBank = levels > 1 ? at[1] : subBank;
    preset = levels > 2 ? at[2] : preset;
    return true;
}

// The names come from the shown tree, so a part that is out of range reads "Error". For example,
// levels 2 with "Keys" and "Soft" gives: The sub-bank "Keys/Soft" was changed in another program;
// nothing was changed.
std::string ShownTree::goneText(int levels, int bank, int subBank, int preset) const
{
    std::string path = bankName(bank);
    if (levels > 1)
        path += std::string("/") + subBankName(bank, subBank);
    if (levels > 2)
        path += std::string("/") + presetName(bank, subBank, preset);
    return std::string("The ") + kKinds[levels - 1] + " \"" + path
        + "\" was changed in another program; nothing was changed.";
}
