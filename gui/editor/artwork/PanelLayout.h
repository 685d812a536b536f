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

/// The module (section of a panel) a widget belongs to: the skin frames each
/// module's widgets and prints its name over them.
enum class Module
{
    External,
    EnvFollow,
    RingMod,
    Osc1,
    Osc2,
    Osc3,
    Filter,
    Adsr,
    Ar,
    Vca,
    Mixer,
    Reverb,
    Chorus,
    Delay,
    Noise,
    Processor,
    SampleHold,  ///< the sample and hold with the electronic switch beside it
    Tracking,
    Voice,
    Lfo,
    Steps,
    SeqClock,
    SeqOut,
    Keyboard,
    None,  ///< in no module (the doors' buttons)
};

/// The colour family of a module.
enum class Hue
{
    Oscillator,
    Filter,
    Envelope,
    Modulation,
    Sequencer,
    Effects,
    Utility,
};

struct ModuleInfo
{
    Module module;
    Panel panel;
    const char* header;  ///< the name printed over the module
    Hue hue;
};

/// Every module, in panel order.
const std::vector<ModuleInfo>& modules();
const ModuleInfo& moduleInfo(Module module);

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
    Module module;
    const char* label;  ///< the printed name ("" for lamps and for widgets named by a caption)
};

/// Where a printed name goes relative to what it names.
enum class Side
{
    Below,
    Above,
    Left,
    Right,
    Between,  ///< in the free band between the widgets of a column (a caption only)
};

/// A name printed once for several widgets (a column of a grid, a pair of
/// sliders) or for a widget outside the table (a door's button): the text
/// and the rectangle, in the module panel, of what it names.
struct Caption
{
    Panel panel;
    const char* text;
    int x, y, w, h;
    Side side;
    Module module;
};

/// Every caption of the three panels.
const std::vector<Caption>& captions();

/// The content panel's layout: the toolbar strip above it in the skin picture
/// and the top of each module panel in the content panel.
constexpr int kToolbarHeight = 27;
constexpr int kSynthTop = 53;
constexpr int kSequencerTop = 543;
constexpr int kKeyboardTop = 823;
constexpr int kSynthPanelHeight = 490;
constexpr int kSequencerPanelHeight = 280;
constexpr int kKeyboardPanelHeight = 270;

/// A rectangle in whole pixels.
struct Box
{
    int x, y, w, h;
};

/// One of the synthesizer panel's doors: the rectangle its picture covers in
/// the content panel (the door is drawn into the content panel's drawing
/// context) and the hit zone, in the synthesizer panel, that opens and closes
/// it.
struct Door
{
    Box picture;
    Box zone;
};
constexpr Door kEffectsDoor{{42, 371, 175, 125}, {76, 440, 20, 20}};
constexpr Door kTrackingDoor{{632, 370, 247, 127}, {830, 440, 20, 20}};

/// The synthesizer panel's small curve view, in the synthesizer panel.
constexpr Box kCurveView{698, 334, 100, 91};
/// The keyboard panel's on-screen keyboard and the about box's hit zone.
constexpr Box kKeyboardArea{200, 57, 693, 126};
/// The dark bed the skins paint under the on-screen keyboard (its area grown
/// by 4 on every side); texts keep off it.
constexpr int kKeyboardBedMargin = 4;
constexpr Box kKeyboardBed{kKeyboardArea.x - kKeyboardBedMargin, kKeyboardArea.y - kKeyboardBedMargin,
                           kKeyboardArea.w + 2 * kKeyboardBedMargin, kKeyboardArea.h + 2 * kKeyboardBedMargin};
constexpr Box kAboutZone{773, 10, 80, 35};

/// Every widget of the three panels, in panel order.
const std::vector<LayoutEntry>& panelLayout();

/// A widget's rectangle in its module panel (its style's size).
Box widgetBox(const LayoutEntry& entry);

/// The widgets of one panel, in creation order.
std::vector<LayoutEntry> panelEntries(Panel panel);

/// Top of each module panel in the skin picture (toolbar strip included).
int panelTop(Panel panel);

}  // namespace editor::artwork
