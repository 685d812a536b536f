/*
 * Keeps the cable connections between jacks: each input jack's value is the id of the output it is
 * plugged into, negative when unplugged. Jacks register by kind into maps keyed by parameter or
 * id, and audio and trigger ones also into per-category lists for the menus. A drag runs
 * startCable, dragCable and endCable around the dragging_ state, while buildCables, called
 * periodically from idle, redraws the cables, including the one being dragged, whose pointer it
 * keeps for dragCable. Menus are cached per tag and rebuilt after connectorListHasChanged;
 * connectionMenu records the jack before showing one, and valueChanged applies the chosen entry by
 * writing parameters.
 */
#include "CableConnectionManager.h"

#include "AFrame.h"

#include <juce_core/juce_core.h>

#include <cstdio>

namespace {
constexpr char kNotConnected[] = "[ Not Connected ]";

std::string connectedTo(const std::string& category, const std::string& name)
{
    return "Connected to [ " + category + " - " + name + " ]";
}

// Index into rebuild_ for a menu tag; the sync menu and any other tag share the last slot.
int rebuildSlot(int tag)
{
    switch (tag)
    {
    case CableConnectionManager::kMenuInputs:
        return 0;
    case CableConnectionManager::kMenuAudioOutputs:
        return 1;
    case CableConnectionManager::kMenuTriggerOutputs:
        return 2;
    default:
        return 3;
    }
}
}  // namespace

CableConnectionManager::CableConnectionManager(InstrumentInterface* ii, GuiInterface* gi)
    : ii_(ii)
    , gi_(gi)
{}

CableConnectionManager::~CableConnectionManager()
{
    // Releases the four cached menus, which are created lazily and may still be null.
    for (COptionMenu* menu : {inputsMenu_, audioOutputsMenu_, triggerOutputsMenu_, syncOutputsMenu_})
        if (menu != nullptr)
            menu->forget();
}

// ---------------------------------------------------------------- registration

void CableConnectionManager::registerInputConnector(ACableInput* input, const std::string& category)
{
    input->setCategory(category);
    const int kind = input->getKind();
    const int parameter = input->getParameter();
    // An input lands under the first matching kind only (audio, then trigger, then sync), while an
    // output is stored under every kind bit it has. Sync jacks get no category list, since the
    // sync menu is flat.
    if (kind & kCableAudio)
    {
        audioInputs_[parameter] = input;
        audioInputsByCategory_[category].push_back(input);
    }
    else if (kind & kCableTrigger)
    {
        triggerInputs_[parameter] = input;
        triggerInputsByCategory_[category].push_back(input);
    }
    else if (kind & kCableSync)
    {
        syncInputs_[parameter] = input;
    }
}

void CableConnectionManager::registerOutputConnector(ACableOutput* output, const std::string& category)
{
    output->setCategory(category);
    const int kind = output->getKind();
    const int id = output->getParameter();
    if (kind & kCableAudio)
    {
        audioOutputs_[id] = output;
        audioOutputsByCategory_[category].push_back(output);
    }
    if (kind & kCableTrigger)
    {
        triggerOutputs_[id] = output;
        triggerOutputsByCategory_[category].push_back(output);
    }
    if (kind & kCableSync)
        syncOutputs_[id] = output;
}

// ---------------------------------------------------------------- dragging

void CableConnectionManager::setHighlights(bool inputs, bool on)
{
    // Only audio jacks are highlighted; the flag picks inputs or outputs.
    if (inputs)
        for (auto& [parameter, input] : audioInputs_)
            input->setHighLight(on);
    else
        for (auto& [id, output] : audioOutputs_)
            output->setHighLight(on);
}

