/*
 * Implements three parts of the editor's bridge to the plug-in. GuiInterface fans parameter values
 * out to registered receptors and builds each style table lazily. InstrumentInterface forwards the
 * editor's requests to the plug-in object. BitmapManager keeps one bitmap per resource id in a
 * process-wide cache that editors register with, and it drops the cache's references when the last
 * editor unregisters. The cache is a heap object adopted by the module's statics, so its
 * destructor runs at the module's end.
 */
#include "ParameterBinding.h"

#include "patterns/ModuleStatics.h"

#include <cstring>
#include <map>

namespace {
constexpr int kHostVendorBufferSize = 256;
constexpr int kLinearKnobMode = 2;

struct HostEntry
{
    int code;
    const char* prefix;
};
// Matched as prefixes in this order; the first match wins.
constexpr HostEntry kHosts[] = {
    {1, "TembrixAudioUnit"}, {2, "ProTools"}, {3, "Image-Line"},       {4, "FXpansion Audio"},
    {5, "DigitalPerformer"}, {6, "Logic"},    {7, "Tembrix Marvessa"},
};

// The fill member runs only while the table is empty, so the first request for any style of a kind
// builds the whole table.
template<typename T> T* entry(std::vector<T>& table, GuiInterface* gi, void (GuiInterface::*fill)(), int i)
{
    if (table.empty())
        (gi->*fill)();
    return &table[static_cast<std::size_t>(i)];
}

struct BitmapCache
{
    /// At the module's end: the cache's references go (a bitmap nothing
    /// else holds is deleted).
    ~BitmapCache()
    {
        // Each bitmap is released once through forget, giving up the reference the cache holds.
        for (auto& [id, bitmap] : bitmaps)
            bitmap->forget();
    }
    std::map<int, CBitmap*> bitmaps;
    int registrations = 0;
};

// Kept until the module's end: bitmaps still cached when the process ends
// (no editor unregistered them) stay reachable instead of being cut loose by
// the map's destructor while other objects may still hold them.
BitmapCache& cache()
{
    // Made on first use; the adopted object lives until the module's statics are torn down.
    static BitmapCache& c = vyr::ModuleStatics::adopt(new BitmapCache);
    return c;
}
}  // namespace

// ---------------------------------------------------------------- GuiInterface

GuiInterface::GuiInterface() = default;

GuiInterface::~GuiInterface()
{
    // Each table from its last entry to its first.
    auto clearBackwards = [](auto& table) {
        while (!table.empty())
            table.pop_back();
    };
    clearBackwards(sliderStyles);
    clearBackwards(knobStyles);
    clearBackwards(switchStyles);
    clearBackwards(connectorStyles);
    clearBackwards(buttonStyles);
    clearBackwards(displayStyles);
    clearBackwards(choiceStyles);
}

void GuiInterface::setParameter(int index, float value)
{
    // Every receptor registered for the index gets the value, in registration order; an index with
    // none does nothing.
    auto range = receptors_.equal_range(index);
    for (auto it = range.first; it != range.second; ++it)
        it->second->setParameter(index, value);
}

void GuiInterface::setIntParameter(int index, int value)
{
    auto range = receptors_.equal_range(index);
    for (auto it = range.first; it != range.second; ++it)
        it->second->setIntParameter(index, value);
}

void GuiInterface::setHighlight(int index, float h)
{
    auto range = receptors_.equal_range(index);
    for (auto it = range.first; it != range.second; ++it)
        it->second->setHighlight(h);
}

ASliderStyle* GuiInterface::GetSliderStyle(int i)
{
    return entry(sliderStyles, this, &GuiInterface::CreateSliderStyles, i);
}

AKnobStyle* GuiInterface::GetKnobStyle(int i)
{
    return entry(knobStyles, this, &GuiInterface::CreateKnobStyles, i);
}

ASwitchStyle* GuiInterface::GetSwitchStyle(int i)
{
    return entry(switchStyles, this, &GuiInterface::CreateSwitchStyles, i);
}

ACableConnectorStyle* GuiInterface::GetConnectorStyle(int i)
{
    return entry(connectorStyles, this, &GuiInterface::CreateConnectorStyles, i);
}

AButtonStyle* GuiInterface::GetButtonStyle(int i)
{
    return entry(buttonStyles, this, &GuiInterface::CreateButtonStyles, i);
}

ADisplayStyle* GuiInterface::GetDisplayStyle(int i)
{
    return entry(displayStyles, this, &GuiInterface::CreateDisplayStyles, i);
}

AChoiceStyle* GuiInterface::GetChoiceStyle(int i)
{
    return entry(choiceStyles, this, &GuiInterface::CreateChoiceStyles, i);
}

void GuiInterface::addParameterListener(int index, AParameterReceptor* r)
{
    // multimap insertion keeps equal keys in insertion order.
    receptors_.emplace(index, r);
}

void GuiInterface::removeParameterListener(int index, AParameterReceptor* r)
{
    auto range = receptors_.equal_range(index);
    // Only the first matching registration is erased, so a receptor added twice for an index needs
    // two removals.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == r)
        {
            receptors_.erase(it);
            return;
        }
}

