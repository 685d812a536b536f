// The editor's mailbox: parameter echoes, note lamps and the modified flag
// that the plug-in reports from any thread (the audio thread for MIDI) while
// the window may be opening or closing. Writers only store atomics; the
// toolkit's idle drains them into the component tree. Nothing here blocks or
// allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class EditorMailbox
{
public:
    /// Parameters 0..280: the plug-in's and the editor's own.
    static constexpr int kParameterCount = 281;
    static constexpr int kNoteCount = 128;

    EditorMailbox();

    /// Any thread: parameter index changed to value (later values win).
    /// Indices outside 0..280 are ignored.
    void postParameter(int index, float value);
    /// Any thread: a key went down or up (-1 releases every key).
    void postNote(int note, bool on);
    /// Any thread: the current preset was modified.
    void postModified() { modified_.store(true, std::memory_order_release); }

    /// Toolkit thread: calls f(index, value) for every parameter posted since
    /// the last drain, in index order; returns how many.
    template<typename F> int drainParameters(F&& f);
    /// Toolkit thread: calls f(note, on) for every key whose state changed.
    template<typename F> int drainNotes(F&& f);
    /// Toolkit thread: whether the modified flag was posted (and clears it).
    bool takeModified() { return modified_.exchange(false, std::memory_order_acq_rel); }

    bool isNoteOn(int note) const;

private:
    static constexpr int kWordBits = 64;
    static constexpr int kParameterWords = (kParameterCount + kWordBits - 1) / kWordBits;
    static constexpr int kNoteWords = kNoteCount / kWordBits;

    std::array<std::atomic<float>, kParameterCount> values_;
    std::array<std::atomic<std::uint64_t>, kParameterWords> dirty_;
    std::array<std::atomic<std::uint64_t>, kNoteWords> notesOn_;
    std::array<std::atomic<std::uint64_t>, kNoteWords> notesChanged_;
    std::atomic<bool> modified_{false};
};

template<typename F> int EditorMailbox::drainParameters(F&& f)
{
    int count = 0;
    for (int w = 0; w < kParameterWords; ++w)
    {
        std::uint64_t bits = dirty_[static_cast<std::size_t>(w)].exchange(0, std::memory_order_acq_rel);
        while (bits != 0)
        {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            const int index = w * kWordBits + bit;
            f(index, values_[static_cast<std::size_t>(index)].load(std::memory_order_acquire));
            ++count;
        }
    }
    return count;
}

template<typename F> int EditorMailbox::drainNotes(F&& f)
{
    int count = 0;
    for (int w = 0; w < kNoteWords; ++w)
    {
        std::uint64_t bits = notesChanged_[static_cast<std::size_t>(w)].exchange(0, std::memory_order_acq_rel);
        const std::uint64_t on = notesOn_[static_cast<std::size_t>(w)].load(std::memory_order_acquire);
        while (bits != 0)
        {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            f(w * kWordBits + bit, ((on >> bit) & 1u) != 0);
            ++count;
        }
    }
    return count;
}
