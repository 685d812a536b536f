// Smoothing of mapped controller values: each mapped parameter glides from
// its current value toward the value its controller last asked for, one
// step per engine block, fast while far away and slowly when close.
//
// Threads: ControlMapSmoothingState is changed (insert, erase, clear) only by
// the GUI thread under the client lock; setTargetValue and processMapping
// run on the audio thread under the tried client lock. Nothing here
// allocates except insert.
#pragma once

#include <map>

/// Receives the smoothed value of a mapped controller.
class ControlMapHandler
{
public:
    virtual ~ControlMapHandler() = default;
    virtual void handleControl(int index, float value) = 0;
};

struct ControlSmoothing
{
    /// Above this distance to the target the fast coefficient applies.
    static constexpr float kSmoothingCoeffThreshold = 0.05f;
    /// 1 - exp(-1 / 44.1) and 1 - exp(-1 / 352.8).
    static constexpr float sSmoothingCoeffFast = 0.0224206f;
    static constexpr float sSmoothingCoeffSlow = 0.00283045f;

    static float process(float target, float current)
    {
        const float distance = target - current;
        const float coeff = (distance > kSmoothingCoeffThreshold || distance < -kSmoothingCoeffThreshold)
            ? sSmoothingCoeffFast
            : sSmoothingCoeffSlow;
        return current + distance * coeff;
    }
};

class ControlMapSmoothingState
{
public:
    /// Within this distance an entry snaps to its target and goes idle.
    static constexpr float kSmoothingActiveEpsilon = 0.005f;

    struct Entry
    {
        bool active = false;
        float target = 0.0f;
        float current = 0.0f;
    };

    /// Registers a parameter (inactive, at 0.0) unless it is registered.
    void insert(int parameter) { entries.emplace(parameter, Entry{}); }
    void erase(int parameter) { entries.erase(parameter); }
    void clear() { entries.clear(); }

    /// A registered parameter gets a new target and becomes active.
    void setTargetValue(int parameter, float value)
    {
        const auto it = entries.find(parameter);
        if (it == entries.end())
            return;
        it->second.target = value;
        it->second.active = true;
    }

    /// One smoothing step of every active entry, in ascending parameter
    /// order; the handler receives each new value.
    void processMapping(ControlMapHandler* handler)
    {
        for (auto& [parameter, entry] : entries)
        {
            if (!entry.active)
                continue;
            float next = ControlSmoothing::process(entry.target, entry.current);
            const float distance = next - entry.target;
            if (distance < kSmoothingActiveEpsilon && distance > -kSmoothingActiveEpsilon)
            {
                entry.active = false;
                next = entry.target;
            }
            entry.current = next;
            if (handler != nullptr)
                handler->handleControl(parameter, next);
        }
    }

    const Entry* find(int parameter) const
    {
        const auto it = entries.find(parameter);
        return it == entries.end() ? nullptr : &it->second;
    }
    std::size_t size() const { return entries.size(); }

private:
    std::map<int, Entry> entries;
};
