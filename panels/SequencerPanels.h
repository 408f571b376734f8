#pragma once

#include "panels/PanelTable.h"

#include <array>

namespace zorlin
{

// The scale and root lists both sequencers offer, in the modules' scale order.
const juce::StringArray& sequencerRoots();
const juce::StringArray& sequencerScales();

// "seq": two rows of sixteen stages, each a pitch knob under a lamp that
// lights on the stage now playing and over a numbered play toggle. Row B is
// row A 192 px lower.
class FlightPathPanel : public TablePanel
{
public:
    FlightPathPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                     const juce::String& moduleKey, const juce::String& tag);

    // The widgets of one row, as the table made them (the panel owns them).
    struct Row
    {
        juce::Slider* gateLength = nullptr;
        LabeledKnob* rate = nullptr;
        LabeledKnob* glide = nullptr;
        LabeledKnob* stages = nullptr;
        juce::TextButton* run = nullptr;
        juce::TextButton* quant = nullptr;
        ModeBox* root = nullptr;
        ModeBox* scale = nullptr;
        Jack* clock = nullptr;
        Jack* cv = nullptr;
        Jack* pulse = nullptr;
        std::array<MiniKnob*, 16> stageKnobs {};
        std::array<Led*, 16> lamps {};
        std::array<juce::TextButton*, 16> play {};
    };

    // Row 0 is A, 1 is B; step is the 0-based stage now playing. A step
    // outside the row leaves the whole row dark.
    void setActiveStep (int row, int step);

    const Row& row (int index) const { return rows[(size_t) juce::jlimit (0, 1, index)]; }

    static const PanelTable& table();

private:
    std::array<Row, 2> rows;
};

// "rot": twelve stages on a ring around the STAGES section's centre, stage 1
// straight up and the others following clockwise.
class OrbitPanel : public TablePanel
{
public:
    OrbitPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                const juce::String& moduleKey, const juce::String& tag);

    void paintPanel (juce::Graphics& g) override;

    void setActiveStep (int step);

    static const PanelTable& table();

    static constexpr int stageCount = 12;
    std::array<Led*, stageCount> lamps {};
};

} // namespace zorlin
