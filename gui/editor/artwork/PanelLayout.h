// Every widget of the editor's three module panels: what it is, where it
// sits, which parameter it shows. The module panels build their widgets from
// this table, and the painted skins print each control's label and each
// jack's socket and name at the same positions.
#pragma once

#include <vector>

namespace editor::artwork {

enum class Panel
{
    Synth,
    Sequencer,
    Keyboard,
};

enum class Kind
{
    Knob,
    Slider,
    Switch,
    Kick,
    Lamp,
    Button,
    Output,
    Input,
    ModInput,
};

/// The list of the synthesizer panel a widget joins besides its panel.
enum class Group
{
    None,
    Lamps,         ///< restyled with the skin
    EffectsDoor,   ///< enabled while the effects section is on
    TrackingDoor,  ///< enabled while the tracking door is open
    SkinSwitches,  ///< their switch style follows the skin
};

struct LayoutEntry
{
    Panel panel;
    Kind kind;
    int style;
    const char* category;  ///< the jack's module ("" for other widgets)
    const char* name;      ///< parameter name, or the jack's name
    int x, y;              ///< in the module panel
    int parameter;         ///< parameter index; output identifier (outputs); LED (lamps); -1 (buttons)
    int amount;            ///< the amount parameter of a modulation input, else -1
    int flavour;           ///< the cable flavour of an output, else 0
    Group group;
};

/// Every widget of the three panels, in panel order.
const std::vector<LayoutEntry>& panelLayout();

/// The widgets of one panel, in creation order.
std::vector<LayoutEntry> panelEntries(Panel panel);

/// Top of each module panel in the skin picture (toolbar strip included).
int panelTop(Panel panel);

}  // namespace editor::artwork
