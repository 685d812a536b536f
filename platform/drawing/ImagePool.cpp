#include "ImagePool.h"

#include "DrawContext.h"

#include "patterns/ModuleStatics.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
struct Kept
{
    juce::Image image;
    bool taken = false;  ///< asked for since the last dropUnused
};

struct Pool
{
    std::mutex lock;
    std::vector<Kept> images;
    int keepers = 0;
};

// Until the module's end: a host may delete an editor (its keeper) from an
// exit handler or a static destructor after the static objects are gone.
Pool& pool()
{
    static Pool& p = vyr::ModuleStatics::adopt(new Pool);
    return p;
}

/// Whether only the pool holds image.
bool unused(const juce::Image& image)
{
    return image.getReferenceCount() == 1;
}

void clear(juce::Image& image)
{
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < pixels.height; ++y)
        std::memset(pixels.getLinePointer(y), 0, static_cast<std::size_t>(pixels.width * pixels.pixelStride));
}
}  // namespace

juce::Image drawing::imagepool::take(int width, int height, bool cleared)
{
    width = std::max(1, width);
    height = std::max(1, height);
    Pool& p = pool();
    {
        const std::lock_guard<std::mutex> guard(p.lock);
        for (Kept& k : p.images)
            if (unused(k.image) && k.image.getWidth() == width && k.image.getHeight() == height)
            {
                k.taken = true;
                juce::Image image = k.image;
                if (cleared)
                    clear(image);
                return image;
            }
    }
    juce::Image image = newImage(width, height, cleared);
    const std::lock_guard<std::mutex> guard(p.lock);
    if (p.keepers > 0)
        p.images.push_back({image, true});
    return image;
}

void drawing::imagepool::dropUnused()
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> guard(p.lock);
    p.images.erase(
        std::remove_if(p.images.begin(), p.images.end(), [](const Kept& k) { return !k.taken && unused(k.image); }),
        p.images.end());
    for (Kept& k : p.images)
        k.taken = false;
}

int drawing::imagepool::keptCount()
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> guard(p.lock);
    return static_cast<int>(p.images.size());
}

drawing::imagepool::Keeper::Keeper()
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> guard(p.lock);
    ++p.keepers;
}

drawing::imagepool::Keeper::~Keeper()
{
    Pool& p = pool();
    const std::lock_guard<std::mutex> guard(p.lock);
    if (--p.keepers == 0)
        p.images.clear();  // an image still in use stays with its user
}
