// Listener of the shared preset tree.
//
// The tree calls these after a change, synchronously, on the thread that made
// the change (an edit on the GUI thread, a re-read from the editor's idle
// processing). They carry no arguments: a listener re-reads what it needs.
// A listener must not call back into the tree's edits from a notification.
#pragma once

class PresetTreeListener
{
public:
    virtual ~PresetTreeListener() = default;

    /// Banks were added or removed, a bank's name changed, or the banks were read again.
    virtual void BankListChanged() = 0;
    /// The sub-banks of some bank changed.
    virtual void SubBankListChanged() = 0;
    /// The presets of some sub-bank changed.
    virtual void PresetListChanged() = 0;
    /// The folders were read again and every name stayed in its place, but
    /// other folders may bear the names now (another process swapped them).
    virtual void FoldersReadAgain() {}
};
