// Measures the editor panel's painted layout, page by page and skin by
// skin, as the artwork and the module panels really draw it, and prints one
// "name=value" line per figure:
//   build/tools/editor_layout_audit
// <page>.skin<N>.truncated_labels         texts cut short or left out
// <page>.skin<N>.overlapping_label_pairs  pairs of printed names that overlap
// <page>.skin<N>.labels_under_control     printed names lying under a widget
// <page>.skin<N>.crowded_row_pairs        pairs of names on one row less than 4 px apart
// <page>.skin<N>.names_nearer_other_control  names not clearly nearest their own control
// <page>.skin<N>.headers_below_first_row  module names lower than their module's first widget
// <page>.skin<N>.overlapping_frame_pairs  pairs of module frames that overlap
// <page>.skin<N>.controls_outside_frame   widgets not inside their module's frame
// <page>.skin<N>.lowest_painted_contrast  lowest contrast of a text's painted strokes against the ground
// <page>.skin<N>.unplaced_labels          names the layout found no place for
// for the pages top, bottom and all and the skins 0, 1 and 2; on standard
// error, for page all, where each fault lies. Every fixed folder goes to a
// temporary root, so the user's preferences are not touched.
#include "LayoutAudit.h"
#include "PlatformWindow.h"
#include "PluginEntry.h"
#include "SkinLayout.h"
#include "Vyr7391v.h"
#include "Vyr7391vEditor.h"
#include "VstAbi.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

int main()
{
    const juce::File root = juce::File::createTempFile("editor-audit");
    root.createDirectory();
    setenv("VYR7391_ROOT", root.getFullPathName().toRawUTF8(), 1);
    setenv("HOME", root.getFullPathName().toRawUTF8(), 1);
    drawing::setForceHeadless(true);
    int status = 1;
    {
        CVyr7391v plugin(host, &vyr7391vGui());
        Vyr7391vEditor& editor = *Vyr7391vEditor::of(plugin);
        if (editor.open(nullptr))
        {
            const auto widgets = vyr_editor::panelWidgets(*editor.getContentPanel());
            const struct
            {
                vyr_editor::AuditPage page;
                const char* name;
            } pages[] = {{vyr_editor::AuditPage::Top, "top"},
                         {vyr_editor::AuditPage::Bottom, "bottom"},
                         {vyr_editor::AuditPage::All, "all"}};
            for (const auto& p : pages)
                for (int skin = 0; skin < 3; ++skin)
                {
                    const auto figures = vyr_editor::auditLayout(skin, p.page, widgets);
                    const std::string prefix = std::string(p.name) + ".skin" + std::to_string(skin) + ".";
                    std::fputs(vyr_editor::formatFigures(prefix, figures).c_str(), stdout);
                    if (p.page == vyr_editor::AuditPage::All)
                        for (const std::string& finding : figures.findings)
                            std::fprintf(stderr, "skin %d: %s\n", skin, finding.c_str());
                }
            for (const std::string& name : editor::artwork::skinLayout().unplaced)
                std::fprintf(stderr, "no place for %s\n", name.c_str());
            editor.close();
            status = 0;
        }
    }
    root.deleteRecursively();
    return status;
}
