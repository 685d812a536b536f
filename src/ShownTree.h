// The preset tree as the open editors of the process show it. The process
// reads its tree again about a second after another process changed the
// folders, whatever its editors do; an open editor, though, names elements
// by the indices of the tree it showed its user until it looks at the tree
// itself (its idle's re-read) or an edit of this process shows it the tree
// as it is. Until then the names of the tree as it was are kept here: what
// the editors read is answered from them, and the indices they hand to a
// selection or an edit name the element that bears those names now.
//
// Threads: under the plug-in's tree lock, like the tree.
#pragma once

#include <string>
#include <vector>

class PresetTree;

class ShownTree
{
public:
    /// Keeps the names of `tree` as it is now.
    void take(const PresetTree& tree);
    void clear() { banks_.clear(); }
    bool empty() const { return banks_.empty(); }

    // As PresetTree answers them: the real banks and the All bank last;
    // "Error" names and the same counts for what is missing.
    int bankCount() const { return static_cast<int>(banks_.size()); }
    int subBankCount(int bank) const;
    int presetCount(int bank, int subBank) const;
    const char* bankName(int bank) const;
    const char* subBankName(int bank, int subBank) const;
    const char* presetName(int bank, int subBank, int preset) const;
    bool writable(int bank) const;

    /// The element at these indices of the shown tree (the first `levels`
    /// of them), found in `tree` by its names: its indices there, or false
    /// when it is gone or no longer told apart.
    bool toTree(const PresetTree& tree, int levels, int& bank, int& subBank, int& preset) const;
    /// The element at these indices of `tree`, found in the shown tree by
    /// its names: its indices there, or false when it is not shown.
    bool fromTree(const PresetTree& tree, int levels, int& bank, int& subBank, int& preset) const;
    /// Why an edit of an element of the shown tree that is gone changes
    /// nothing (the text the tree gives such a refusal).
    std::string goneText(int levels, int bank, int subBank, int preset) const;

private:
    struct SubBank
    {
        std::string name;
        std::vector<std::string> presets;
    };
    struct Bank
    {
        std::string name;
        bool all = false;
        bool writable = false;
        std::vector<SubBank> subBanks;
    };
    const Bank* bankAt(int bank) const;
    const SubBank* subBankAt(int bank, int subBank) const;
    /// Whether the shown element at these indices bears these names.
    bool bears(int levels, bool all, const std::string (&names)[3], int bank, int subBank, int preset) const;

    std::vector<Bank> banks_;
};
