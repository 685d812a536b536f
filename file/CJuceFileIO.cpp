/*
 * Implements the file-access layer on JUCE streams and POSIX calls. A write goes to a claimed
 * temporary sibling held in output and writeClaim, and only Close publishes it over writeTarget;
 * releaseStreams drops any open state and deletes an unpublished sibling. Reading uses one input
 * stream and a block buffer: blockStart is the block's file offset, blockPos and blockEnd the
 * cursor and fill, and Read first drains the block then reads directly while keeping blockStart in
 * step, so the scanners and GetPos, SetPos agree with Read. Removals open the entry's parent
 * through openFolderBelow and act on the name relative to that descriptor.
 */
#include "CJuceFileIO.h"

#include "FileDialogs.h"
#include "FileFaults.h"
#include "NumberText.h"
#include "UntrustedText.h"
#include "PluginSpecific.h"
#include "TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
/// The largest block of a file read at once for the scanners.
constexpr int kInputBlockSize = 64 * 1024;
/// The parts of a path below the data folder that removals take as they
/// stand: the data folder's own folders ("save", the notices, ...), which
/// a user may keep on another disk through a link. Below them a link is
/// never followed.
constexpr std::size_t kTopFolderParts = 1;

// Names and values on disk are runs of bytes 33..122; every other byte
// separates them.
bool isTokenByte(int c)
{
    // 33..122 runs from '!' through 'z', so space, control bytes, NUL, '{', '|', '}', '~' and
    // every byte from 127 up separate tokens.
    return c >= 33 && c <= 122;
}

// A path given as text: absolute as it stands, otherwise under the working
// folder (juce::File only takes absolute paths).
juce::File absoluteFile(const char* path)
{
    const juce::String text = juce::String::fromUTF8(path);
    if (juce::File::isAbsolutePath(text))
        return juce::File(text);
    // A relative path therefore depends on the process's working folder at the moment of the call.
    return juce::File::getCurrentWorkingDirectory().getChildFile(text);
}

bool modeWrites(const char* mode)
{
    // Any 'w' in the mode counts, so "wb" and "w+" write; a null mode means reading.
    return mode != nullptr && std::strchr(mode, 'w') != nullptr;
}

bool faultAt(vyr::FileOp op, const juce::File& file)
{
    // True when the injection point asks this operation on this file to fail; every caller then
    // reports failure without touching the disk.
    return vyr::FileFaultAt(op, file.getFullPathName().toRawUTF8());
}

}  // namespace

CJuceFileIO::CJuceFileIO(PluginSpecific* record)
    : CCPFileIO(record)
{}

CJuceFileIO::~CJuceFileIO()
{
    releaseStreams();
}

void CJuceFileIO::releaseStreams()
{
    input.reset();
    // Counters go back to zero so the next input starts at offset 0 with an empty block.
    blockStart = inputSize = 0;
    blockPos = blockEnd = 0;
    if (output != nullptr)
    {
        // Not closed: the write is abandoned and the old file stays.
        output.reset();
        // The stream goes before its file, so the sibling is deleted only once nothing writes to
        // it.
        writeClaim.file().deleteFile();
    }
    writeTarget = juce::File();
    writeClaim.release();
}

juce::File CJuceFileIO::resolve(const char* relativePath) const
{
    const juce::File folder = GetDataFolder();
    // The empty File is the failure value: every caller compares the result with juce::File(), so
    // no record or a null path fails there.
    if (relativePath == nullptr || folder == juce::File())
        return {};
    // getChildFile splits at '/', so "save/P1/NomPreset" resolves three levels below the data
    // folder.
    return folder.getChildFile(juce::String::fromUTF8(relativePath));
}

// --- Dialogs ---------------------------------------------------------------

int CJuceFileIO::OpenWithFileDialog(void*, const char* extension, const char*, const char*)
{
    // An explicit extension wins; otherwise the record's export extension, and with no record an
    // empty one.
    const juce::String ext = juce::String::fromUTF8(
        extension != nullptr ? extension : (specific != nullptr ? specific->exportExtension.c_str() : ""));
    juce::File chosen;
    if (!GetFileDialogs().chooseFileToOpen(kImportDialogTitle,
                                           juce::File::getSpecialLocation(juce::File::userHomeDirectory),
                                           ImportPatternList(ext), chosen))
        return kErrFailed;
    return OpenAbsolute(chosen.getFullPathName().toRawUTF8(), "r");
}

