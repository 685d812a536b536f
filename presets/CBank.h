// One bank of the preset tree in its model and folder role: an ordered list
// of sub-banks, the folder save/P<index> that holds them, and whether the
// bank is a factory bank (read-only) or a user bank.
//
// Thread-safety: no locks; used under the preset tree's contract (edits and
// reads do not overlap).
#pragma once

#include <string>
#include <vector>

class CSubBank;
class PluginSpecific;

class CBank
{
public:
    explicit CBank(PluginSpecific* specific);
    ~CBank();
    CBank(const CBank&) = delete;
    CBank& operator=(const CBank&) = delete;

    void SetName(const char* text);
    const char* GetName() const { return name.c_str(); }
    int GetNbSubBank() const { return static_cast<int>(subBanks.size()); }
    /// The sub-bank, or null out of range.
    CSubBank* GetSubBankAt(int j) const;
    /// Index of the first sub-bank named exactly `text`, else -1.
    int SearchSubBankName(const char* text) const;

    /// Appends a sub-bank as the next index; with createFiles also makes its
    /// folder and name file (best effort).
    void AddSubBank(CSubBank* subBank, std::string bankPath, bool createFiles);
    /// Folder B<j> in the bank folder (a folder already there is moved aside,
    /// see treedisk::MakeElementFolder) and its name file holding the name
    /// alone; 0 or the code of the failing step.
    int CreateSubBankFile(const char* text, std::string bankPath, int j);
    /// Deletes the folder of sub-bank j, then removes and deletes it.
    void RemoveSubBankAt(std::string bankPath, int j);
    /// Deletes the folders of sub-bank j; -1 when there is none, the first
    /// failing code, or the result of the folder removal.
    int DeleteSubBankFile(std::string bankPath, int j);
    /// Empties the list without deleting the sub-banks.
    void RemoveAllSubBank();

    /// Stable sort by name, then renumbering of the sub-bank folders.
    void Sort(std::string bankPath);
    void SortFiles(std::string bankPath);

    /// Banks on disk: the first i whose name file cannot be opened (capped).
    static int GetNbBank(PluginSpecific* specific);
    /// Sub-banks on disk: the first j whose name file cannot be opened (capped).
    static int GetNbSubBankFile(PluginSpecific* specific, const std::string& bankPath);
    /// Factory banks first, then ascending byte order of names.
    static bool CompareBanks(const CBank* a, const CBank* b);
    static bool CompareSubBanks(const CSubBank* a, const CSubBank* b);

    std::vector<CSubBank*> subBanks;
    char stamp[4] = {'0', '0', '0', '0'};
    int index = -1;
    bool writable = true;
    PluginSpecific* specific;
    std::string name = "Bank?";
};
