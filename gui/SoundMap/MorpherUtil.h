// The morph state of one view (the preset map and the morpher view each own
// one): four slots, the blended result, the arrows overlay and the drag.
//
// Mouse down blends all four programmes and applies the whole blend under
// the process lock (switches and cables included). A drag writes only the
// automated parameters of the new blend to the live programme, without the
// lock. Mouse up keeps what was applied and remembers the drag as an arrow.
//
// Threads: GUI thread. A template over the support type (the plug-in's
// ISoundMapSupport, a stand-in in tests).
#pragma once

#include "ISoundMapSupport.h"
#include "MorphCursor.h"
#include "MorpherArrowsComponent.h"
#include "Morphing.h"
#include "ScopedProcessLock.h"

#include <cstring>
#include <memory>

/// Thickness of the arrow that shows the last drag.
constexpr float kLastMorphThickness = 3.0f;

template<class Support> class CMorpherUtilT
{
public:
    CMorpherUtilT()
        : arrows(std::make_unique<CMorpherArrowsComponent>())
    {}
    ~CMorpherUtilT()
    {
        if (auto* parent = arrows->getParentComponent())
            parent->removeChildComponent(arrows.get());
    }
    CMorpherUtilT(const CMorpherUtilT&) = delete;
    CMorpherUtilT& operator=(const CMorpherUtilT&) = delete;

    /// Remembers the view, adds the hidden overlay, empties the slots with
    /// default programmes (controller map 0, no name or path) and gives the
    /// view the morph cursor.
    void morphingInit(juce::Component* owningView, Support* s)
    {
        view = owningView;
        setSupport(s);
        arrows->init(view, slots);
        for (CMorphSlot& slot : slots)
        {
            slot.filled = false;
            slot.entry = CPresetCacheEntry();
            slot.programme = defaultProgramme();
        }
        clearTexts(result);
        view->setMouseCursor(GetMorphCursor());
    }

    void setSupport(Support* s)
    {
        support = s;
        engine.setSupport(s);
    }

    /// Positions in the owning view's pixels.
    void morphingMouseDown(juce::Point<float> position)
    {
        morphButtonDown = true;
        showLastMorph = false;
        if (!doMorphing(position.x, position.y))
            return;
        {
            ScopedProcessLock hold(*support->getProcessLockImpl());
            support->setChunk(&result);
        }
        arrows->start(position, getPointMask());
        pressPosition = currentPosition = normalizePoint(position);
    }

    void morphingMouseDrag(juce::Point<float> position)
    {
        if (!morphButtonDown)
            return;
        if (doMorphing(position.x, position.y))
            updatePreset();
        arrows->update(position);
        currentPosition = normalizePoint(position);
    }

    void morphingMouseUp(juce::Point<float>)
    {
        arrows->stop();
        morphButtonDown = false;
        showLastMorph = true;
    }

    /// The last drag as a cyan arrow, scaled to the view's present size.
    void drawMorphBackground(juce::Graphics& g) const
    {
        if (!showLastMorph || view == nullptr)
            return;
        const float w = static_cast<float>(view->getWidth()), h = static_cast<float>(view->getHeight());
        g.setColour(kMorphLastArrowColour);
        CMorpherArrowsComponent::drawArrow(g, pressPosition.x * w, pressPosition.y * h, currentPosition.x * w,
                                           currentPosition.y * h, kLastMorphThickness);
    }

    /// The blend for a mouse position: a copy of the first filled slot's
    /// programme with every walked parameter blended. False (result
    /// unchanged) when no slot is filled.
    bool doMorphing(float x, float y)
    {
        float weights[kMorphSlotCount];
        ComputeMorphWeights(slots, x, y, weights);
        const ParamProgramme* programmes[kMorphSlotCount];
        int first = -1;
        for (int k = 0; k < kMorphSlotCount; ++k)
        {
            programmes[k] = &slots[k].programme;
            if (first < 0 && slots[k].filled)
                first = k;
        }
        if (first < 0)
            return false;
        result = slots[first].programme;
        engine.morph(result, programmes, weights, kMorphSlotCount);
        return true;
    }

    /// Bit k set when slot k is filled.
    int getPointMask() const
    {
        int mask = 0;
        for (int k = 0; k < kMorphSlotCount; ++k)
            if (slots[k].filled)
                mask |= 1 << k;
        return mask;
    }

    /// The point as fractions of the owning view's size.
    juce::Point<float> normalizePoint(juce::Point<float> point) const
    {
        const float w = static_cast<float>(view->getWidth()), h = static_cast<float>(view->getHeight());
        return {w > 0.0f ? point.x / w : 0.0f, h > 0.0f ? point.y / h : 0.0f};
    }

    /// Writes the result's automated parameters to the live programme.
    void updatePreset()
    {
        for (int id = support->getNextParameterID(-1); id >= 0; id = support->getNextParameterID(id))
            if (support->isParameterAutomated(id))
                support->setParameterValue(id, nullptr, support->getParameterValue(id, &result));
    }

    /// The whole result becomes the live programme, under the process lock.
    void loadFullPreset()
    {
        ScopedProcessLock hold(*support->getProcessLockImpl());
        support->setChunk(&result);
    }

    /// A default programme as the slots start with it.
    static ParamProgramme defaultProgramme()
    {
        ParamProgramme p{};
        p.setToDefaultV1();
        p.controlMapId = 0;
        clearTexts(p);
        return p;
    }

    CMorphSlot slots[kMorphSlotCount];
    ParamProgramme result{};
    bool morphButtonDown = false;
    bool showLastMorph = false;
    juce::Point<float> pressPosition, currentPosition;  ///< fractions of the view's size

    CMorpherArrowsComponent& getArrows() { return *arrows; }

private:
    static void clearTexts(ParamProgramme& p)
    {
        std::memset(p.name, 0, sizeof(p.name));
        std::memset(p.path, 0, sizeof(p.path));
    }

    CMorphEngineT<Support> engine;
    std::unique_ptr<CMorpherArrowsComponent> arrows;
    Support* support = nullptr;
    juce::Component* view = nullptr;
};
