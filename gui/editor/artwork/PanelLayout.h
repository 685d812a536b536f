// Where the editor's widgets sit on its three module panels, as the artwork
// needs it: the painted skins print each control's label and each jack's
// socket and name at these positions.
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

struct LayoutEntry
{
    Panel panel;
    Kind kind;
    int style;
    const char* category;  ///< the jack's module ("" for other widgets)
    const char* name;      ///< parameter name, or the jack's name
    int x, y;              ///< in the module panel
};

/// Every widget of the three panels, in panel order.
const std::vector<LayoutEntry>& panelLayout();

/// Top of each module panel in the skin picture (toolbar strip included).
int panelTop(Panel panel);

}  // namespace editor::artwork
