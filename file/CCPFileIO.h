// The file-access layer of the preset store.
//
// Every file the plug-ins read or write in the data folder, and every bank
// file chosen in a dialog, goes through a CCPFileIO object. Relative paths
// are resolved under the data folder ("/" between parts); an absolute path is
// taken as it stands. Every operation reports an integer code (0 = success,
// negative = failure, see the codes below) and never throws.
//
// Objects are short-lived: obtain one from GetFileIO, use it for one file,
// delete it. No locks: an object is used by one thread from creation to
// deletion; different objects may work on different files at once, nothing
// protects one file against two writers.
//
// Writing is all-or-nothing: a file opened for writing is written to a hidden
// sibling (".NAME.part", claimed while it is written, see TemporaryFiles.h),
// synced, and moved over the target only by a successful Close, which then
// syncs the folder (vyr::publishTemporary). Until then the old file stays
// as it was; an object deleted without Close, Discard, or a failed write or
// close, leaves it untouched. Files are opened for reading only when they are
// regular files. Every change of the disk passes the fault injection point
// of FileFaults.h.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

class PluginSpecific;

class CCPFileIO
{
public:
    /// Result codes.
    enum : int
    {
        kOk = 0,
        kErrOpen = -1,           ///< the file could not be opened
        kErrNoInput = -14,       ///< no input stream, or a null buffer or name array
        kErrStringLength = -16,  ///< ReadString: stored length outside 0..255
        kErrNotOpen = -20,       ///< Close with nothing open
        kErrFailed = -21,        ///< operation failed or refused (also dialog cancelled)
        kErrEnd = -27,           ///< end of data / no token / empty line
        kErrWrite = -29,         ///< the output stream failed (Write, Close)
    };

    /// Size of one name buffer of the folder listings (255 bytes + terminator),
    /// and the default size of a ScanString buffer.
    static constexpr int kNameSize = 256;
    using NameBuffer = char[kNameSize];

    // Names of the preset folder tree and of the files in the user folder.
    static const char* const FICHIER_STRING;     // "P": bank folder prefix
    static const char* const BANQUE_STRING;      // "B": sub-bank folder prefix
    static const char* const INSTRUMENT_STRING;  // "I": preset folder prefix
    static const char* const PRESET_NAME;        // "NomPreset": name file of a bank folder
    static const char* const BANQUE_NAME;        // "NomBanque": name file of a sub-bank folder
    static const char* const INSTRUMENT_NAME;    // "NomInstrument": name file of a preset folder
    static const char* const PARAMETERS_NAME;    // "Parametres": patch text of a preset folder
    static const char* const SINGLE_NAME;        // "Patch": prefix of single-patch files
    static const char* const DEFAULT_NAME;       // "Default": base of generated names
    static const char* const MIDICONTROL;        // "controlMidi"
    static const char* const PRESETMAPCACHE;     // "presetCache.dat"
    static const char* const PRESETMAPIMAGE;     // "mapBackground.png"

    /// A new file-access object bound to `record` (not owned; must outlive the
    /// object). The caller owns the result. Any thread.
    static CCPFileIO* GetFileIO(PluginSpecific* record);

    explicit CCPFileIO(PluginSpecific* record)
        : specific(record)
    {}
    virtual ~CCPFileIO() = default;
    CCPFileIO(const CCPFileIO&) = delete;
    CCPFileIO& operator=(const CCPFileIO&) = delete;

    // --- Dialogs (through the installed set, which answers at once; without
    // one they answer as cancelled; see FileDialogs.h) ---
    /// Asks for a bank file to import and opens it for reading.
    /// extension/filter null: the record's export extension / filter text.
    /// 0, -21 when cancelled, -1 when the chosen file cannot be opened.
    virtual int OpenWithFileDialog(void* parent, const char* extension, const char* filter, const char* further) = 0;
    /// Asks for a file to export to (confirming replacement) and opens it
    /// for writing. 0, -21 when cancelled or replacement declined, -1.
    virtual int NewWithFileDialog(const char* suggestedName, const char* extension, const char* further) = 0;

    // --- One file ---
    /// Mode containing 'w': open for writing (all-or-nothing, see above);
    /// otherwise for reading. 0 or -1.
    virtual int Open(const char* relativePath, const char* mode) = 0;
    virtual int OpenAbsolute(const char* path, const char* mode) = 0;
    /// Opens `size` bytes for reading as if they were a file's, without a
    /// copy: the caller keeps them until Close. 0, or -1 for a null pointer
    /// with a size or a negative size.
    virtual int OpenBytes(const void* data, int size) = 0;
    /// The name (the last part of the path) of the file the last Open or
    /// OpenAbsolute named, for a message about it; empty after OpenBytes.
    const std::string& OpenedName() const { return openedName; }
    /// Ends the open file. For a written file, moves it into place:
    /// 0, -29 when the data could not be written out, -21 when the file
    /// could not be put in place (the old file then stays). -20 with nothing open.
    virtual int Close() = 0;
    /// size * count bytes. 0, -21 without an output stream, -29 on failure;
    /// after one failure every later write and the Close fail too. Writing
    /// 0 bytes reports whether the stream has failed so far.
    virtual int Write(const void* data, int size, int count) = 0;
    /// size * count bytes. `count` when all arrived, -27 when fewer did,
    /// -14 without an input stream or with a null buffer, -21 for a
    /// negative or oversized request.
    virtual int Read(void* buffer, int size, int count) = 0;
    /// True when the input stream is exhausted, or when there is none.
    virtual bool IsEof() = 0;

