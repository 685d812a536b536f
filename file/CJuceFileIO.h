// The file-access layer on JUCE files and streams. See CCPFileIO.h.
#pragma once

#include "CCPFileIO.h"
#include "EntryRemoval.h"
#include "FileFaults.h"
#include "TemporaryFiles.h"

#include <functional>
#include <memory>

class CJuceFileIO final : public CCPFileIO
{
public:
    explicit CJuceFileIO(PluginSpecific* record);
    /// Releases any open stream; a file open for writing and not closed is
    /// discarded (the old file stays).
    ~CJuceFileIO() override;

    int OpenWithFileDialog(void* parent, const char* extension, const char* filter, const char* further) override;
    int NewWithFileDialog(const char* suggestedName, const char* extension, const char* further) override;
    int Open(const char* relativePath, const char* mode) override;
    int OpenAbsolute(const char* path, const char* mode) override;
    int OpenBytes(const void* data, int size) override;
    int Close() override;
    int Write(const void* data, int size, int count) override;
    int Read(void* buffer, int size, int count) override;
    bool IsEof() override;
    int Delete(const char* relativePath) override;
    int DeleteTemporary(const char* relativePath) override;
    int Mkdir(const char* relativeParent, const char* name) override;
    int Rmdir(const char* relativePath) override;
    int EmptyFolder(const char* relativePath) override;
    int Rename(const char* relativeFolder, const char* oldName, const char* newName) override;
    int Copy(const char* source, const char* destination) override;
    int CopyDir(const char* source, const char* destination) override;
    int Gets(int maxLength, char* buffer) override;
    int ScanInt(int* value) override;
    int ScanFloat(float* value) override;
    int ScanLong(long* value) override;
    int ScanString(char* text, int textSize = kNameSize) override;
    int GetPos(long* position) override;
    int SetPos(long position) override;
    int GetStatus() override;
    void Flush() override;
    int GetNbFiles(const char* relativeFolder) override;
    int GetNbDir(const char* relativeFolder) override;
    int GetFileList(const char* relativeFolder, int n, NameBuffer* names) override;
    int GetDirList(const char* relativeFolder, int n, NameBuffer* names) override;
    int GetAllList(const char* relativeFolder, int n, NameBuffer* names) override;
    void GetSavePath(std::string& path) override;
    int Discard() override;

    /// The text of the line last consumed by Gets (at most kMaxLine bytes kept).
    const juce::String& GetLastLine() const { return lastLine; }

    /// Longest token kept by ScanFloat, longest line text kept by the line
    /// scanners; longer ones are consumed and cut.
    static constexpr int kMaxNumberToken = 263;
    static constexpr int kMaxLine = 4096;

private:
    /// The path under the data folder; an empty File for a null path or
    /// without a data folder.
    juce::File resolve(const char* relativePath) const;
    void releaseStreams();
    /// Reads from `stream` from now on, through the block.
    void takeInput(std::unique_ptr<juce::InputStream> stream);
    bool canScan(const void* out) const { return status == 0 && input != nullptr && out != nullptr; }
    /// The byte at the read position (0 at the end of the data), and a step
    /// over it: from the block, without a call into the stream per byte.
    int peekByte() { return blockPos < blockEnd || fillBlock() ? static_cast<unsigned char>(block[blockPos]) : 0; }
    int nextByte()
    {
        const int c = peekByte();
        if (blockPos < blockEnd)
            ++blockPos;
        return c;
    }
    /// Reads the next block of the file at the read position; false at its end.
    bool fillBlock();
    bool exhausted() const { return blockStart + blockPos >= inputSize; }
    int skipSeparators();
    int readLine(std::string& text);
    int list(const char* relativeFolder, int what, int n, NameBuffer* names);
    int count(const char* relativeFolder, int what);
    /// The removals' steps around `remove` (given the open folder that
    /// holds the entry and its name; true when nothing is left): the path
    /// resolved, the folder that holds it reached without following a link
    /// (openParent), nothing to do when nothing is there, the fault point
    /// `op`.
    int removeResolved(const char* relativePath, vyr::FileOp op,
                       const std::function<bool(int folder, const char* name)>& remove);
    /// The folder that holds `file`, open for the *at calls: below the data
    /// folder reached part by part without following a symbolic link below
    /// its own folders (-1, refused, when one lies on the way); elsewhere
    /// as it stands.
    int openParent(const juce::File& file, vyr::FolderWalk& how) const;

    vyr::TemporaryClaim writeClaim;  // the hidden sibling being written
    std::unique_ptr<vyr::TemporaryStream> output;
    juce::File writeTarget;  // where a successful Close puts the written file
    // The file (or bytes) open for reading, and the block of it read last:
    // the read position is blockStart + blockPos.
    std::unique_ptr<juce::InputStream> input;
    juce::int64 inputSize = 0;
    juce::HeapBlock<char> block;
    int blockSize = 0, blockPos = 0, blockEnd = 0;
    juce::int64 blockStart = 0;
    bool writeFailed = false;  // a write failed or was cut: Close must not put the file in place
    int status = 1;
    juce::String lastLine;
};
