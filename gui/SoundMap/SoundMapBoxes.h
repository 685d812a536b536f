// The message boxes and dialog windows of the "Sound MAP" window (the map
// rebuild's question and report, the generation settings, the browser's
// notices). They belong to the window's owner, the toolbar's sound-map
// support, which lives as long as the editor's window: one at a time (a
// request while one is open brings the open one to the front and is
// dropped), each deleted once the user closed it, and every one still open
// taken down by closeAll, its answer dropped, when the editor closes. The
// report of a rebuild thus outlives the map window the rebuild closes.
//
// Components reach the boxes through the window that holds them; without
// an owner (a window made on its own, as tests do) the framework's own boxes
// are shown instead.
//
// Threads: the framework's message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class SoundMapBoxes
{
public:
    SoundMapBoxes();
    /// Takes down what is still open (closeAll).
    ~SoundMapBoxes();
    SoundMapBoxes(const SoundMapBoxes&) = delete;
    SoundMapBoxes& operator=(const SoundMapBoxes&) = delete;

    /// A window whose components show their boxes through `boxes`.
    class Holder
    {
    public:
        virtual ~Holder() = default;
        SoundMapBoxes* soundMapBoxes = nullptr;  // not owned
    };

    /// A box with one "OK" button, for `from`'s window.
    static void message(juce::Component& from, const juce::String& title, const juce::String& text);
    /// A box with two buttons; answer(true) for the first. Not run when the
    /// box is taken down.
    static void question(juce::Component& from, const juce::String& title, const juce::String& text,
                         const juce::String& yes, const juce::String& no, std::function<void(bool)> answer);
    /// The dialog window the options describe; closed(result) when the user
    /// closed it (not when it is taken down).
    static void dialog(juce::Component& from, juce::DialogWindow::LaunchOptions& options,
                       std::function<void(int result)> closed);

    /// Takes the open box down and drops its answer.
    void closeAll();
    /// Whether a box is open (tests).
    bool isOpen() const;

private:
    struct Shared;
    /// The boxes of `from`'s window, or null.
    static SoundMapBoxes* of(juce::Component& from);
    void show(std::unique_ptr<juce::Component> box, std::function<void(int)> closed);

    std::shared_ptr<Shared> shared_;
};