    // --- Folders (paths relative to the data folder) ---
    // The removals act on the entry itself (EntryRemoval.h): the folder
    // that holds it is reached from the data folder without following a
    // symbolic link below the data folder's own folders ("save", ...,
    // which may be kept elsewhere through a link and are taken as they
    // stand; one further on refuses the removal, -21), a link is removed
    // as a link, and nothing is entered through one.
    /// Deletes a file, a link or an empty folder; 0 when gone afterwards,
    /// else -21.
    virtual int Delete(const char* relativePath) = 0;
    /// Deletes a temporary a sweep found, unless its writer (another
    /// process, say) still holds it (see TemporaryFiles.h): 0 when gone
    /// afterwards, else -21.
    virtual int DeleteTemporary(const char* relativePath) = 0;
    /// Creates parent/name with missing parents; 0 when it exists afterwards.
    virtual int Mkdir(const char* relativeParent, const char* name) = 0;
    /// Deletes a folder with everything inside (a link there: the link);
    /// 0 or -21.
    virtual int Rmdir(const char* relativePath) = 0;
    /// Deletes everything inside a folder and keeps the folder: 0 when it is
    /// empty afterwards; -21, nothing touched, when the path is no folder of
    /// its own (a link, a file) or cannot be reached without a link (the
    /// data folder's own folders taken as they stand).
    virtual int EmptyFolder(const char* relativePath) = 0;
    /// Moves folder/oldName to folder/newName; an existing target file or
    /// empty folder is replaced. 0 or -21.
    virtual int Rename(const char* relativeFolder, const char* oldName, const char* newName) = 0;
    /// No action; 0.
    virtual int Copy(const char* source, const char* destination) = 0;
    virtual int CopyDir(const char* source, const char* destination) = 0;

    // --- Scanners (object open for reading) ---
    /// Consumes the rest of the current line (LF, CR or CRLF ends it).
    /// 0; -14 without an input stream or with a null buffer. `buffer` is not
    /// written.
    virtual int Gets(int maxLength, char* buffer) = 0;
    /// Consume the rest of the current line and parse its leading integer
    /// (0 when none). -27 for an empty line (nothing stored), -21 when the
    /// number does not fit (nothing stored), -21 when not open or null.
    virtual int ScanInt(int* value) = 0;
    /// Next token as a decimal number (0 when it does not start with one).
    /// -27 (nothing stored) when the data ends before or right after it.
    virtual int ScanFloat(float* value) = 0;
    virtual int ScanLong(long* value) = 0;
    /// Next token (bytes 33..122) into `text`, cut to textSize - 1 bytes (the
    /// rest of a longer token is skipped). 0; -27 when no token was found
    /// and the data is exhausted; 0 with an empty text at a NUL byte.
    virtual int ScanString(char* text, int textSize = kNameSize) = 0;
    /// Input position: 0 or -21.
    virtual int GetPos(long* position) = 0;
    virtual int SetPos(long position) = 0;
    /// 0 after a successful open, 2 after Close, non-zero before any open.
    virtual int GetStatus() = 0;
    virtual void Flush() = 0;

    // --- Listings (entries directly inside a folder, hidden ones included) ---
    /// Counts; 0 for a missing folder.
    virtual int GetNbFiles(const char* relativeFolder) = 0;
    virtual int GetNbDir(const char* relativeFolder) = 0;
    /// Copies the bare names of the first min(n, total) entries (unsorted)
    /// into names[0..], each cut to 255 bytes; returns the total count, or
    /// -14 for a null array.
    virtual int GetFileList(const char* relativeFolder, int n, NameBuffer* names) = 0;
    virtual int GetDirList(const char* relativeFolder, int n, NameBuffer* names) = 0;
    virtual int GetAllList(const char* relativeFolder, int n, NameBuffer* names) = 0;
    /// The absolute data-folder path.
    virtual void GetSavePath(std::string& path) = 0;

    /// Ends a file open for writing without putting it in place: the old
    /// file stays as it was. 0; -20 when no file is open for writing.
    virtual int Discard() = 0;

    // --- Binary helpers (most significant byte first) ---
    int WriteShort(short value);
    int ReadShort(short& value);
    int WriteInt(int value);
    int ReadInt(int& value);
    /// Four-byte length, then the bytes without terminator.
    int WriteString(const std::string& text);
    /// -16 for a stored length outside 0..255.
    int ReadString(std::string& text);

    /// True when `relativePath` under the data folder can be opened for reading.
    bool FileExists(const char* relativePath);
    /// True when the folder `relativeParent` holds a folder named exactly `name`.
    bool FolderExists(const char* relativeParent, const char* name);

    /// The data folder of the bound record (an empty File without a record).
    juce::File GetDataFolder() const;
    PluginSpecific* GetPluginSpecific() const { return specific; }

protected:
    PluginSpecific* specific;
    std::string openedName;
};

/// The product's data folder.
class PluginDataDirectory
{
public:
    /// The data folder of `productName` (the maker's folder in the machine's
    /// common data folder, moved under the fixed root), created with any
    /// missing parent. The other arguments are ignored. Any thread.
    static juce::File getPath(juce::String productName, juce::String = {}, juce::String = {});
    /// The same path without creating anything.
    static juce::File locate(const juce::String& productName);
};
