// One sub-bank of the preset tree: an ordered list of presets and the
// folder B<index> of its bank that holds them.
//
// A real sub-bank owns its presets. A sub-bank of the virtual All bank only
// lists presets owned elsewhere (AddPresetAll) and never deletes them.
//
// Thread-safety: no locks; used under the preset tree's contract (edits and
// reads do not overlap).
#pragma once

#include "FileIdentity.h"
#include "TreeDisk.h"

#include <string>
#include <vector>

class CPreset;
class PluginSpecific;

class CSubBank
{
public:
    explicit CSubBank(PluginSpecific* specific);
    ~CSubBank();
    CSubBank(const CSubBank&) = delete;
    CSubBank& operator=(const CSubBank&) = delete;

    void SetName(const char* text);
    const char* GetName() const { return name.c_str(); }
    int GetNbPresets() const { return static_cast<int>(presets.size()); }
    /// The preset, or null out of range.
    CPreset* GetPresetAt(int k) const;
    /// Index of the first preset named exactly `text`, else -1.
    int SearchPresetName(const char* text) const;

    /// Appends an owned preset as the next position; with createFiles also
    /// makes its folder, name file and empty patch text (best effort).
    void AddPreset(CPreset* preset, std::string bankPath, int j, bool createFiles);
    /// Folder I<k> in B<j>, made whole (treedisk::CreateElement): its name
    /// file holding the name alone and an empty "Parametres"; 0 or the code
    /// of the failing step, and then nothing was made.
    int CreatePresetFile(const char* text, std::string bankPath, int j, int k);
    /// The files of a new preset, inside `folder` of a new element ("" for
    /// the preset's own folder).
    static std::vector<treedisk::ElementFile> PresetFiles(const char* text, const std::string& folder = {});
    /// Appends a reference to a preset owned by a real sub-bank (All bank only).
    void AddPresetAll(CPreset* preset, std::string bankPath, int j);
    /// Deletes preset k's folder, then removes and deletes the preset; -1
    /// out of range; the deletion's code when the folder stays (the preset
    /// then stays in the list).
    int RemovePresetAt(std::string bankPath, int j, int k);
    /// Deletes the folder of preset k (treedisk::RemoveElement); 0 or -21.
    int DeletePresetFile(std::string bankPath, int j, int k);

    /// Stable sort by name, then renumbering of the preset folders. False
    /// when the folders could not be renumbered: the list is then back in
    /// the order of the folders.
    bool Sort(std::string bankPath, int j);
    bool SortFiles(std::string bankPath, int j);

    /// Presets on disk: the first k whose name file cannot be opened (capped).
    /// Once `stop` is set, the count ends before its next file.
    static int GetNbPrstFile(PluginSpecific* specific, const std::string& bankPath, int j,
                             const std::atomic<bool>* stop = nullptr);
    /// Ascending byte order of preset names.
    static bool ComparePresets(const CPreset* a, const CPreset* b);

    std::vector<CPreset*> presets;
    int index = -1;
    PluginSpecific* specific;
    std::string name = "SubBank?";
    /// The folder's identity once read (PresetTree::SubBankIdentity).
    vyr::FolderIdentity folder;

private:
    bool ownsPresets = true;
};