void CableConnectionManager::startCable(ACableInput* input, int x, int y)
{
    const int value = static_cast<int>(input->getValue());
    sourceInput_ = nullptr;
    sourceOutput_ = nullptr;
    // A plugged input comes off as soon as the drag starts. If its output is known the drag is
    // re-anchored at that output and the inputs are highlighted, so the cable can be moved to
    // another input; dropping it anywhere else leaves the input unplugged.
    auto found = value >= 0 ? audioOutputs_.find(value) : audioOutputs_.end();
    if (value >= 0)
        input->setValue(static_cast<float>(kCableNotConnected));  // the cable comes off at once
    if (found != audioOutputs_.end())
    {
        setHighlights(true, true);
        sourceOutput_ = found->second;
        start_ = sourceOutput_->centre();
    }
    else
    {
        // Not connected, or connected to an output no jack shows: the drag
        // starts from the input itself.
        setHighlights(false, true);
        sourceInput_ = input;
        start_ = input->centre();
    }
    end_ = CPoint(x, y);
    if (gi_ != nullptr && gi_->contentPanel != nullptr)
        gi_->contentPanel->setAutoScroll(true);
    dragging_ = true;
}

void CableConnectionManager::startCable(ACableOutput* output, int x, int y)
{
    setHighlights(true, true);
    if (gi_ != nullptr && gi_->contentPanel != nullptr)
        gi_->contentPanel->setAutoScroll(true);
    sourceInput_ = nullptr;
    sourceOutput_ = output;
    start_ = output->centre();
    end_ = CPoint(x, y);
    dragging_ = true;
}

void CableConnectionManager::dragCable(int x, int y)
{
    if (!dragging_)
        return;
    end_ = CPoint(x, y);
    if (dragged_ != nullptr)
        dragged_->setEndPos(x, y);
}

void CableConnectionManager::endCable(int x, int y)
{
    if (!dragging_)
        return;
    if (dragged_ != nullptr)
        dragged_->setFingerImmunity(false);
    APanel* content = gi_ != nullptr ? gi_->contentPanel : nullptr;
    if (content != nullptr)
        content->setAutoScroll(false);
    // A connection is made only when the drop lands on a jack of the opposite direction: an input
    // source takes the output's id, an output source writes its id into the target input. Any
    // other drop connects nothing.
    AComponent* target = content != nullptr ? content->getComponentAt(x, y) : nullptr;
    if (sourceInput_ != nullptr)
    {
        setHighlights(false, false);
        if (target != nullptr && target->getComponentType() == kComponentOutputJack)
            sourceInput_->setValue(static_cast<float>(static_cast<ACableOutput*>(target)->getParameter()));
    }
    else if (sourceOutput_ != nullptr)
    {
        setHighlights(true, false);
        if (target != nullptr && target->getComponentType() == kComponentInputJack)
            static_cast<ACableInput*>(target)->setValue(static_cast<float>(sourceOutput_->getParameter()));
    }
    dragging_ = false;
    dragged_ = nullptr;
    sourceInput_ = nullptr;
    sourceOutput_ = nullptr;
}

ACableOutput* CableConnectionManager::getOutputConnectorAt(int x, int y)
{
    if (gi_ == nullptr || gi_->contentPanel == nullptr)
        return nullptr;
    AComponent* c = gi_->contentPanel->getComponentAt(x, y);
    return c != nullptr && c->getComponentType() == kComponentOutputJack ? static_cast<ACableOutput*>(c) : nullptr;
}

ACableInput* CableConnectionManager::getInputConnectorAt(int x, int y)
{
    if (gi_ == nullptr || gi_->contentPanel == nullptr)
        return nullptr;
    AComponent* c = gi_->contentPanel->getComponentAt(x, y);
    return c != nullptr && c->getComponentType() == kComponentInputJack ? static_cast<ACableInput*>(c) : nullptr;
}

// ---------------------------------------------------------------- menus

COptionMenu*& CableConnectionManager::menuFor(int tag)
{
    // Returns a reference so ensureMenu can create the menu in its slot.
    switch (tag)
    {
    case kMenuInputs:
        return inputsMenu_;
    case kMenuAudioOutputs:
        return audioOutputsMenu_;
    case kMenuTriggerOutputs:
        return triggerOutputsMenu_;
    default:
        return syncOutputsMenu_;
    }
}

COptionMenu* CableConnectionManager::ensureMenu(int tag, bool& fresh)
{
    COptionMenu*& menu = menuFor(tag);
    // A menu is rebuilt when it does not exist yet or its flag is set; the flag is cleared here so
    // the next call reuses the entries.
    fresh = menu == nullptr || rebuild_[rebuildSlot(tag)];
    if (menu == nullptr)
        menu = new COptionMenu(CRect(0, 0, 0, 0), this, tag);
    rebuild_[rebuildSlot(tag)] = false;
    if (fresh)
        menu->removeAllEntry();
    return menu;
}

