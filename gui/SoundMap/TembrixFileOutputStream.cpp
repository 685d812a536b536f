/*
 * Adapts juce::OutputStream writes to CCPFileIO and counts the bytes, so getPosition can answer
 * without seeking.
 */
#include "TembrixFileOutputStream.h"

#include "CCPFileIO.h"

#include <climits>

bool TembrixFileOutputStream::write(const void* data, size_t size)
{
    // CCPFileIO::Write takes its size as an int, so a larger block is refused instead of being
    // truncated.
    if (size > static_cast<size_t>(INT_MAX))
        return false;
    if (file.Write(data, static_cast<int>(size), 1) != CCPFileIO::kOk)
        return false;
    written += static_cast<juce::int64>(size);
    return true;
}

void TembrixFileOutputStream::flush()
{
    file.Flush();
}

bool TembrixFileOutputStream::setPosition(juce::int64)
{
    return false;
}
