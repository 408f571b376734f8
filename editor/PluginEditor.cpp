#include "editor/PluginEditor.h"

ZorlinEditor::ZorlinEditor (ZorlinProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    processor.onPatchChanged = [this] { ++patchChanges; repaint(); };
    processor.onCabinetChanged = [this] { ++cabinetChanges; repaint(); };
    setSize (960, 600);
}

ZorlinEditor::~ZorlinEditor()
{
    processor.stopAudition();
    // A knob held while the editor closes never sends its gesture end.
    processor.abandonPatchEdits();
    processor.onPatchChanged = nullptr;
    processor.onCabinetChanged = nullptr;
}

void ZorlinEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1b1f24));
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawText ("Tidewell", getLocalBounds(), juce::Justification::centred);
}