template<typename Jack>
COptionMenu* CableConnectionManager::categoryContainer(const std::map<std::string, std::vector<Jack*>>& byCategory,
                                                       int tag)
{
    // One submenu per category, holding only enabled jacks, with each entry's parameter kept by
    // the AOptionMenu; categories with no enabled jack are left out. The submenus carry the tag
    // valueChanged switches on.
    auto* container = new COptionMenu(CRect(), this, kMenuContainer);
    for (const auto& [category, jacks] : byCategory)
    {
        auto* sub = new AOptionMenu(CRect(), tag, this, nullptr, 0);
        for (Jack* jack : jacks)
            if (jack->isEnabled())
                sub->addParamEntry(jack->getName().c_str(), jack->getParameter());
        if (sub->getNbEntries() > 0)
            container->addEntry(sub, category.c_str());
        sub->forget();  // the entry keeps it
    }
    return container;
}

void CableConnectionManager::trimAfter(COptionMenu* menu, long keep)
{
    // Removes trailing entries until keep remain, so the fixed head built on a fresh menu survives
    // and the per-call tail can be appended again.
    while (menu->getNbEntries() > keep)
        menu->removeEntry(menu->getNbEntries() - 1);
}

std::string CableConnectionManager::statusLine(int value, const std::map<int, ACableOutput*>& outputs)
{
    // Negative means unplugged; a known output is shown by category and name, an id with no
    // registered jack by its number.
    if (value < 0)
        return kNotConnected;
    auto it = outputs.find(value);
    if (it != outputs.end())
        return connectedTo(it->second->getCategory(), it->second->getName());
    return "Connected to [ " + std::to_string(value) + " ]";
}

COptionMenu* CableConnectionManager::buildAudioInMenu(int outputId)
{
    bool fresh = false;
    COptionMenu* menu = ensureMenu(kMenuInputs, fresh);
    if (fresh)
    {
        COptionMenu* container = categoryContainer(audioInputsByCategory_, kMenuInputCategory);
        menu->addEntry(container, "Connect");
        container->forget();
        menu->addEntry("-");
        menu->addEntry("Remove connection");
        menu->addEntry("-");
    }
    // Keeps Connect, separator, Remove connection, separator, then lists every audio input now
    // plugged into this output, which may be several.
    trimAfter(menu, 4);
    bool any = false;
    for (auto& [parameter, input] : audioInputs_)
        if (static_cast<int>(input->getValue()) == outputId)
        {
            menu->addEntry(connectedTo(input->getCategory(), input->getName()).c_str());
            any = true;
        }
    if (!any)
        menu->addEntry(kNotConnected);
    return menu;
}

COptionMenu* CableConnectionManager::buildAudioOutMenu(int parameter, bool pluggable)
{
    bool fresh = false;
    COptionMenu* menu = ensureMenu(kMenuAudioOutputs, fresh);
    if (fresh)
    {
        COptionMenu* container = categoryContainer(audioOutputsByCategory_, kMenuOutputCategory);
        menu->addEntry(container, "Connect");
        container->forget();
    }
    // Only the Connect entry is kept: the rest depends on this jack (the Bypass entry appears when
    // pluggable) and on its current value, so it is rebuilt on each call. Remove connection sits
    // third in this and every other layout.
    trimAfter(menu, 1);
    menu->addEntry("-");
    menu->addEntry("Remove connection");
    if (pluggable)
        menu->addEntry("Bypass default connection");
    menu->addEntry("-");
    menu->addEntry(statusLine(static_cast<int>(ii_->getParameter(parameter)), audioOutputs_).c_str());
    return menu;
}

