// The presets as a sortable table (Name, Instrument, Author, Snap): one row
// per entry of the map's cache whose instrument type the mask shows. A row
// chosen by the user loads its preset through the browser; the preset loaded
// last is drawn inverted.
//
// Threads: message thread.
#pragma once

#include "IPresetSelector.h"
#include "PresetCache.h"
#include "PresetMapButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

class CPresetListComponent : public juce::Component, public juce::TableListBoxModel
{
public:
    enum ColumnId
    {
        kColumnName = 1,
        kColumnInstrument = 2,
        kColumnAuthor = 3,
        kColumnSnap = 4,
    };
    static constexpr uint32_t kAllInstruments = 0xfff;
    static constexpr int kSize = 512;

    /// The support is not kept.
    template<class Support>
    explicit CPresetListComponent(Support&)
        : CPresetListComponent()
    {}
    CPresetListComponent();
    ~CPresetListComponent() override;

    void setPresetSelector(IPresetSelector* selector) { presetSelector = selector; }
    /// Four entries (north, east, south, west), each may be null; not owned.
    void setSnapshotSlots(const CPresetCacheEntry* const* slots) { snapSlots = slots; }
    /// Not owned; the rows point into it.
    void setPresetCache(const CPresetCache* cache);
    void updateInstVisibility(int mask);
    void highlightPreset(const CPresetCacheEntry* entry);
    void rebuildList();

    /// 2, 4, 3 or 1 for snapshot slot 0, 1, 2 or 3 (the compass labels), else 0.
    int getSnapPresetIndex(const CPresetCacheEntry* entry) const;
    bool isRowHilited(int row) const;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    void sortOrderChanged(int columnId, bool isForwards) override;
    void selectedRowsChanged(int lastRowSelected) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // For the browser and the tests.
    juce::TableListBox& getTable() { return *table; }
    const std::vector<const CPresetCacheEntry*>& getRows() const { return rows; }
    int getSortColumn() const { return sortColumn; }
    uint32_t getMask() const { return mask; }

private:
    /// The cell's text (the type icon is painted separately).
    juce::String cellText(int row, int columnId) const;
    void selectHighlightedRow();

    IPresetSelector* presetSelector = nullptr;
    const CPresetCacheEntry* const* snapSlots = nullptr;
    const CPresetCache* cache = nullptr;
    uint32_t mask = kAllInstruments;
    int sortColumn = 0;
    std::vector<const CPresetCacheEntry*> rows;
    const CPresetCacheEntry* highlighted = nullptr;
    std::unique_ptr<PresetMapButton> typeIcon;
    std::unique_ptr<juce::TableListBox> table;
};

/// Orders rows by one column: true when a comes before b.
class PresetSorter
{
public:
    PresetSorter(const CPresetListComponent& list, int column, bool descending)
        : list(list)
        , column(column)
        , descending(descending)
    {}
    bool operator()(const CPresetCacheEntry* a, const CPresetCacheEntry* b) const;

private:
    const CPresetListComponent& list;
    int column;
    bool descending;
};
