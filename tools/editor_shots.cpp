// Renders the instrument editor without a display, for the README's
// pictures: the three pages in the dark skin and the whole window in each
// skin, as a fresh instance shows them.
//   build/tools/editor_shots OUTPUT_FOLDER
// Writes page-top.png, page-bottom.png, skin-0.png .. skin-2.png (skin 0
// is page All at the full height) and learn-window.png (page Top while the
// plug-in learns MIDI controls, the learn window open beside the filter's
// resonance slider, which controller 71 moves). Every fixed folder goes to a temporary
// root, so the user's preferences are not touched.
#include "ControlMapClient.h"
#include "EditorPreferences.h"
#include "Frame.h"
#include "PanelLayout.h"
#include "PlatformWindow.h"
#include "Vyr7391Interface.h"
#include "Vyr7391Panel.h"
#include "Vyr7391Toolbar.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
    CVyr7391v plugin(host);
    Vyr7391vEditor& editor = *plugin.getVyrEditor();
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
    root.deleteRecursively();
    return ok ? 0 : 1;
}