COptionMenu* CableConnectionManager::buildTriggOutMenu(int parameter)
{
    bool fresh = false;
    COptionMenu* menu = ensureMenu(kMenuTriggerOutputs, fresh);
    if (fresh)
    {
        COptionMenu* container = categoryContainer(triggerOutputsByCategory_, kMenuOutputCategory);
        menu->addEntry(container, "Connect");
        container->forget();
    }
    trimAfter(menu, 1);
    menu->addEntry("-");
    menu->addEntry("Remove connection");
    menu->addEntry("-");
    menu->addEntry(statusLine(static_cast<int>(ii_->getParameter(parameter)), triggerOutputs_).c_str());
    return menu;
}

COptionMenu* CableConnectionManager::buildSyncOutMenu(int parameter)
{
    bool fresh = false;
    COptionMenu* menu = ensureMenu(kMenuSyncOutputs, fresh);
    if (fresh)
    {
        // Sync outputs form one flat list keyed by id, without categories.
        auto* list = new AOptionMenu(CRect(), kMenuOutputCategory, this, nullptr, 0);
        for (auto& [id, output] : syncOutputs_)
            if (output->isEnabled())
                list->addParamEntry(output->getName().c_str(), id);
        menu->addEntry(list, "Connect");
        list->forget();
    }
    trimAfter(menu, 1);
    menu->addEntry("-");
    menu->addEntry("Remove connection");
    menu->addEntry("-");
    menu->addEntry(statusLine(static_cast<int>(ii_->getParameter(parameter)), syncOutputs_).c_str());
    return menu;
}

void CableConnectionManager::connectorListHasChanged()
{
    // Only marks the menus; each is rebuilt at its next request.
    for (bool& flag : rebuild_)
        flag = true;
}

COptionMenu* CableConnectionManager::getOutputConnectorMenuFor(ACableInput* input)
{
    const int kind = input->getKind();
    // Kinds are compared exactly, so a jack with several kind bits gets no menu and showMenu does
    // nothing.
    if (kind == kCableSync)
        return buildSyncOutMenu(input->getParameter());
    if (kind == kCableTrigger)
        return buildTriggOutMenu(input->getParameter());
    if (kind == kCableAudio)
        return buildAudioOutMenu(input->getParameter(), input->bouchonnable());
    return nullptr;
}

COptionMenu* CableConnectionManager::getInputConnectorMenuFor(ACableOutput* output)
{
    return output->getKind() == kCableAudio ? buildAudioInMenu(output->getParameter()) : nullptr;
}

void CableConnectionManager::showMenu(ACable* jack, COptionMenu* menu)
{
    if (menu == nullptr)
        return;
    AFrame* frame = jack->getFrame();
    if (frame == nullptr)
        return;
    const int x = jack->getAbsolutePosX(false);
    // The menu opens at the jack's absolute position, moved down by the jack's width.
    const int y = jack->getAbsolutePosY(false) + jack->getWidth();
    menu->setViewSize(CRect(x, y, x, y), false);
    menu->setMouseableArea(CRect(x, y, x, y));
    frame->showMenu(menu);
}

void CableConnectionManager::connectionMenu(ACableInput* input)
{
    menuJack_ = input;
    // The other side is set to -1, which writeInput treats as nothing to write.
    menuInput_ = input->getParameter();
    menuOutput_ = -1;
    showMenu(input, getOutputConnectorMenuFor(input));
}

void CableConnectionManager::connectionMenu(ACableOutput* output)
{
    menuJack_ = output;
    menuOutput_ = output->getParameter();
    menuInput_ = -1;
    showMenu(output, getInputConnectorMenuFor(output));
}

void CableConnectionManager::writeInput(int parameter, int value)
{
    if (parameter >= 0)
        ii_->setParameter(parameter, static_cast<float>(value));
}