int CJuceFileIO::NewWithFileDialog(const char*, const char* extension, const char*)
{
    const juce::String ext = juce::String::fromUTF8(
        extension != nullptr ? extension : (specific != nullptr ? specific->exportExtension.c_str() : ""));
    juce::File chosen;
    // ".ext" becomes the wildcard "*.ext"; an extension without a leading dot is passed as it
    // stands.
    const juce::String patterns = ext.startsWithChar('.') ? "*" + ext : ext;
    if (!GetFileDialogs().chooseFileToSave(
            kExportDialogTitle, juce::File::getSpecialLocation(juce::File::userHomeDirectory), patterns, chosen))
        return kErrFailed;
    if (ext.isNotEmpty())
        chosen = chosen.withFileExtension(ext);
    if (chosen.exists()
        && !GetFileDialogs().askQuestion(ReplaceQuestionTitle(chosen.getFileName()), kReplaceQuestionText,
                                         kReplaceButton, kCancelButton))
        return kErrFailed;
    // "wb" contains 'w', so the export goes through the all-or-nothing write path.
    return OpenAbsolute(chosen.getFullPathName().toRawUTF8(), "wb");
}

// --- One file --------------------------------------------------------------

int CJuceFileIO::Open(const char* relativePath, const char* mode)
{
    const juce::File file = resolve(relativePath);
    if (file == juce::File())
        return kErrOpen;
    return OpenAbsolute(file.getFullPathName().toRawUTF8(), mode);
}

int CJuceFileIO::OpenAbsolute(const char* path, const char* mode)
{
    // Anything still open is dropped first, so an unfinished write is abandoned rather than
    // published; status stays 1 unless this open succeeds.
    releaseStreams();
    status = 1;
    openedName.clear();
    if (path == nullptr || *path == '\0')
        return kErrOpen;
    const juce::File file = absoluteFile(path);
    // The name is recorded before any check, so a failure message can still name the file.
    openedName = file.getFileName().toStdString();
    if (file.isDirectory())
        return kErrOpen;

    if (modeWrites(mode))
    {
        // Write beside the file and move it into place at Close, so that the
        // old file survives a failed open, write or close.
        if (!file.getParentDirectory().isDirectory() || faultAt(vyr::FileOp::openWrite, file))
            return kErrOpen;
        // Made and claimed before anything is written to it (TemporaryFiles.h).
        vyr::TemporaryClaim claim(file);
        if (!claim.isHeld())
            return kErrOpen;
        auto stream = std::make_unique<vyr::TemporaryStream>(claim);
        // The claim has already made the sibling on disk, so a stream that failed must be
        // destroyed and the sibling deleted before returning.
        if (stream->failed())
        {
            stream.reset();
            claim.file().deleteFile();
            return kErrOpen;
        }
        output = std::move(stream);
        // Each new file starts with no recorded failure; a failure from an earlier file does not
        // carry over.
        writeFailed = false;
        writeTarget = file;
        // The claim moves into the member so that Close, Discard, releaseStreams and the
        // destructor can release it.
        writeClaim = std::move(claim);
        status = 0;
        return kOk;
    }

    if (!vyr::isRegularFile(file))
        return kErrOpen;
    std::unique_ptr<juce::FileInputStream> stream = file.createInputStream();
    if (stream == nullptr)
        return kErrOpen;
    takeInput(std::move(stream));
    return kOk;
}

int CJuceFileIO::OpenBytes(const void* data, int size)
{
    releaseStreams();
    status = 1;
    openedName.clear();
    if (size < 0 || (data == nullptr && size > 0))
        return kErrOpen;
    // The false flag makes the stream refer to the caller's bytes without copying them, which is
    // why they must outlive Close.
    takeInput(std::make_unique<juce::MemoryInputStream>(data, static_cast<size_t>(size), false));
    return kOk;
}

void CJuceFileIO::takeInput(std::unique_ptr<juce::InputStream> stream)
{
    inputSize = std::max<juce::int64>(0, stream->getTotalLength());
    // The block is the input length clamped to 1..64 KiB: a 300-byte file gets a 300-byte block,
    // an empty one 1 byte, a 1 MB file 64 KiB.
    const int size = static_cast<int>(std::min<juce::int64>(kInputBlockSize, std::max<juce::int64>(1, inputSize)));
    // The block only grows, so a smaller later input reuses the larger buffer.
    if (size > blockSize)
    {
        block.realloc(static_cast<size_t>(size));
        blockSize = size;
    }
    input = std::move(stream);
    status = 0;
}

