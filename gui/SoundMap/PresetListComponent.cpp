/*
 * Shows the cache entries as a sortable table with name, instrument, author and snap columns, and
 * keeps the table's selection in step with the highlighted preset. rows holds pointers into the
 * cache's entries, filtered by the instrument mask and sorted by sortColumn. Every change of
 * cache, mask or sort order goes through rebuildList, which must run again whenever those entries
 * change. highlightPreset comes from outside, and selectedRowsChanged reports user picks to
 * presetSelector. One shared typeIcon button paints the icon of every row.
 */
#include "PresetListComponent.h"

#include "CMapLookAndFeel.h"
#include "InstrumentTypes.h"
#include "Morphing.h"

#include <algorithm>
#include <cstring>

namespace {
struct Column
{
    int id;
    const char* title;
    int width;
};
const Column kColumns[] = {
    {CPresetListComponent::kColumnName, "Name", 235},
    {CPresetListComponent::kColumnInstrument, "Instrument", 80},
    {CPresetListComponent::kColumnAuthor, "Author", 125},
    {CPresetListComponent::kColumnSnap, "Snap", 60},
};
constexpr int kColumnFlags = juce::TableHeaderComponent::defaultFlags;  // 0x1f
constexpr int kMinColumnWidth = 30;
constexpr int kIconSize = 12, kIconX = 2, kIconY = 4;
constexpr int kNameOffset = 16, kTextInset = 2, kTextRightMargin = 4;
const juce::Colour kSeparator = juce::Colours::black.withAlpha(0.2f);
// The compass label number of each slot (North #2, East #4, South #3, West #1).
constexpr int kSnapLabel[kMorphSlotCount] = {2, 4, 3, 1};

int compare(int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}
}  // namespace

CPresetListComponent::CPresetListComponent()
    : typeIcon(std::make_unique<PresetMapButton>("type icon"))
    , table(std::make_unique<juce::TableListBox>("preset list", this))
{
    typeIcon->setSize(kIconSize, kIconSize);
    table->setName("presets");
    table->setColour(juce::ListBox::outlineColourId, juce::Colours::grey);
    table->setOutlineThickness(1);
    for (const Column& c : kColumns)
        table->getHeader().addColumn(c.title, c.id, c.width, kMinColumnWidth, -1, kColumnFlags);
    addAndMakeVisible(*table);
    setSize(kSize, kSize);
}

CPresetListComponent::~CPresetListComponent()
{
    // The table holds this object as its model, so the model is cleared before the table is torn
    // down. This keeps the table from calling back into a half-destroyed list.
    table->setModel(nullptr);
}

void CPresetListComponent::setPresetCache(const CPresetCache* newCache)
{
    cache = newCache;
    rebuildList();
}

void CPresetListComponent::updateInstVisibility(int newMask)
{
    mask = static_cast<uint32_t>(newMask);
    rebuildList();
}

void CPresetListComponent::rebuildList()
{
    rows.clear();
    if (cache != nullptr)
        for (const CPresetCacheEntry& e : cache->entries)
            if ((mask & (1u << ValidInstrumentType(e.type))) != 0)
                rows.push_back(&e);
    // A positive sortColumn sorts ascending and a negative one sorts descending. A value of 0
    // keeps the cache order.
    if (sortColumn != 0)
        std::sort(rows.begin(), rows.end(), PresetSorter(*this, std::abs(sortColumn), sortColumn < 0));
    table->updateContent();
    selectHighlightedRow();
    table->repaint();
}

void CPresetListComponent::selectHighlightedRow()
{
    const auto it = std::find(rows.begin(), rows.end(), highlighted);
    if (highlighted == nullptr || it == rows.end())
        return;
    const int row = static_cast<int>(it - rows.begin());
    // selectRow is skipped when that row is already the only selected one, so no selection change
    // is raised for it.
    if (!(table->getNumSelectedRows() == 1 && table->isRowSelected(row)))
        table->selectRow(row);
    table->scrollToEnsureRowIsOnscreen(row);
}

void CPresetListComponent::highlightPreset(const CPresetCacheEntry* entry)
{
    // highlighted is set before selecting. The resulting selectedRowsChanged then finds entry ==
    // highlighted and does not call presetSelector back.
    highlighted = entry;
    selectHighlightedRow();
    table->repaint();
}

