// Bookkeeping that the per-voice modules share: the voices the engine set and
// their running or idle states, and the count of cables reading a module.
// Plain members of each module; nothing here allocates.
#pragma once

#include "BufferAudio.h"
#include "EngineLimits.h"

#include <atomic>

namespace vyr {

// Voice count (1..32) and the state of every voice (kVoiceRunning or
// kVoiceIdle) as the engine's voice-count and voice-state codes set them.
class CEtatVoix
{
public:
    // Init: `count` voices in use (clamped to 1..32), every voice idle.
    void Init(long count)
    {
        nombre_ = Borne(count);
        for (long& e : etat_)
            e = kVoiceIdle;
    }
    // Voice-count code: the voices past the new count go idle with their
    // outputs cleared. Returns the previous count.
    long ChangeNombre(long count, CBanqueSorties& sorties)
    {
        const long avant = nombre_;
        const long n = Borne(count);
        for (long v = n; v < avant; ++v)
        {
            etat_[v] = kVoiceIdle;
            sorties.EffaceVoix(v);
        }
        nombre_ = n;
        return avant;
    }
    // Voice-state code; a voice past the count addresses the last voice.
    // Returns the voice that was set.
    long ChangeEtat(long voice, long state)
    {
        const long v = voice < 0 ? 0 : (voice > nombre_ - 1 ? nombre_ - 1 : voice);
        etat_[v] = state;
        return v;
    }
    long Nombre() const { return nombre_; }
    bool Marche(long v) const { return etat_[v] == kVoiceRunning; }

private:
    static long Borne(long n) { return n < 1 ? 1 : (n > kMaxVoices ? kMaxVoices : n); }

    long nombre_ = 1;
    long etat_[kMaxVoices] = {};
};

// Cables reading a module's outputs: the module runs while there is one, and
// clears its outputs once after the last one has gone. The count is changed
// only by threads serialised with rendering; Actif may be polled from any
// thread.
class CUtilisateurs
{
public:
    void Init()
    {
        nombre_.store(0, std::memory_order_relaxed);
        aEffacer_ = 0;
    }
    // Output handed to a cable (one call per voice of the cable).
    void Prend()
    {
        nombre_.store(nombre_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        aEffacer_ = 1;
    }
    void Rend()
    {
        const long n = nombre_.load(std::memory_order_relaxed);
        if (n > 0)
            nombre_.store(n - 1, std::memory_order_relaxed);
    }
    long Actif() const { return nombre_.load(std::memory_order_relaxed) > 0 ? 1 : 0; }
    // True once after the module stopped running: its outputs are to be
    // cleared.
    bool AEffacer()
    {
        if (aEffacer_ == 0)
            return false;
        aEffacer_ = 0;
        return true;
    }

private:
    std::atomic<long> nombre_{0};
    long aEffacer_ = 0;
};

}  // namespace vyr