int CJuceFileIO::Close()
{
    if (output != nullptr)
    {
        // Every byte written, synced and closed, or the old file stays.
        const bool written = output->finish() && !writeFailed;
        output.reset();
        int result = kOk;
        if (!written)
            result = kErrWrite;
        else if (!vyr::publishTemporary(writeClaim.file(), writeTarget))
            result = kErrFailed;
        if (result != kOk)
            writeClaim.file().deleteFile();
        writeTarget = juce::File();
        writeClaim.release();
        status = 2;
        return result;
    }
    if (input != nullptr)
    {
        // Closing a read drops the stream and its block position.
        releaseStreams();
        status = 2;
        return kOk;
    }
    return kErrNotOpen;
}

int CJuceFileIO::Write(const void* data, int size, int count)
{
    if (output == nullptr || size < 0 || count < 0)
        return kErrFailed;
    // The product is taken in 64 bits, so 65536 * 65536 does not overflow before the INT_MAX
    // check.
    const long long n = static_cast<long long>(size) * count;
    if (n == 0)
        return output->failed() || writeFailed ? kErrWrite : kOk;
    if (data == nullptr || n > INT_MAX)
        return kErrFailed;
    // A failure is sticky: once set, every later write fails and Close refuses to publish.
    if (writeFailed || faultAt(vyr::FileOp::write, writeTarget))
    {
        writeFailed = true;  // the file is never put in place
        return kErrWrite;
    }
    // A write the disk cut short fails the file for good, even when the
    // caller goes on.
    if (!output->write(data, static_cast<size_t>(n)))
        writeFailed = true;
    return writeFailed ? kErrWrite : kOk;
}

int CJuceFileIO::Discard()
{
    if (output == nullptr)
        return kErrNotOpen;
    releaseStreams();  // drops the temporary sibling; the old file stays
    status = 2;
    return kOk;
}

int CJuceFileIO::Read(void* buffer, int size, int count)
{
    if (input == nullptr || buffer == nullptr)
        return kErrNoInput;
    if (size < 0 || count < 0)
        return kErrFailed;
    const long long n = static_cast<long long>(size) * count;
    if (n > INT_MAX)
        return kErrFailed;
    // A zero-byte request succeeds with `count`: 0 when count is 0, 5 when size is 0 and count 5.
    if (n == 0)
        return count;
    // What the block holds, then the rest from the file.
    auto* out = static_cast<char*>(buffer);
    // Example: a 100-byte block at offset 0 with blockPos 40 and a 100-byte request takes 60 bytes
    // here.
    const int held = std::min(blockEnd - blockPos, static_cast<int>(n));
    std::memcpy(out, block.get() + blockPos, static_cast<size_t>(held));
    blockPos += held;
    long long got = held;
    if (got < n)
    {
        // The block is used up, so blockStart moves past it to the file offset of the next unread
        // byte; the stream is repositioned there when a SetPos left it elsewhere. In the example,
        // blockStart becomes 100 and the remaining 40 bytes are read from offset 100.
        blockStart += blockEnd;
        blockPos = blockEnd = 0;
        if (input->getPosition() != blockStart && !input->setPosition(blockStart))
            return kErrEnd;
        const int more = input->read(out + got, static_cast<int>(n - got));
        if (more > 0)
        {
            // Bytes read directly advance blockStart with the empty block, so blockStart +
            // blockPos stays the read position (140 in the example).
            blockStart += more;
            got += more;
        }
    }
    // A short read gives -27, although the bytes that did arrive are already in the buffer and
    // consumed.
    return got == n ? count : kErrEnd;
}

bool CJuceFileIO::fillBlock()
{
    if (input == nullptr)
        return false;
    // The same step as in Read: the next block starts where the previous one ended, seeking first
    // when SetPos moved the position.
    blockStart += blockEnd;
    blockPos = blockEnd = 0;
    if (input->getPosition() != blockStart && !input->setPosition(blockStart))
        return false;
    // A negative result from the stream counts as an empty block, so false means no more data.
    blockEnd = std::max(0, input->read(block.get(), blockSize));
    return blockEnd > 0;
}

bool CJuceFileIO::IsEof()
{
    return input == nullptr || exhausted();
}