int CPresetListComponent::getSnapPresetIndex(const CPresetCacheEntry* entry) const
{
    // Answers 0 when the entry is in no slot, or when no slots are set.
    if (snapSlots == nullptr || entry == nullptr)
        return 0;
    for (int k = 0; k < kMorphSlotCount; ++k)
        if (snapSlots[k] == entry)
            return kSnapLabel[k];
    return 0;
}

bool CPresetListComponent::isRowHilited(int row) const
{
    return row >= 0 && row < static_cast<int>(rows.size()) && rows[static_cast<size_t>(row)] == highlighted
        && highlighted != nullptr;
}

int CPresetListComponent::getNumRows()
{
    return static_cast<int>(rows.size());
}

void CPresetListComponent::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    if (isRowHilited(row))
        g.fillAll(findColour(juce::ListBox::textColourId));
}

juce::String CPresetListComponent::cellText(int row, int columnId) const
{
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return "xxx";
    const CPresetCacheEntry& e = *rows[static_cast<size_t>(row)];
    switch (columnId)
    {
    case kColumnName:
        return juce::String(e.name);
    case kColumnInstrument:
        return sInstNames[ValidInstrumentType(e.type)];
    case kColumnAuthor:
        return juce::String(e.author);
    case kColumnSnap:
    {
        const int label = getSnapPresetIndex(&e);
        // A labelled entry shows as "*" plus its label, for example "*4". Any other entry shows
        // two spaces.
        return label != 0 ? "*" + juce::String(label) : juce::String("  ");
    }
    default:
        return "xxx";
    }
}

void CPresetListComponent::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const bool hilited = isRowHilited(row);
    const int offset = columnId == kColumnName ? kNameOffset : 0;
    if (columnId == kColumnName && row >= 0 && row < static_cast<int>(rows.size()))
    {
        // The single icon button is restyled for each row before painting. ScopedSaveState puts
        // the origin back so that the text is not shifted by (2, 4).
        typeIcon->setType(rows[static_cast<size_t>(row)]->type);
        typeIcon->setToggleState(hilited, juce::dontSendNotification);
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(kIconX, kIconY);
        typeIcon->paintMarker(g, false, false);
    }
    g.setColour(findColour(hilited ? juce::ListBox::backgroundColourId : juce::ListBox::textColourId));
    // The name column's text starts past the 12-pixel icon. With width 235, it is drawn from x 18
    // with width 235 - 4 - 16 = 215.
    g.drawText(cellText(row, columnId), offset + kTextInset, 0, width - kTextRightMargin - offset, height,
               juce::Justification::centredLeft, true);
    g.setColour(kSeparator);
    g.fillRect(width - 1, 0, 1, height);
}

void CPresetListComponent::sortOrderChanged(int columnId, bool isForwards)
{
    // Example: column 3 forwards gives 3, and backwards gives -3.
    sortColumn = isForwards ? columnId : -columnId;
    rebuildList();
}

void CPresetListComponent::selectedRowsChanged(int lastRowSelected)
{
    // Out-of-range rows are ignored, as is -1 when nothing is selected.
    if (lastRowSelected < 0 || lastRowSelected >= static_cast<int>(rows.size()))
        return;
    const CPresetCacheEntry* entry = rows[static_cast<size_t>(lastRowSelected)];
    if (entry == highlighted)
        return;
    if (presetSelector != nullptr)
        presetSelector->selectPreset(entry);
    highlighted = entry;
    table->repaint();
}

void CPresetListComponent::paint(juce::Graphics& g)
{
    g.fillAll(CMapLookAndFeel::kBackColor);
}

void CPresetListComponent::resized()
{
    table->setBounds(0, 0, kSize, kSize);
}

bool PresetSorter::operator()(const CPresetCacheEntry* a, const CPresetCacheEntry* b) const
{
    int c = 0;
    switch (column)
    {
    case CPresetListComponent::kColumnName:
        // strcmp compares bytes, so upper-case names sort before lower-case ones.
        c = std::strcmp(a->name, b->name);
        break;
    case CPresetListComponent::kColumnInstrument:
        c = compare(a->type, b->type);
        break;
    case CPresetListComponent::kColumnAuthor:
        c = std::strcmp(a->author, b->author);
        break;
    case CPresetListComponent::kColumnSnap:
        // Entries in no slot have label 0, so they come first when sorting ascending.
        c = compare(list.getSnapPresetIndex(a), list.getSnapPresetIndex(b));
        break;
    default:
        break;
    }
    if (descending)
        c = -c;
    // Equal keys answer false both ways, which keeps the strict ordering std::sort needs. Rows
    // that tie end up in no set order.
    return c < 0;
}
