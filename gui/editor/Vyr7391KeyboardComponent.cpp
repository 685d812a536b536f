#include "Vyr7391KeyboardComponent.h"

#include "Artwork.h"
#include "ParameterBinding.h"

namespace {

/// Bitmap number, the notes of its three keys (low, middle, high), x and
/// width of each slice, left to right.
struct SliceRow
{
    int bitmap, low, middle, high, x, width;
};
constexpr SliceRow kSlices[Vyr7391KeyboardComponent::kSliceCount] = {
    {5001, 36, 37, 38, 0, 46},   {5002, 38, 39, 40, 46, 28},  {5003, 40, 41, 41, 74, 11},  {5004, 41, 42, 43, 85, 29},
    {5005, 43, 44, 45, 114, 26}, {5006, 45, 46, 47, 140, 27}, {5007, 47, 47, 48, 167, 12}, {5008, 48, 49, 50, 179, 28},
    {5009, 50, 51, 52, 207, 28}, {5010, 52, 52, 53, 235, 13}, {5011, 53, 54, 55, 248, 27}, {5012, 55, 56, 57, 275, 27},
    {5013, 57, 58, 59, 302, 26}, {5014, 59, 59, 60, 328, 14}, {5015, 60, 61, 62, 342, 26}, {5016, 62, 63, 64, 368, 29},
    {5017, 64, 64, 65, 397, 14}, {5018, 65, 66, 67, 411, 25}, {5019, 67, 68, 69, 436, 26}, {5020, 69, 70, 71, 462, 26},
    {5021, 71, 71, 72, 488, 15}, {5022, 72, 73, 74, 503, 25}, {5023, 74, 75, 76, 528, 28}, {5024, 76, 76, 77, 556, 18},
    {5025, 77, 78, 79, 574, 22}, {5026, 79, 80, 81, 596, 26}, {5027, 81, 82, 83, 622, 24}, {5028, 83, 83, 84, 646, 47},
};

/// Keys of the lower (white) row from the first octave's C, and of the upper
/// (black) row: every position in the upper row plays a black key.
constexpr int kWhiteKeys[7] = {36, 38, 40, 41, 43, 45, 47};
constexpr int kBlackKeys[7] = {37, 39, 39, 42, 44, 46, 46};
constexpr int kNotesPerOctave = 12;
constexpr int kKeysPerRow = 7;
/// Below this y (component coordinates) a point lies in the white-key row.
constexpr int kBlackRowBottom = 73;
/// Where the first white and the first black key start at the bottom edge.
constexpr float kWhiteRowStart = 5.0f;
constexpr float kBlackRowStart = 15.0f;
/// A white key's width at the bottom edge: 690 / 29 in single precision.
constexpr double kWhiteKeyWidth = 23.79310417175293;

}  // namespace

Vyr7391KeyboardComponent::Vyr7391KeyboardComponent(InstrumentInterface* ii, GuiInterface* gi)
    : ii_(ii)
{
    for (int state = 0; state < kStateCount; ++state)
        frames_[static_cast<std::size_t>(state)] = state;
    for (int i = 0; i < kSliceCount; ++i)
    {
        const SliceRow& row = kSlices[i];
        slices_[static_cast<std::size_t>(i)] =
            Slice{BitmapManager::getBitmap(row.bitmap), row.low, row.middle, row.high, row.x, 0, row.width, kHeight};
    }
    if (auto* relay = dynamic_cast<KeybNoteRelay*>(gi))
        relay->setKeybNoteListener(this);
}

// The lit map and the slices go with the object; the bitmaps are the bitmap
// manager's. The listener stays registered: the GUI interface dies with the
// window too.
Vyr7391KeyboardComponent::~Vyr7391KeyboardComponent() = default;

int Vyr7391KeyboardComponent::sliceFrame(int i)
{
    const Slice& s = slices_[static_cast<std::size_t>(i)];
    const int state = 4 * int(lit_[s.low]) + 2 * int(lit_[s.middle]) + int(lit_[s.high]);
    return frames_[static_cast<std::size_t>(state)];
}

void Vyr7391KeyboardComponent::paint(CDrawContext* ctx, int px, int py)
{
    for (int i = 0; i < kSliceCount; ++i)
    {
        const Slice& s = slices_[static_cast<std::size_t>(i)];
        const int frame = sliceFrame(i);
        if (s.bitmap == nullptr)
            continue;
        const CRect where(px + s.x, py + s.y, px + s.x + s.width, py + s.y + s.height);
        s.bitmap->draw(ctx, where, CPoint(0, frame * s.height));
    }
}

int Vyr7391KeyboardComponent::noteAt(int px, int py)
{
    const float w = static_cast<float>(kWidth);
    const float h = static_cast<float>(kHeight);
    const float r = (h - static_cast<float>(py)) / h;
    const float narrowing = static_cast<float>(editor::artwork::kKeyboardTopNarrowing);
    const float X = (static_cast<float>(px) - 0.5f * w) * w / (w - narrowing * r) + static_cast<float>(kWidth / 2);
    const bool whiteRow = py > kBlackRowBottom;
    const float start = whiteRow ? kWhiteRowStart : kBlackRowStart;
    const float t = static_cast<float>(static_cast<double>(X - start) / kWhiteKeyWidth);
    const int octave = static_cast<int>(t / static_cast<float>(kKeysPerRow));
    const int k = static_cast<int>(t - static_cast<float>(kKeysPerRow * octave));
    const int* keys = whiteRow ? kWhiteKeys : kBlackKeys;
    const int key = k >= 0 && k < kKeysPerRow ? keys[k] : keys[0];
    const int note = kNotesPerOctave * octave + key;
    return note < kLowestNote ? kLowestNote : note > kHighestNote ? kHighestNote : note;
}

bool Vyr7391KeyboardComponent::mousePressed(int px, int py, int)
{
    const int note = noteAt(px, py);
    lastNote_ = note;
    ii_->sendNoteOn(note, kVelocity, 0);
    return true;
}

bool Vyr7391KeyboardComponent::mouseDragged(int px, int py)
{
    const int note = noteAt(px, py);
    if (note == lastNote_)
        return true;
    ii_->sendNoteOff(lastNote_, 0);
    lastNote_ = note;
    ii_->sendNoteOn(note, kVelocity, 0);
    return true;
}

bool Vyr7391KeyboardComponent::mouseReleased(int, int)
{
    ii_->sendNoteOff(lastNote_, 0);
    return true;
}

void Vyr7391KeyboardComponent::noteOn(int note)
{
    bool& lit = lit_[note];
    if (lit)
        return;
    lit = true;
    repaint();
}

void Vyr7391KeyboardComponent::noteOff(int note)
{
    bool& lit = lit_[note];
    if (!lit)
        return;
    lit = false;
    repaint();
}
