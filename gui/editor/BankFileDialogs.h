// Import and export of bank files from the editor, through the editor's
// dialogs: the file is chosen (and a replace confirmed) without waiting, then
// the plug-in reads or writes it through the file-access layer.
//
// Threads: the host's GUI thread; the answers arrive at the dialogs'
// deliverAnswers.
#pragma once

#include "ADialogs.h"

#include <functional>
#include <string>

class VstInstInterface;

namespace vyr_editor {
enum class ExportKind
{
    Bank,
    SubBank,
    Preset,
};

/// Asks for a bank file and imports it as a new bank; imported runs after a
/// file was read. A cancelled dialog does nothing. A file the plug-in could
/// not read leaves its message in the plug-in, which the editor shows.
void importBankFile(ADialogs& dialogs, VstInstInterface& plugin, std::function<void()> imported);

/// Asks where to write the current bank, sub-bank or preset (offering its
/// name), asks before replacing an existing file, then writes it; when the
/// file could not be written (nothing to export, a full disk, a folder not
/// writable, a name a bank file cannot carry), says so about that file, with
/// the plug-in's message when it has one, as a message of the plug-in, and a
/// file it was to replace stays as it was.
void exportBankFile(ADialogs& dialogs, VstInstInterface& plugin, ExportKind kind);

/// Shows every message the plug-in has for this editor in one box, unless a
/// dialog is open; the plug-in keeps them until the box is answered (the
/// editor tells it of a box its close took down). False when none shows.
bool showPluginMessages(ADialogs& dialogs, VstInstInterface& plugin);
}  // namespace vyr_editor
