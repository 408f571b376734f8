/*
 * Describes a front panel as plain data (a Face of jacks, controls, lamps and painted text) and
 * checks a built TablePanel against it in expectFace. Jacks are found by direction and port,
 * controls by the module key plus each entry's suffix, lamps by index, and painted rows by their
 * order in the panel's table. Each ASSERT that fails returns from expectFace at once, so the
 * closing render call runs only on a panel whose counts and lookups all held.
 */
#pragma once

// A front panel's drawing typed in as data, and the check of a built panel
// against it: titles, jacks with their ports, kinds and places, every control
// with its binding and bounds, lamps in order, sections and captions.

#include "panels/PanelTable.h"
#include "tests/panels/FrontPanelsRig.h"

#include <gtest/gtest.h>

namespace panel_testing
{

struct FaceJack
{
    juce::String label;
    zorlin::Jack::Dir dir;
    int port;
    zorlin::Port::Kind kind;
    // Compared whole, so a jack of another size fails even when its top-left matches; jackAt fills
    // in the usual size.
    juce::Rectangle<int> bounds;   // top-left and size
};

struct FaceControl   // id after the module key
{
    // Appended to the key passed to expectFace, so one Face serves any instance whose ids differ
    // only in that key.
    juce::String suffix;
    juce::String label;   // knob label or button text
    // Mini knobs, mode boxes, steppers and sliders are checked on these bounds alone; the label
    // counts only for knobs and toggles.
    juce::Rectangle<int> bounds;
    // Compared only for mode boxes, item by item in box order; the empty default expects a box
    // with no items.
    juce::StringArray items = {};
};

struct FaceText
{
    juce::String text;
    juce::Rectangle<int> bounds;
    // Height and justification are checked only for captions; sections are compared on text and
    // bounds alone.
    float height = 7.5f;
    juce::Justification justification = juce::Justification::centredLeft;
};

// Knobs, mini knobs, modes, steppers and jacks must match the panel's child counts exactly;
// toggles and sliders are only looked up, so extra ones would go unnoticed.
struct Face
{
    juce::String title, subtitle;
    std::vector<FaceControl> knobs, miniKnobs, modes, steppers, toggles, sliders;
    // In the order the panel numbers its lamps, index 0 first.
    std::vector<juce::Rectangle<int>> lamps;
    std::vector<FaceJack> jacks;
    std::vector<FaceText> sections, captions;
};

// A jack of the usual 34 x 40 size.
inline FaceJack jackAt (const juce::String& label, zorlin::Jack::Dir dir, int port, zorlin::Port::Kind kind, int x, int y)
{
    // Width and height come from Jack's own constants, so the expected size follows the
    // component's.
    return { label, dir, port, kind, { x, y, zorlin::Jack::width, zorlin::Jack::height } };
}

inline std::vector<FaceText> paintedRows (const zorlin::TablePanel& panel, zorlin::PanelRow::Kind kind)
{
    std::vector<FaceText> texts;
    // Keeps the table's order, so sections and captions must be listed as the table lists them,
    // not by their place on the face.
    for (const auto& row : panel.table())
        if (row.kind == kind)
            texts.push_back ({ row.label, row.bounds, row.textHeight, row.justification });
    return texts;
}

inline void expectFace (zorlin::TablePanel& panel, const juce::String& key, const Face& face)
{
    EXPECT_EQ (panel.title, face.title);
    EXPECT_EQ (panel.subtitle, face.subtitle);
    // Every face checked here must have showBrand off; a branded panel fails this line whatever
    // its Face holds.
    EXPECT_FALSE (panel.showBrand) << "no maker text";

    // An exact count, so a jack on the panel that the face leaves out fails here even though the
    // loop below never looks for it.
    EXPECT_EQ (childrenOf<zorlin::Jack> (panel).size(), face.jacks.size());
    for (const auto& j : face.jacks)
    {
        auto* jack = panel.jack (j.dir, j.port);
        ASSERT_NE (jack, nullptr) << j.label << " " << j.port;
        EXPECT_EQ (jack->label, j.label) << j.port;
        EXPECT_EQ (jack->kind, j.kind) << j.label;
        EXPECT_EQ (jack->getBounds(), j.bounds) << j.label;
    }

    EXPECT_EQ (childrenOf<zorlin::LabeledKnob> (panel).size(), face.knobs.size());
    for (const auto& k : face.knobs)
    {
        auto* knob = panel.knob (key + k.suffix);
        ASSERT_NE (knob, nullptr) << k.suffix;
        EXPECT_EQ (knob->label.getText(), k.label) << k.suffix;
        EXPECT_EQ (knob->getBounds(), k.bounds) << k.suffix;
    }

    EXPECT_EQ (childrenOf<zorlin::MiniKnob> (panel).size(), face.miniKnobs.size());
    for (const auto& k : face.miniKnobs)
    {
        auto* knob = panel.miniKnob (key + k.suffix);
        ASSERT_NE (knob, nullptr) << k.suffix;
        EXPECT_EQ (knob->getBounds(), k.bounds) << k.suffix;
    }

    EXPECT_EQ (childrenOf<zorlin::ModeBox> (panel).size(), face.modes.size());
    for (const auto& m : face.modes)
    {
        auto* mode = panel.modeBox (key + m.suffix);
        ASSERT_NE (mode, nullptr) << m.suffix;
        EXPECT_EQ (mode->getBounds(), m.bounds) << m.suffix;
        juce::StringArray items;
        for (int i = 0; i < mode->box.getNumItems(); ++i)
            items.add (mode->box.getItemText (i));
        EXPECT_EQ (items, m.items) << m.suffix;
    }

    EXPECT_EQ (childrenOf<zorlin::SemitoneStepper> (panel).size(), face.steppers.size());
    for (const auto& s : face.steppers)
    {
        auto* stepper = panel.stepper (key + s.suffix);
        ASSERT_NE (stepper, nullptr) << s.suffix;
        EXPECT_EQ (stepper->getBounds(), s.bounds);
    }

    for (const auto& t : face.toggles)
    {
        auto* button = panel.toggle (key + t.suffix);
        ASSERT_NE (button, nullptr) << t.suffix;
        EXPECT_EQ (button->getButtonText(), t.label) << t.suffix;
        EXPECT_EQ (button->getBounds(), t.bounds) << t.suffix;
        // A toggle must change its own state when clicked; a button that does not is reported
        // here.
        EXPECT_TRUE (button->getClickingTogglesState()) << t.suffix;
    }

    for (const auto& s : face.sliders)
    {
        auto* slider = panel.slider (key + s.suffix);
        ASSERT_NE (slider, nullptr) << s.suffix;
        EXPECT_EQ (slider->getBounds(), s.bounds) << s.suffix;
    }

    // ASSERT, so lamp(i) below is only ever called with i below lampCount.
    ASSERT_EQ (panel.lampCount(), (int) face.lamps.size());
    for (size_t i = 0; i < face.lamps.size(); ++i)
        EXPECT_EQ (panel.lamp ((int) i)->getBounds(), face.lamps[i]) << "lamp " << i;

    // Runs the same comparison twice, once for sections without the font check and once for
    // captions with it, each tuple carrying the row kind, the expected list and the font flag.
    for (const auto& [kind, expected, withFont] : { std::make_tuple (zorlin::PanelRow::Kind::Section, &face.sections, false),
                                                    std::make_tuple (zorlin::PanelRow::Kind::Caption, &face.captions, true) })
    {
        const auto actual = paintedRows (panel, kind);
        // A count mismatch returns from expectFace here, skipping the remaining rows and the
        // render below.
        ASSERT_EQ (actual.size(), expected->size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_EQ (actual[i].text, (*expected)[i].text);
            EXPECT_EQ (actual[i].bounds, (*expected)[i].bounds) << actual[i].text;
            if (withFont)
            {
                EXPECT_FLOAT_EQ (actual[i].height, (*expected)[i].height) << actual[i].text;
                EXPECT_EQ (actual[i].justification.getFlags(), (*expected)[i].justification.getFlags()) << actual[i].text;
            }
        }
    }
    render (panel);
}

} // namespace panel_testing
