// A pack of pictures: the editor's panel pictures are painted once, when the
// plug-in is built (artwork_bake.cpp), and travel in the binary as one pack,
// so that a process only unpacks what it shows.
//
// Layout (integers little-endian): the eight bytes "VYRART01", the number
// of pictures (uint32), then for each picture its number (int32), width and
// height (uint32), and the offset from the pack's start and the size (uint32)
// of its pixels; then the pixels of each picture, its rows of premultiplied
// ARGB pixels as the machine lays them out, compressed as one zlib stream.
//
// Threads: any; a Pack only reads the bytes it is given.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace editor::artwork {

/// Packs the pictures of the numbers, each as picture(number) makes it.
juce::MemoryBlock packPictures(const std::vector<int>& numbers, const std::function<juce::Image(int)>& picture);

/// Reads a pack made by packPictures; the bytes stay the caller's and must
/// outlive it.
class Pack
{
public:
    Pack(const void* data, std::size_t size);

    /// False when the bytes are no pack (or a damaged one).
    bool isValid() const { return valid_; }
    /// The numbers of its pictures, in pack order.
    std::vector<int> numbers() const;
    /// The picture of number unpacked (ARGB), or an invalid image when the
    /// pack holds none or its pixels are damaged.
    juce::Image picture(int number) const;

private:
    struct Entry
    {
        int number;
        int width, height;
        std::size_t offset, size;
    };
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::vector<Entry> entries_;
    bool valid_ = false;
};

}  // namespace editor::artwork
