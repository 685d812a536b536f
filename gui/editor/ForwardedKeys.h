// Keys a host forwards (effEditKeyDown, effEditKeyUp) from a thread other
// than the editor's own. Some hosts (Ardour) send them from their toolkit's
// thread while another thread opens and idles the editor, so such a key
// cannot reach the component tree at once: whether the editor takes it is
// decided from what the editor last published on its own thread, and a key
// it takes waits here until the editor's next idle hands it to the window.
// A key the editor does not take stays the host's.
//
// Threads: publish and drain on the editor's thread; take on any thread
// (a short lock between the host's threads and the editor's; the audio
// thread never comes here).
#pragma once

#include "ACurvePane.h"
#include "Controls.h"
#include "VstAbi.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

class ForwardedKeys
{
public:
    /// What the editor takes now (bits).
    enum Takes : int
    {
        kNothing = 0,
        kOpen = 1,      // the window is open: Backspace and Delete (the cable panel's)
        kEveryKey = 2,  // a menu is open
        kUndoKeys = 4,  // the curve editor has the focus: Ctrl+Z, Ctrl+Y
        kTextKeys = 8,  // a text is edited: the keys a text field uses (CTextEdit::takesKey)
    };
    /// Keys kept until the next idle; more are not taken.
    static constexpr std::size_t kCapacity = 64;

    /// Editor thread: what the editor takes from now on.
    void publish(int takes) { takes_.store(takes, std::memory_order_release); }
    int published() const { return takes_.load(std::memory_order_acquire); }

    /// Any thread: whether the editor takes the key; a key taken is kept for
    /// the next drain.
    bool take(const VstKeyCode& key, bool down)
    {
        if (!wanted(key, published()))
            return false;
        const std::lock_guard<std::mutex> guard(lock_);
        if (count_ == kCapacity)
            return false;
        ring_[(head_ + count_) % kCapacity] = Entry{key, down};
        ++count_;
        return true;
    }

    /// Editor thread: calls f(key, down) for every key taken, oldest first.
    template<typename F> void drain(F&& f)
    {
        for (;;)
        {
            Entry entry{};
            {
                const std::lock_guard<std::mutex> guard(lock_);
                if (count_ == 0)
                    return;
                entry = ring_[head_];
                head_ = (head_ + 1) % kCapacity;
                --count_;
            }
            f(entry.key, entry.down);
        }
    }

    /// Whether an editor that takes `takes` takes the key.
    static bool wanted(const VstKeyCode& key, int takes)
    {
        if ((takes & kOpen) == 0)
            return false;
        if ((takes & kEveryKey) != 0)
            return true;
        if ((takes & kTextKeys) != 0)
            return CTextEdit::takesKey(key);
        if (key.virt == VKEY_BACK || key.virt == VKEY_DELETE)
            return true;
        return (takes & kUndoKeys) != 0 && (ACurvePane::isUndoKey(key) || ACurvePane::isRedoKey(key));
    }

private:
    struct Entry
    {
        VstKeyCode key;
        bool down;
    };
    std::atomic<int> takes_{kNothing};
    std::mutex lock_;
    std::array<Entry, kCapacity> ring_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};