int CJuceFileIO::GetPos(long* position)
{
    if (input == nullptr || position == nullptr)
        return kErrFailed;
    *position = static_cast<long>(blockStart + blockPos);
    return kOk;
}

int CJuceFileIO::SetPos(long position)
{
    if (input == nullptr || position < 0)
        return kErrFailed;
    // Within the block the position moves in it; elsewhere the next read
    // starts there.
    if (position >= blockStart && position <= blockStart + blockEnd)
    {
        blockPos = static_cast<int>(position - blockStart);
        return kOk;
    }
    // No seek happens here; the next read or fill compares the stream's position with blockStart
    // and seeks then, so a position past the end shows up as the end of data.
    blockStart = position;
    blockPos = blockEnd = 0;
    return kOk;
}

int CJuceFileIO::GetStatus()
{
    return status;
}

void CJuceFileIO::Flush()
{
    // Only an output has anything to flush; with an input or nothing open this does nothing.
    if (output != nullptr)
        output->flush();
}

// --- Scanners --------------------------------------------------------------

// Consumes separators. Returns the next token byte (not consumed), or 0 at
// the end of the data or at a NUL byte (which is consumed, so that a caller
// looping over tokens always moves on).
int CJuceFileIO::skipSeparators()
{
    // The loop ends only at a token byte or a 0 from peekByte, so a tail made only of separators
    // is consumed entirely.
    for (;;)
    {
        const int c = peekByte();
        if (isTokenByte(c))
            return c;
        if (c == 0)
        {
            nextByte();
            return 0;
        }
        nextByte();
    }
}

// Consumes the rest of the current line and its line break (LF, CR or CRLF);
// a NUL byte or the end of the data also ends it. Keeps at most kMaxLine bytes.
int CJuceFileIO::readLine(std::string& text)
{
    text.clear();
    for (;;)
    {
        // Checked before every byte, so a last line without a break ends cleanly at the end of the
        // data.
        if (exhausted())
            return kOk;
        const int c = nextByte();
        if (c == '\n' || c == 0)
            return kOk;
        if (c == '\r')
        {
            // CRLF counts as one break, and a lone CR also ends the line without consuming the
            // next one.
            if (peekByte() == '\n')
                nextByte();
            return kOk;
        }
        // Bytes past kMaxLine are still consumed but not kept, so the next line starts in the
        // right place.
        if (text.size() < static_cast<std::size_t>(kMaxLine))
            text.push_back(static_cast<char>(c));
    }
}

int CJuceFileIO::Gets(int, char* buffer)
{
    if (input == nullptr || buffer == nullptr)
        return kErrNoInput;
    std::string text;
    readLine(text);
    // Only lastLine keeps the line; readLine always returns kOk, so nothing can fail once an input
    // exists.
    lastLine = vyr::stringFromUntrustedUtf8(text.data(), text.size());
    return kOk;
}

int CJuceFileIO::ScanString(char* text, int textSize)
{
    if (!canScan(text) || textSize <= 0)
        return kErrFailed;
    // The text is emptied first, so every return leaves a terminated string.
    text[0] = '\0';
    int c = skipSeparators();
    // A 0 means either the end of data (-27) or a NUL byte that skipSeparators consumed (0 with an
    // empty text); exhausted() tells the two apart.
    if (c == 0)
        return exhausted() ? kErrEnd : kOk;
    int n = 0;
    while (isTokenByte(c))
    {
        nextByte();
        // With textSize 4 the token "abcdef" stores "abc"; the rest is still consumed, so the next
        // scan starts after the whole token.
        if (n < textSize - 1)
            text[n++] = static_cast<char>(c);
        c = peekByte();
    }
    text[n] = '\0';
    return kOk;
}

int CJuceFileIO::ScanFloat(float* value)
{
    if (!canScan(value))
        return kErrFailed;
    int c = skipSeparators();
    if (c == 0)
        return kErrEnd;
    // At most kMaxNumberToken bytes are kept; longer tokens are consumed and cut.
    char token[kMaxNumberToken + 1];
    int n = 0;
    while (isTokenByte(c))
    {
        nextByte();
        if (n < kMaxNumberToken)
            token[n++] = static_cast<char>(c);
        c = peekByte();
    }
    token[n] = '\0';
    if (c == 0)
        return kErrEnd;  // the data ended right after the token
    double parsed = 0.0;
    // Only the leading number is taken; parsed stays 0.0 when the token does not start with one.
    vyr::parseLeadingDouble(token, static_cast<std::size_t>(n), parsed);
    *value = static_cast<float>(parsed);
    return kOk;
}

