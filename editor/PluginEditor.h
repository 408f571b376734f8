#pragma once

#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The rack editor. It installs the processor's two change callbacks and
// removes them again, so a processor without an editor calls no editor code.
class ZorlinEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZorlinEditor (ZorlinProcessor& p);
    ~ZorlinEditor() override;

    void paint (juce::Graphics& g) override;

    int patchChanges = 0;
    int cabinetChanges = 0;

private:
    ZorlinProcessor& processor;
};
