/*
 * Builds the sequencer panel from the artwork layout and deletes its children when destroyed.
 */
#include "Vyr7391SequencerPanel.h"

Vyr7391SequencerPanel::Vyr7391SequencerPanel(InstrumentInterface* ii, GuiInterface* gi)
    : Vyr7391ModulePanel(ii, gi)
{
    createWidgets(editor::artwork::Panel::Sequencer);
}

Vyr7391SequencerPanel::~Vyr7391SequencerPanel()
{
    removeDeleteAllComponents();
}