int CJuceFileIO::ScanInt(int* value)
{
    if (!canScan(value))
        return kErrFailed;
    std::string line;
    readLine(line);
    if (line.empty())
        return kErrEnd;
    int parsed = 0;
    // Only a number beyond int range is refused; "12abc" gives 12 and a line without digits gives
    // 0.
    if (vyr::parseLeadingInt(line.c_str(), line.size(), parsed) == vyr::NumberParse::outOfRange)
        return kErrFailed;
    *value = parsed;
    return kOk;
}

int CJuceFileIO::ScanLong(long* value)
{
    int parsed = 0;
    // Parsed through ScanInt, so the value is limited to int range and the whole line is consumed;
    // a null value passes null and gets ScanInt's -21.
    const int r = ScanInt(value != nullptr ? &parsed : nullptr);
    if (r == kOk)
        *value = parsed;
    return r;
}

// --- Folders ---------------------------------------------------------------

int CJuceFileIO::Delete(const char* relativePath)
{
    // Delete and DeleteTemporary differ only in the remover they pass on.
    return removeResolved(relativePath, vyr::FileOp::remove, vyr::removeEmptyEntryAt);
}

int CJuceFileIO::DeleteTemporary(const char* relativePath)
{
    return removeResolved(relativePath, vyr::FileOp::remove, vyr::removeUnlessInUseAt);
}

int CJuceFileIO::openParent(const juce::File& file, vyr::FolderWalk& how) const
{
    const juce::File data = GetDataFolder();
    const juce::File parent = file.getParentDirectory();
    // Inside the data folder the walk starts there, so only the first kTopFolderParts parts may be
    // links; a parent outside it is opened from its full path with no part checked.
    if (data != juce::File() && (parent == data || parent.isAChildOf(data)))
        return vyr::openFolderBelow(data.getFullPathName().toStdString(),
                                    parent == data ? std::string() : parent.getRelativePathFrom(data).toStdString(),
                                    kTopFolderParts, how);
    return vyr::openFolderBelow(parent.getFullPathName().toStdString(), std::string(), 0, how);
}

