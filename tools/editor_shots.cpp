// Renders the instrument editor without a display, for gui/editor/README.md's
// pictures: the three pages in the dark skin and the whole window in each
// skin, as a fresh instance shows them.
//   build/tools/editor_shots OUTPUT_FOLDER
// Writes page-top.png, page-bottom.png, skin-0.png .. skin-2.png (skin 0
// is page All at the full height), learn-window.png (page Top while the
// plug-in learns MIDI controls, the learn window open beside the filter's
// resonance slider, which controller 71 moves) and curve-window.png (page
// Top with the tracking door open, two generators running and the curve
// window open). Every fixed folder goes to a temporary
// root, so the user's preferences are not touched.
#include "ControlMapClient.h"
#include "EditorPreferences.h"
#include "Frame.h"
#include "PanelLayout.h"
#include "PlatformWindow.h"
#include "PluginEntry.h"
#include "Vyr7391Interface.h"
#include "Vyr7391Panel.h"
#include "Vyr7391SynthPanel.h"
#include "Vyr7391Toolbar.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"
#include "VstAbi.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kFullHeight = 1120;
constexpr int kIdlePasses = 20;

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

constexpr const char* kLearnedParameter = "RESONANCE_FILTER";
constexpr int kLearnedController = 71;
constexpr const char* kConfiguration = "Studio";

/// Puts the plug-in in learn mode with a controller on the resonance slider
/// and opens the learn window beside that slider.
void openLearnWindow(Vyr7391vEditor& editor)
{
    Vyr7391Interface* ii = editor.getInterface();
    APanel* synth = editor.getContentPanel()->getSynthPanel();
    const auto entries = editor::artwork::panelEntries(editor::artwork::Panel::Synth);
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        if (std::string(entries[i].name) != kLearnedParameter)
            continue;
        ControlMapClient& client = ii->getControlMapClient();
        if (client.getCurrent() == nullptr)
            client.create(kConfiguration);
        client.setLearning(true);
        ii->assignControl(kControlCC, kLearnedController, entries[i].parameter);
        if (auto* bar = dynamic_cast<Vyr7391Toolbar*>(editor.getToolbarView()))
        {
            bar->learnMenu().updateLearnMenu(client);
            bar->learnMenu().updateLearnMode(client);
        }
        auto* slider = dynamic_cast<AAssignableComponent*>(synth->getComponents().at(i));
        if (slider != nullptr)
            ii->openLearnWindow(slider, entries[i].parameter);
        return;
    }
}

bool shoot(const std::string& path, int page, int skin, bool learning = false)
{
    vyr_editor::writePreference("page", page);
    vyr_editor::writePreference("windowheight", kFullHeight);
    vyr_editor::writePreference("skin", skin);
    CVyr7391v plugin(host, &vyr7391vGui());
    Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
    if (!editor.open(nullptr))
        return false;
    if (learning)
        openLearnWindow(editor);
    for (int i = 0; i < kIdlePasses; ++i)
    {
        editor.idle();
        juce::Thread::sleep(60);
    }
    editor.getFrame()->invalidAll();
    editor.getFrame()->redraw();
    const bool ok = editor.getFrame()->writePng(path);
    editor.close();
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    return ok;
}

/// Curves 0 and 1 drawn, generators 1 and 2 feeding the output mixer while
/// a note plays, the curve window open on curve 0.
bool shootCurves(const std::string& path)
{
    constexpr int kMixerLeftJack = 211, kMixerRightJack = 212;
    constexpr float kTracking1 = 35.0f, kTracking2 = 36.0f;
    constexpr int kTrack1Rate = 78, kTrack2Rate = 79;
    constexpr int kShowCurve0 = 268;
    constexpr int kFrames = 1024;
    constexpr int kPoints = 255;
    vyr_editor::writePreference("page", Vyr7391vEditor::kPageTop);
    vyr_editor::writePreference("windowheight", kFullHeight);
    vyr_editor::writePreference("skin", 0);
    CVyr7391v plugin(host, &vyr7391vGui());
    plugin.setSampleRate(44100.0f);
    plugin.resume();
    std::vector<float> c0(kPoints), c1(kPoints);
    for (int j = 0; j < kPoints; ++j)
    {
        const float t = float(j) / float(kPoints - 1);
        c0[std::size_t(j)] = t < 0.3f ? -0.7f + 3.0f * t
            : t < 0.6f                ? 0.6f * std::sin(t * 40.0f)
                                      : 0.8f - 2.0f * (t - 0.6f);
        c1[std::size_t(j)] = 0.5f * std::cos(t * 6.2831853f);
    }
    plugin.SetCurve(0, c0.data());
    plugin.SetCurve(1, c1.data());
    plugin.setParameter(kMixerRightJack, kTracking1);
    plugin.setParameter(kMixerLeftJack, kTracking2);
    plugin.setParameter(kTrack1Rate, 0.3f);
    plugin.setParameter(kTrack2Rate, 0.25f);
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof(VstMidiEvent);
    note.midiData[0] = char(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&note);
    plugin.processEvents(&events);

    Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
    if (!editor.open(nullptr))
        return false;
    auto* synth = dynamic_cast<Vyr7391SynthPanel*>(editor.getContentPanel()->getSynthPanel());
    if (synth == nullptr)
        return false;
    synth->ClicInZone(Vyr7391SynthPanel::kTrackingZone);
    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[] = {left.data(), right.data()};
    for (int i = 0; i < kIdlePasses * 2; ++i)
    {
        plugin.processReplacing(nullptr, outputs, kFrames);
        if (i == kIdlePasses)
            plugin.setParameter(kShowCurve0, 1.0f);
        editor.idle();
        juce::Thread::sleep(60);
    }
    editor.getFrame()->invalidAll();
    editor.getFrame()->redraw();
    const bool ok = editor.getFrame()->writePng(path);
    editor.close();
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: editor_shots OUTPUT_FOLDER\n");
        return 2;
    }
    const juce::File root = juce::File::createTempFile("editor-shots");
    root.createDirectory();
    setenv("VYR7391_ROOT", root.getFullPathName().toRawUTF8(), 1);
    setenv("HOME", root.getFullPathName().toRawUTF8(), 1);
    drawing::setForceHeadless(true);
    const std::string out = argv[1];
    bool ok = shoot(out + "/page-top.png", Vyr7391vEditor::kPageTop, 0);
    ok = shoot(out + "/page-bottom.png", Vyr7391vEditor::kPageBottom, 0) && ok;
    ok = shoot(out + "/learn-window.png", Vyr7391vEditor::kPageTop, 0, true) && ok;
    for (int skin = 0; skin < 3; ++skin)
        ok = shoot(out + "/skin-" + std::to_string(skin) + ".png", Vyr7391vEditor::kPageAll, skin) && ok;
    ok = shootCurves(out + "/curve-window.png") && ok;
    root.deleteRecursively();
    return ok ? 0 : 1;
}