int GuiInterface::listenerCount(int index) const
{
    return static_cast<int>(receptors_.count(index));
}

// ---------------------------------------------------------------- InstrumentInterface

InstrumentInterface::InstrumentInterface(VstInstInterface* plugin)
    : plugin_(plugin)
{}

InstrumentInterface::~InstrumentInterface() = default;

void InstrumentInterface::setParameter(int index, float value)
{
    plugin_->setParameterAutomated(index, value);
}

void InstrumentInterface::setIntParameter(int index, int value)
{
    plugin_->setIntParameter(index, value);
}

float InstrumentInterface::getParameter(int index)
{
    return plugin_->getParameter(index);
}

int InstrumentInterface::getIntParameter(int index)
{
    return plugin_->getIntParameter(index);
}

// Always reports a single value, read from the plug-in.
void InstrumentInterface::getMultiParameter(int index, float& value, bool& multiple)
{
    multiple = false;
    value = plugin_->getParameter(index);
}

int InstrumentInterface::getEtatLed(int led)
{
    return plugin_->GetEtatLed(led);
}

void InstrumentInterface::sendNoteOn(int note, int velocity, int channel)
{
    plugin_->TraitEvenement(note, velocity, channel);
}

void InstrumentInterface::sendNoteOff(int note, int channel)
{
    plugin_->TraitEvenement(note, 0, channel);
}

std::string InstrumentInterface::ParamName(long index)
{
    // A null text from the plug-in becomes an empty string.
    const char* text = plugin_->ParamName(static_cast<int>(index));
    return text ? text : "";
}

std::string InstrumentInterface::ParamToValue(long index)
{
    const char* text = plugin_->ParamToValue(static_cast<int>(index));
    return text ? text : "";
}

void InstrumentInterface::setFrameSize(int width, int height)
{
    plugin_->sizeWindow(width, height);
}

bool InstrumentInterface::isMidiControlable(int index)
{
    return plugin_->TestParametreMidi(index) != 0;
}

void InstrumentInterface::startMidiLearn(int index)
{
    plugin_->WaitControlMidi(index);
}

void InstrumentInterface::stopMidiLearn(int)
{
    plugin_->StopWaitControlMidi();
}

int hostCodeForVendor(const char* vendor)
{
    if (vendor == nullptr)
        return 0;
    // strncmp over the prefix's length makes this a prefix test, so a vendor string with text
    // after a listed prefix still matches; null or no match gives 0.
    for (const HostEntry& host : kHosts)
        if (std::strncmp(vendor, host.prefix, std::strlen(host.prefix)) == 0)
            return host.code;
    return 0;
}

int InstrumentInterface::getHost()
{
    // Zero-filled and terminated at its last byte so the comparison always stops inside the
    // buffer.
    char vendor[kHostVendorBufferSize] = {};
    plugin_->getHostVendorString(vendor);
    vendor[kHostVendorBufferSize - 1] = '\0';
    return hostCodeForVendor(vendor);
}

int InstrumentInterface::getKnobMode()
{
    // The host code is fetched but not used; the knob mode is always linear, 2.
    getHost();
    return kLinearKnobMode;
}

void InstrumentInterface::beginParameterAutomated(int index)
{
    plugin_->beginEdit(index);
}

void InstrumentInterface::endParameterAutomated(int index)
{
    plugin_->endEdit(index);
}

// ---------------------------------------------------------------- BitmapManager

CBitmap* BitmapManager::getBitmap(int id)
{
    auto& bitmaps = cache().bitmaps;
    auto it = bitmaps.find(id);
    // A cached bitmap is returned as is, so getTransparentBitmap for an id first fetched by
    // getBitmap yields the bitmap without the transparent colour.
    if (it != bitmaps.end())
        return it->second;
    auto* bitmap = new CBitmap(id);
    bitmaps[id] = bitmap;
    return bitmap;
}

CBitmap* BitmapManager::getTransparentBitmap(int id)
{
    auto& bitmaps = cache().bitmaps;
    auto it = bitmaps.find(id);
    if (it != bitmaps.end())
        return it->second;
    auto* bitmap = new CBitmap(id);
    // The transparent colour is set only when this call creates the bitmap.
    bitmap->setTransparentColor(kTransparentGreen);
    bitmaps[id] = bitmap;
    return bitmap;
}

void BitmapManager::regist()
{
    ++cache().registrations;
}

void BitmapManager::unregist()
{
    BitmapCache& c = cache();
    // Extra unregistrations are ignored, so the count never goes below zero.
    if (c.registrations <= 0)
        return;
    // The last editor to unregister empties the cache; a later getBitmap creates fresh bitmaps.
    if (--c.registrations == 0)
        forgetAll();
}

void BitmapManager::forgetAll()
{
    for (auto& [id, bitmap] : cache().bitmaps)
        bitmap->forget();
    // Cleared after releasing so the module-end destructor finds nothing to release again.
    cache().bitmaps.clear();
}

int BitmapManager::registrations()
{
    return cache().registrations;
}

int BitmapManager::cachedCount()
{
    return static_cast<int>(cache().bitmaps.size());
}
