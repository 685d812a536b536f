// A GUI-framework output stream over a file-access object that is open for
// writing, so the framework's image writers can write through the file layer.
// The stream does not own the object.
//
// Threads: the thread that uses the file-access object.
#pragma once

#include <juce_core/juce_core.h>

class CCPFileIO;

class TembrixFileOutputStream : public juce::OutputStream
{
public:
    explicit TembrixFileOutputStream(CCPFileIO& file)
        : file(file)
    {}

    /// Passes the bytes to the object as one element; true when written.
    bool write(const void* data, size_t size) override;
    void flush() override;
    /// Seeking is not supported: always false.
    bool setPosition(juce::int64 position) override;
    /// Bytes written so far.
    juce::int64 getPosition() override { return written; }

private:
    CCPFileIO& file;
    juce::int64 written = 0;
};
