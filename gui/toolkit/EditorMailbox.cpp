/*
 * Stores posted parameter values and key states in lock-free atomics and flags each change with a
 * bit in an array of 64-bit words, so the toolkit's drain finds changed parameters and keys by
 * scanning set bits. A parameter post writes the value before setting its dirty bit. A note post
 * updates the on word before flagging the key as changed.
 */
#include "EditorMailbox.h"

EditorMailbox::EditorMailbox()
{
    for (auto& v : values_)
        v.store(0.0f, std::memory_order_relaxed);
    for (auto& d : dirty_)
        d.store(0, std::memory_order_relaxed);
    for (auto& n : notesOn_)
        n.store(0, std::memory_order_relaxed);
    for (auto& n : notesChanged_)
        n.store(0, std::memory_order_relaxed);
}

void EditorMailbox::postParameter(int index, float value)
{
    if (index < 0 || index >= kParameterCount)
        return;
    values_[static_cast<std::size_t>(index)].store(value, std::memory_order_release);
    // Index 130 lands in word 130 / 64 = 2 at bit 130 % 64 = 2.
    const std::uint64_t bit = std::uint64_t{1} << (index % kWordBits);
    dirty_[static_cast<std::size_t>(index / kWordBits)].fetch_or(bit, std::memory_order_acq_rel);
}

void EditorMailbox::postNote(int note, bool on)
{
    if (note == -1)
    {
        for (int w = 0; w < kNoteWords; ++w)
        {
            // Clearing each on word and flagging exactly the keys that were down makes the drain
            // report only those keys, each as off.
            const std::uint64_t was = notesOn_[static_cast<std::size_t>(w)].exchange(0, std::memory_order_acq_rel);
            notesChanged_[static_cast<std::size_t>(w)].fetch_or(was, std::memory_order_acq_rel);
        }
        return;
    }
    if (note < 0 || note >= kNoteCount)
        return;
    const std::uint64_t bit = std::uint64_t{1} << (note % kWordBits);
    auto& word = notesOn_[static_cast<std::size_t>(note / kWordBits)];
    if (on)
        word.fetch_or(bit, std::memory_order_acq_rel);
    else
        word.fetch_and(~bit, std::memory_order_acq_rel);
    notesChanged_[static_cast<std::size_t>(note / kWordBits)].fetch_or(bit, std::memory_order_acq_rel);
}

bool EditorMailbox::isNoteOn(int note) const
{
    if (note < 0 || note >= kNoteCount)
        return false;
    const std::uint64_t word = notesOn_[static_cast<std::size_t>(note / kWordBits)].load(std::memory_order_acquire);
    return ((word >> (note % kWordBits)) & 1u) != 0;
}
