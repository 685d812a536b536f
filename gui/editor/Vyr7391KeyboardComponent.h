// The four-octave on-screen keyboard (notes 36 to 84) drawn in perspective:
// the keys narrow towards the top edge. A press plays the note under the
// pointer with velocity 64 and a drag slides from key to key; a key lights
// only when the plug-in reports the note back, as for notes from the host.
//
// The picture is cut into 28 vertical slices, each covering up to three
// neighbouring keys; a slice's bitmap has one frame per combination of its
// keys being lit.
//
// Threads: noteOn and noteOff may come from the audio thread; they only
// update the lit map and ask for a repaint. Everything else runs on the GUI
// thread.
#pragma once

#include "AComponent.h"
#include "KeybNoteListener.h"
#include "PanelLayout.h"

#include <array>
#include <map>

class Vyr7391KeyboardComponent : public AComponent, public KeybNoteListener
{
public:
    static constexpr int kWidth = editor::artwork::kKeyboardArea.w;
    static constexpr int kHeight = editor::artwork::kKeyboardArea.h;
    static constexpr int kLowestNote = 36;
    static constexpr int kHighestNote = 84;
    static constexpr int kVelocity = 64;
    static constexpr int kSliceCount = 28;
    static constexpr int kStateCount = 8;

    struct Slice
    {
        CBitmap* bitmap;
        int low, middle, high;
        int x, y;
        int width, height;
    };

    Vyr7391KeyboardComponent(InstrumentInterface* ii, GuiInterface* gi);
    ~Vyr7391KeyboardComponent() override;

    void paint(CDrawContext* ctx, int x, int y) override;
    bool mousePressed(int x, int y, int buttons) override;
    bool mouseDragged(int x, int y) override;
    bool mouseReleased(int x, int y) override;
    bool mouseMoved(int, int) override { return true; }
    bool mouseExited() override { return true; }

    // KeybNoteListener
    void noteOn(int note) override;
    void noteOff(int note) override;

    /// The note under a point of the component, with the perspective undone.
    static int noteAt(int x, int y);
    /// The frame a slice shows for the lit state of its keys.
    int sliceFrame(int slice);
    bool isLit(int note) { return lit_[note]; }
    const Slice& slice(int i) const { return slices_[static_cast<std::size_t>(i)]; }

private:
    InstrumentInterface* ii_;
    std::map<int, bool> lit_;
    std::array<Slice, kSliceCount> slices_{};
    std::array<int, kStateCount> frames_{};
    int lastNote_ = kLowestNote;
};
