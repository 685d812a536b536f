/*
 * Turns each row of a panel's layout table into a widget: knobs, sliders, switches, kick buttons,
 * lamps and buttons go to the toolkit's factories, and jacks go to the three jack factories here.
 * Each jack gets the connector look of its style, a location and a category, and is added to the
 * panel. When the instrument has a connection manager, the jack is also registered with it.
 * createWidgets walks the table in order and hands each result to widgetCreated, which subclasses
 * may override.
 */
#include "Vyr7391ModulePanel.h"

#include "AButton.h"
#include "AKnob.h"
#include "ASlider.h"
#include "ASwitch.h"
#include "CableConnectionManager.h"

using editor::artwork::Kind;
using editor::artwork::LayoutEntry;

Vyr7391ModulePanel::Vyr7391ModulePanel(InstrumentInterface* ii, GuiInterface* gi)
    : APanel(ii, gi)
{}

Vyr7391ModulePanel::~Vyr7391ModulePanel()
{
    removeDeleteAllComponents();
}

// The shared tail of the three jack factories; it returns the jack so that they can return it in
// turn.
template<typename Jack> Jack* Vyr7391ModulePanel::placeJack(Jack* jack, const std::string& category, int px, int py)
{
    jack->setLocation(px, py);
    jack->setCategory(category);
    addComponent(jack);
    return jack;
}

ACableOutput* Vyr7391ModulePanel::CreateAudioOutCable(int output, const std::string& name, const std::string& category,
                                                      int px, int py, int flavour)
{
    // An output jack is registered before it is placed and also takes its flavour; the two input
    // factories place first and register after.
    auto* jack = new ACableOutput(gui->GetConnectorStyle(kOutputJackStyle), instrument, output, name, kCableAudio);
    // With no connection manager the jack is still placed and shown, but it is not registered.
    if (CableConnectionManager* manager = instrument->getConnectionManager())
        manager->registerOutputConnector(jack, category);
    jack->setFlavor(flavour);
    return placeJack(jack, category, px, py);
}

ACableInput* Vyr7391ModulePanel::CreateAudioInCable(int parameter, const std::string& name, const std::string& category,
                                                    int px, int py)
{
    auto* jack = new ACableInput(gui->GetConnectorStyle(kInputJackStyle), instrument, parameter, name, kCableAudio);
    placeJack(jack, category, px, py);
    if (CableConnectionManager* manager = instrument->getConnectionManager())
        manager->registerInputConnector(jack, category);
    return jack;
}

AModulationInput* Vyr7391ModulePanel::CreateModulInCable(int parameter, int amount, const std::string& name,
                                                         const std::string& category, int px, int py)
{
    auto* jack = new AModulationInput(gui->GetConnectorStyle(kModulationJackStyle), instrument, parameter, amount, name,
                                      kCableAudio);
    placeJack(jack, category, px, py);
    if (CableConnectionManager* manager = instrument->getConnectionManager())
        manager->registerInputConnector(jack, category);
    return jack;
}

AComponent* Vyr7391ModulePanel::createWidget(const LayoutEntry& e)
{
    // A kind that no case lists falls through to null, and that null still reaches widgetCreated.
    switch (e.kind)
    {
    case Kind::Knob:
        return CreateKnob(e.style, e.parameter, e.x, e.y);
    case Kind::Slider:
        return CreateSlider(e.style, e.parameter, e.x, e.y);
    case Kind::Switch:
        return CreateSwitch(e.style, e.parameter, e.x, e.y);
    case Kind::Kick:
        return CreateKickButton(e.style, e.parameter, e.x, e.y);
    case Kind::Lamp:
        return CreateLamp(e.style, e.parameter, e.x, e.y);
    case Kind::Button:
        return CreateButton(e.style, e.x, e.y);
    case Kind::Output:
        return CreateAudioOutCable(e.parameter, e.name, e.category, e.x, e.y, e.flavour);
    case Kind::Input:
        return CreateAudioInCable(e.parameter, e.name, e.category, e.x, e.y);
    case Kind::ModInput:
        return CreateModulInCable(e.parameter, e.amount, e.name, e.category, e.x, e.y);
    }
    return nullptr;
}

void Vyr7391ModulePanel::createWidgets(editor::artwork::Panel panel)
{
    // Rows are built and reported one at a time, in the table's order.
    for (const LayoutEntry& e : editor::artwork::panelEntries(panel))
        widgetCreated(e, createWidget(e));
}
