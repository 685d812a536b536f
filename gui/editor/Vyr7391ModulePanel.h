// The common base of the editor's three module panels: the jack factories and
// the widgets built from the panel's rows of the layout table.
#pragma once

#include "ACable.h"
#include "AComponent.h"
#include "PanelLayout.h"

#include <string>

class Vyr7391ModulePanel : public APanel
{
public:
    /// Jack styles of the three jack kinds.
    static constexpr int kOutputJackStyle = 0;
    static constexpr int kInputJackStyle = 1;
    static constexpr int kModulationJackStyle = 2;

    Vyr7391ModulePanel(InstrumentInterface* ii, GuiInterface* gi);
    ~Vyr7391ModulePanel() override;

    /// An output jack for an engine output, registered under its category.
    ACableOutput* CreateAudioOutCable(int output, const std::string& name, const std::string& category, int x, int y,
                                      int flavour);
    /// An input jack for a jack parameter.
    ACableInput* CreateAudioInCable(int parameter, const std::string& name, const std::string& category, int x, int y);
    /// An input jack with a built-in amount control on a second parameter.
    AModulationInput* CreateModulInCable(int parameter, int amount, const std::string& name,
                                         const std::string& category, int x, int y);

protected:
    /// Builds the widget of one row and adds it to the panel.
    AComponent* createWidget(const editor::artwork::LayoutEntry& entry);
    /// Builds every row of the panel's table in order.
    void createWidgets(editor::artwork::Panel panel);
    /// Called for each widget built from the table.
    virtual void widgetCreated(const editor::artwork::LayoutEntry&, AComponent*) {}

private:
    template<typename Jack> Jack* placeJack(Jack* jack, const std::string& category, int x, int y);
};
