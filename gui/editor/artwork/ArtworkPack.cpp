/*
 * Writes and reads the picture pack. packPictures converts each picture to ARGB and compresses its
 * rows as one stream per picture, then writes the header, one fixed-size entry per picture and the
 * compressed blocks in the same order. Pack checks the header and every entry against the byte
 * count once, in its constructor, and keeps only offsets into the caller's bytes. picture() then
 * inflates one picture when it is asked for.
 */
#include "ArtworkPack.h"

#include "DrawContext.h"

#include <cstring>

namespace editor::artwork {

namespace {

constexpr char kMagic[] = "VYRART01";
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
// Five 32-bit fields per entry (number, width, height, offset, size), which makes 20 bytes.
constexpr std::size_t kEntrySize = 5 * sizeof(juce::uint32);
// The magic plus the picture count is 12 bytes, so entry i starts at byte 12 + 20 × i.
constexpr std::size_t kHeaderSize = kMagicSize + sizeof(juce::uint32);
constexpr int kCompression = 9;
// Writer and reader must agree on this row width: a row is width × 4 bytes, with no padding.
constexpr int kBytesPerPixel = 4;
/// No picture of the editor is larger than this on either side.
constexpr juce::uint32 kLargestSide = 1 << 14;

// Reads four bytes as little-endian whatever the machine's order, which matches the writer's
// writeInt.
juce::uint32 readUint(const unsigned char* at)
{
    return juce::ByteOrder::littleEndianInt(at);
}

}  // namespace

juce::MemoryBlock packPictures(const std::vector<int>& numbers, const std::function<juce::Image(int)>& picture)
{
    std::vector<juce::MemoryBlock> pixels;
    std::vector<juce::Image> images;
    for (int number : numbers)
    {
        // Converting first guarantees 4 bytes per pixel, the row length that picture() reads back.
        const juce::Image image = picture(number).convertedToFormat(juce::Image::ARGB);
        juce::MemoryOutputStream compressed;
        {
            // The inner scope destroys zip, which finishes its stream, before the compressed bytes
            // are taken below; taking them inside the scope would store a truncated stream.
            juce::GZIPCompressorOutputStream zip(compressed, kCompression);
            const juce::Image::BitmapData rows(image, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < rows.height; ++y)
                zip.write(rows.getLinePointer(y), static_cast<std::size_t>(rows.width * kBytesPerPixel));
        }
        pixels.push_back(compressed.getMemoryBlock());
        images.push_back(image);
    }
    juce::MemoryOutputStream out;
    out.write(kMagic, kMagicSize);
    out.writeInt(static_cast<int>(numbers.size()));
    // The first block starts after the header and all entries: with 3 pictures that is 12 + 3 × 20
    // = 72.
    std::size_t offset = kHeaderSize + kEntrySize * numbers.size();
    for (std::size_t i = 0; i < numbers.size(); ++i)
    {
        out.writeInt(numbers[i]);
        out.writeInt(images[i].getWidth());
        out.writeInt(images[i].getHeight());
        out.writeInt(static_cast<int>(offset));
        out.writeInt(static_cast<int>(pixels[i].getSize()));
        offset += pixels[i].getSize();
    }
    for (const juce::MemoryBlock& block : pixels)
        out.write(block.getData(), block.getSize());
    return out.getMemoryBlock();
}

Pack::Pack(const void* data, std::size_t size)
    : data_(static_cast<const unsigned char*>(data))
    , size_(size)
{
    // A null pointer, a buffer shorter than the header or a wrong magic leaves the pack invalid
    // with no entries.
    if (data_ == nullptr || size_ < kHeaderSize || std::memcmp(data_, kMagic, kMagicSize) != 0)
        return;
    const std::size_t count = readUint(data_ + kMagicSize);
    // Dividing instead of multiplying bounds the count without overflow: 100 bytes leave room for
    // at most (100 − 12) / 20 = 4 entries.
    if (count > (size_ - kHeaderSize) / kEntrySize)
        return;
    for (std::size_t i = 0; i < count; ++i)
    {
        const unsigned char* at = data_ + kHeaderSize + i * kEntrySize;
        const juce::uint32 width = readUint(at + 4), height = readUint(at + 8);
        const std::size_t offset = readUint(at + 12), length = readUint(at + 16);
        // The size limit keeps width × 4 within int in picture(). The offset test is written as a
        // subtraction that cannot wrap: with 1000 bytes, offset 990 and length 20, the check 20 >
        // 10 rejects the entry.
        if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide || offset > size_
            || length > size_ - offset)
            return;
        entries_.push_back(
            {static_cast<int>(readUint(at)), static_cast<int>(width), static_cast<int>(height), offset, length});
    }
    // The pack becomes valid only after every entry has passed.
    valid_ = true;
}

std::vector<int> Pack::numbers() const
{
    std::vector<int> out;
    for (const Entry& e : entries_)
        out.push_back(e.number);
    return out;
}

juce::Image Pack::picture(int number) const
{
    // A linear search; when a number appears twice, the first entry wins.
    for (const Entry& e : entries_)
    {
        if (e.number != number)
            continue;
        juce::Image image = drawing::newImage(e.width, e.height, false);
        juce::MemoryInputStream compressed(data_ + e.offset, e.size, false);
        juce::GZIPDecompressorInputStream zip(compressed);
        const juce::Image::BitmapData rows(image, juce::Image::BitmapData::writeOnly);
        const int rowBytes = e.width * kBytesPerPixel;
        for (int y = 0; y < e.height; ++y)
            if (zip.read(rows.getLinePointer(y), rowBytes) != rowBytes)
                return {};
        return image;
    }
    return {};
}

}  // namespace editor::artwork
