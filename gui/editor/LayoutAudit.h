// Measures the editor panel's painted layout as it is really drawn: the
// texts and module frames the skin and door pictures print (as their painter
// tells them) against the rectangles of the widgets the module panels build.
// For one page and one skin it counts cut texts, overlapping texts, texts
// printed under a widget, names of one row that run together, names nearer
// another control than their own, headers below their module's first row,
// overlapping frames, widgets outside their module's frame, and finds the
// lowest contrast of a text's painted strokes against what lies under them.
//
// Threads: the toolkit's thread (it reads the open editor's panels).
#pragma once

#include "PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

class Vyr7391Panel;

namespace vyr_editor {

enum class AuditPage
{
    Top,
    Bottom,
    All,
};

/// A widget of a module panel in the skin picture's pixels, with the module
/// it belongs to (Module::None for the widgets outside the layout table
/// other than the small curve view) and whether a reader may take a name
/// for its (every widget but the lamps and the invisible about zone).
struct AuditedWidget
{
    editor::artwork::Module module;
    juce::Rectangle<int> rect;
    bool control;
};

struct AuditFigures
{
    int truncatedLabels = 0;
    int overlappingLabelPairs = 0;
    int labelsUnderControl = 0;
    /// Pairs of names on one row (their glyphs share rows) less than
    /// kRowSpacing apart (SkinLayout.h).
    int crowdedRowPairs = 0;
    /// Names that do not read as their own control's (readsAsItsOwn,
    /// SkinLayout.h): another control lies about as near.
    int namesNearerOtherControl = 0;
    /// Module headers lower than the top of their module's first widget.
    int headersBelowFirstRow = 0;
    int overlappingFramePairs = 0;
    int controlsOutsideFrame = 0;
    /// The lowest over the texts of the contrast at least half of a text's
    /// painted stroke pixels reach against the ground under them.
    double lowestPaintedContrast = 0.0;
    /// Names the layout found no free place for (printed nowhere).
    int unplacedLabels = 0;
    /// One line for each fault counted above, saying where.
    std::vector<std::string> findings;
};

/// The widgets of the open editor's three module panels.
std::vector<AuditedWidget> panelWidgets(const Vyr7391Panel& content);

/// The rows of the skin picture a page shows in the editor window.
juce::Range<int> pageRows(AuditPage page);

/// The figures of one page and skin.
AuditFigures auditLayout(int skin, AuditPage page, const std::vector<AuditedWidget>& widgets);

/// The figures as "name=value" lines, each name prefixed with prefix.
std::string formatFigures(const std::string& prefix, const AuditFigures& figures);

}  // namespace vyr_editor
