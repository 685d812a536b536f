// The sequencer panel: tuning and voice settings, the LFO and the
// sixteen-step sequencer with its lamps and clock.
#pragma once

#include "Vyr7391ModulePanel.h"

class Vyr7391SequencerPanel : public Vyr7391ModulePanel
{
public:
    static constexpr int kWidth = 920;
    static constexpr int kHeight = 280;

    Vyr7391SequencerPanel(InstrumentInterface* ii, GuiInterface* gi);
    ~Vyr7391SequencerPanel() override;
};