void CableConnectionManager::valueChanged(CControl* control)
{
    // The menu is closed first, whatever was chosen.
    if (menuJack_ != nullptr)
    {
        if (AFrame* frame = menuJack_->getFrame())
            frame->hideMenu(false);
        menuJack_ = nullptr;
    }
    if (control == nullptr)
        return;
    // index is the chosen entry of the menu that sent the event; category submenus turn it into a
    // parameter through AOptionMenu.
    const int index = static_cast<int>(control->getValue());
    switch (control->getTag())
    {
    case kMenuInputs:
        if (index == kRemoveEntry)
            unplugOutput(menuOutput_);
        break;
    case kMenuAudioOutputs:
        if (index == kRemoveEntry)
            writeInput(menuInput_, kCableNotConnected);
        else if (index == kBypassEntry)
            writeInput(menuInput_, kCableDummyPlug);
        break;
    case kMenuInputCategory:
        // The chosen input is plugged into the output whose menu was opened.
        writeInput(static_cast<AOptionMenu*>(control)->getParameter(index), menuOutput_);
        break;
    case kMenuOutputCategory:
        // Serves the audio, trigger and sync lists alike: the input whose menu was opened takes
        // the chosen output.
        writeInput(menuInput_, static_cast<AOptionMenu*>(control)->getParameter(index));
        break;
    case kMenuTriggerOutputs:
    case kMenuSyncOutputs:
        if (index == kRemoveEntry)
            writeInput(menuInput_, kCableNotConnected);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- queries

void CableConnectionManager::unplugInput(int parameter)
{
    writeInput(parameter, kCableNotConnected);
}

void CableConnectionManager::unplugOutput(int outputId)
{
    // Unplugs every audio input plugged into this output.
    for (auto& [parameter, input] : audioInputs_)
        if (static_cast<int>(input->getValue()) == outputId)
            input->setValue(static_cast<float>(kCableNotConnected));
}

int CableConnectionManager::isInputConnected(int parameter)
{
    // Returns the raw value: the connected output's id, or negative when unplugged.
    return static_cast<int>(ii_->getParameter(parameter));
}

int CableConnectionManager::isOutputConnected(int outputId)
{
    // Returns the first, that is lowest-numbered, input plugged into the output, or -1.
    for (auto& [parameter, input] : audioInputs_)
        if (static_cast<int>(input->getValue()) == outputId)
            return parameter;
    return -1;
}

// ---------------------------------------------------------------- rebuild

void CableConnectionManager::idle(std::int64_t now, CableSetView* set)
{
    // Rebuilds at most once per kRebuildPeriodMs; lastRebuild_ only moves when a rebuild runs.
    if (now > lastRebuild_ + kRebuildPeriodMs)
    {
        lastRebuild_ = now;
        buildCables(set);
    }
}

void CableConnectionManager::buildCables(CableSetView* set)
{
    if (set == nullptr)
        return;
    // The cable set is refilled between startCableCheck and endCableCheck on every call.
    set->startCableCheck();
    std::map<int, int> dangling;
    for (auto& [parameter, input] : audioInputs_)
    {
        const int value = static_cast<int>(input->getValue());
        if (value < 0)
            continue;
        auto found = audioOutputs_.find(value);
        if (found == audioOutputs_.end())
        {
            // reported_ is replaced by this round's dangling map, so a missing target is logged
            // once, again if the input changes to another missing output, and again if it dangles
            // after having resolved. Example: input 7 to missing 12 logs once; switching to
            // missing 13 logs again.
            dangling[parameter] = value;
            auto seen = reported_.find(parameter);
            if (seen == reported_.end() || seen->second != value)
            {
                // Reported once per change, not at every rebuild.
                char line[96];
                std::snprintf(line, sizeof line, "WARNING : connection %d -> %d output not found", parameter, value);
                juce::Logger::writeToLog(line);
                ++warnings_;
            }
            continue;
        }
        const CPoint a = input->centre();
        const CPoint b = found->second->centre();
        if (Cable* c = set->addCable(a.h, a.v, b.h, b.v, input))
            c->setFlavor(found->second->getFlavor());
    }
    reported_ = dangling;
    // The dragged cable is added last, selected and given finger immunity; its pointer is kept so
    // dragCable can move its end, and is null if the set refused it. Its flavour comes from the
    // source output, or the default when the drag started from an input.
    if (dragging_)
    {
        Cable* c = set->addCable(start_.h, start_.v, end_.h, end_.v, sourceInput_);
        if (c != nullptr)
        {
            c->setFlavor(sourceOutput_ != nullptr ? sourceOutput_->getFlavor() : ACableOutput::kDefaultFlavour);
            c->setFingerImmunity(true);
            set->setSelectedCable(c);
        }
        dragged_ = c;
    }
    set->endCableCheck();
}