int CJuceFileIO::removeResolved(const char* relativePath, vyr::FileOp op,
                                const std::function<bool(int folder, const char* name)>& remove)
{
    const juce::File file = resolve(relativePath);
    if (file == juce::File())
        return kErrFailed;
    vyr::FolderWalk how = vyr::FolderWalk::refused;
    const int folder = openParent(file, how);
    // A missing parent means the entry is already gone, which counts as success.
    if (folder < 0)
        return how == vyr::FolderWalk::missing ? kOk : kErrFailed;
    const juce::String name = file.getFileName();
    struct stat entry = {};
    int rc = kOk;
    // AT_SYMLINK_NOFOLLOW examines a link itself; ENOENT counts as already removed.
    if (::fstatat(folder, name.toRawUTF8(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        rc = errno == ENOENT ? kOk : kErrFailed;
    else if (faultAt(op, file) || !remove(folder, name.toRawUTF8()))
        rc = kErrFailed;
    ::close(folder);
    return rc;
}

int CJuceFileIO::Mkdir(const char* relativeParent, const char* name)
{
    const juce::File parent = resolve(relativeParent);
    if (parent == juce::File() || name == nullptr)
        return kErrFailed;
    const juce::File folder = parent.getChildFile(juce::String::fromUTF8(name));
    // The fault point is passed only when a folder would actually be created.
    if (!folder.isDirectory() && faultAt(vyr::FileOp::makeFolder, folder))
        return kErrFailed;
    folder.createDirectory();
    // Success is judged by the folder existing afterwards, so an existing folder gives 0.
    return folder.isDirectory() ? kOk : kErrFailed;
}

int CJuceFileIO::Rmdir(const char* relativePath)
{
    const juce::File folder = resolve(relativePath);
    // An empty relative path resolves to the data folder itself, which is never removed.
    if (folder == juce::File() || folder == GetDataFolder())
        return kErrFailed;
    // The folder's own entry: a link goes as a link, and nothing is entered
    // through one.
    return removeResolved(relativePath, vyr::FileOp::removeFolder, vyr::removeEntryAt);
}

int CJuceFileIO::EmptyFolder(const char* relativePath)
{
    const juce::File folder = resolve(relativePath);
    const juce::File data = GetDataFolder();
    // Only a folder strictly below the data folder can be emptied.
    if (folder == juce::File() || data == juce::File() || !folder.isAChildOf(data))
        return kErrFailed;
    vyr::FolderWalk how = vyr::FolderWalk::refused;
    const int fd = vyr::openFolderBelow(data.getFullPathName().toStdString(),
                                        folder.getRelativePathFrom(data).toStdString(), kTopFolderParts, how);
    if (fd < 0)
        return kErrFailed;
    // The fault is checked first, so an injected failure leaves the content untouched.
    const bool emptied = !faultAt(vyr::FileOp::removeFolder, folder) && vyr::removeFolderContentAt(fd);
    ::close(fd);
    return emptied ? kOk : kErrFailed;
}

int CJuceFileIO::Rename(const char* relativeFolder, const char* oldName, const char* newName)
{
    const juce::File folder = resolve(relativeFolder);
    if (folder == juce::File() || oldName == nullptr || newName == nullptr)
        return kErrFailed;
    const juce::File source = folder.getChildFile(juce::String::fromUTF8(oldName));
    const juce::File target = folder.getChildFile(juce::String::fromUTF8(newName));
    if (!source.exists())
        return kErrFailed;
    // Renaming to the same name changes nothing and succeeds.
    if (source == target)
        return kOk;
    if (faultAt(vyr::FileOp::rename, source))
        return kErrFailed;
    // A file over a file is replaced in one step; any other existing target
    // (a file in the way of a folder, an empty folder) is removed first.
    if (target.exists() && !(source.existsAsFile() && target.existsAsFile()) && !target.deleteFile())
        return kErrFailed;
    // std::rename replaces an existing target file in a single step.
    if (std::rename(source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return kErrFailed;
    // The folder holding both names is synced after the move.
    vyr::syncToDisk(folder, true);
    return kOk;
}

int CJuceFileIO::Copy(const char*, const char*)
{
    return kOk;
}

int CJuceFileIO::CopyDir(const char*, const char*)
{
    return kOk;
}

// --- Listings --------------------------------------------------------------

int CJuceFileIO::count(const char* relativeFolder, int what)
{
    const juce::File folder = resolve(relativeFolder);
    if (!folder.isDirectory())
        return 0;
    // A missing folder, or a path that is a file, counts 0.
    return folder.getNumberOfChildFiles(what, "*");
}

int CJuceFileIO::list(const char* relativeFolder, int what, int n, NameBuffer* names)
{
    if (names == nullptr)
        return kErrNoInput;
    const juce::File folder = resolve(relativeFolder);
    if (!folder.isDirectory())
        return 0;
    const juce::Array<juce::File> entries = folder.findChildFiles(what, false, "*");
    const int total = entries.size();
    for (int i = 0; i < total && i < n; ++i)
    {
        const juce::String name = entries.getReference(i).getFileName();  // outlives the copy below
        // strncpy leaves no terminator when the name fills 255 bytes, so one is written
        // explicitly.
        std::strncpy(names[i], name.toRawUTF8(), kNameSize - 1);
        names[i][kNameSize - 1] = '\0';
    }
    // The total may exceed n: callers compare it with the number of names they asked for.
    return total;
}

int CJuceFileIO::GetNbFiles(const char* relativeFolder)
{
    return count(relativeFolder, juce::File::findFiles);
}

int CJuceFileIO::GetNbDir(const char* relativeFolder)
{
    return count(relativeFolder, juce::File::findDirectories);
}

int CJuceFileIO::GetFileList(const char* relativeFolder, int n, NameBuffer* names)
{
    return list(relativeFolder, juce::File::findFiles, n, names);
}

int CJuceFileIO::GetDirList(const char* relativeFolder, int n, NameBuffer* names)
{
    return list(relativeFolder, juce::File::findDirectories, n, names);
}

int CJuceFileIO::GetAllList(const char* relativeFolder, int n, NameBuffer* names)
{
    return list(relativeFolder, juce::File::findFilesAndDirectories, n, names);
}

void CJuceFileIO::GetSavePath(std::string& path)
{
    // Without a record the data folder is empty, so the path comes back empty.
    path = GetDataFolder().getFullPathName().toStdString();
}
