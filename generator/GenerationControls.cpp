/*
 * Builds the Random settings panel over a state tree. Each control starts from its stored option,
 * read through optionPanels::shown. Its callback writes the new value straight back as a property
 * of that tree, then calls sync() to refresh the range captions and which controls are enabled.
 * The compact flag hides the controls that only the full panel has, and resized() then lays out
 * just the sound-direction rows. The lock toggles invert their keys, so a ticked lock stores
 * false.
 */
#include "generator/GenerationControls.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "generator/GenerationSettings.h"
#include "generator/MusicTables.h"
#include "generator/OptionPanels.h"
#include "modules/FlightPath.h"

namespace zorlin
{
namespace
{
    namespace keys = generation::keys;
    using optionPanels::shown;

    // The dash between the two ends of every range caption, given as UTF-8 bytes.
    const juce::String enDash { juce::CharPointer_UTF8 ("\xe2\x80\x93") };

    // Twelve names in semitone order; the key box's item index is the stored soundRoot.
    const juce::StringArray keyNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // Entry 0 of the style box is the shuffle; entry v + 1 is style v.
    constexpr int shuffleEntry = 0;
    // Equals the number of palettes, so the style box's entries run 0..palettes.size().
    constexpr int lastStyleEntry = (int) music::palettes.size();

    // The roll rounds an odd case size up to the next even one; the slider
    // shows what the roll would use.
    int evenSize (int spaces)
    {
        // Adding the low bit rounds an odd size up: 5 becomes 6, 23 becomes 24, and 25 becomes 26,
        // which is then held to 24.
        return juce::jlimit (4, 24, spaces + (spaces & 1));
    }

    // Both thumbs are set without notification, so building the panel writes nothing back to the
    // state.
    void setUpRange (juce::Slider& slider, const char* name, double lo, double hi, double step, double min, double max)
    {
        slider.setName (name);
        optionPanels::styleSlider (slider);
        slider.setSliderStyle (juce::Slider::TwoValueHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (lo, hi, step);
        slider.setMinAndMaxValues (min, max, juce::dontSendNotification);
    }

    // Items get ids from 1, but the stored value is an index from 0. An out-of-range index selects
    // the nearest end item, so a stored 15 in the twelve-key box selects B.
    void setUpBox (juce::ComboBox& box, const char* name, const juce::StringArray& items, int entry)
    {
        box.setName (name);
        box.addItemList (items, 1);
        box.setSelectedItemIndex (juce::jlimit (0, items.size() - 1, entry), juce::dontSendNotification);
    }

    // Every label gets the heading colour; 13 px is the default height, and the note passes 12.
    void setUpLabel (juce::Label& label, const juce::String& text, float height = 13.0f)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (fonts::make (height));
        label.setColour (juce::Label::textColourId, juce::Colour (optionPanels::headingColour));
    }

    // A stored -1 (shuffle) maps to entry 0 and style v maps to entry v + 1. Anything below -1,
    // such as -5, is first held to -1 and so also lands on the shuffle.
    int styleEntry (int stored)
    {
        return juce::jlimit (shuffleEntry - 1, lastStyleEntry - 1, stored) + 1;
    }
} // namespace

GenerationControls::GenerationControls (juce::ValueTree stateToUse, bool compactForm)
    : compact (compactForm), state (std::move (stateToUse))
{
    setName ("Random settings");

    // Adds a child, hidden in the compact form when it belongs to the full one only.
    const auto add = [this] (juce::Component& c, bool fullOnly)
    {
        addChildComponent (c);
        // A child hidden here is never placed either, because the compact branch of resized()
        // returns before the full-only rows.
        c.setVisible (! (fullOnly && compact));
    };
    // A range stores both ends, sizes and tempos as whole numbers.
    const auto storesRange = [this] (juce::Slider& slider, const auto& minOption, const auto& maxOption, bool whole)
    {
        // Both ends are written whenever either thumb moves. With `whole`, each end is rounded, so
        // 119.6 stores 120, while density keeps its fraction. The captured slider is a member, so
        // the reference lives as long as the panel.
        slider.onValueChange = [this, &slider, lo = minOption.id(), hi = maxOption.id(), whole]
        {
            const auto number = [whole] (double v) { return whole ? juce::var (juce::roundToInt (v)) : juce::var (v); };
            state.setProperty (lo, number (slider.getMinValue()), nullptr);
            state.setProperty (hi, number (slider.getMaxValue()), nullptr);
            sync();
        };
    };
    const auto storesIndex = [this] (juce::ComboBox& box, const generation::IntOption& option)
    {
        // Stores the item index, so picking "D" in the key box stores 2.
        box.onChange = [this, &box, id = option.id()]
        {
            state.setProperty (id, box.getSelectedItemIndex(), nullptr);
            sync();
        };
    };

    setUpLabel (title, "RANDOM / shape the next discovery");
    title.setFont (fonts::make (15.0f, true));
    title.setColour (juce::Label::textColourId, colours::accent);
    add (title, true);

    const struct
    {
        juce::ToggleButton& toggle;
        const generation::BoolOption& option;
    } locks[] { { lockRack, keys::randCaseSize }, { lockPanels, keys::randTheme }, { lockCables, keys::randCableWay } };
    for (const auto& lock : locks)
    {
        // The toggle says "locked"; the key says "may change".
        optionPanels::styleToggle (lock.toggle);
        // The default key value true ("may change") shows as an unticked lock.
        lock.toggle.setToggleState (! shown (state, lock.option), juce::dontSendNotification);
        lock.toggle.onClick = [this, &toggle = lock.toggle, id = lock.option.id()]
        {
            // Ticking the lock stores false, so the roll may no longer change that part.
            state.setProperty (id, ! toggle.getToggleState(), nullptr);
            sync();
        };
        add (lock.toggle, true);
    }

    add (rackRange, true);
    // Step 2 from 4 allows only 4, 6, …, 24; a stored odd bound such as 5 shows as 6.
    setUpRange (rackSize, "Random rack size range", 4.0, 24.0, 2.0,
                evenSize (shown (state, keys::randSizeMin)), evenSize (shown (state, keys::randSizeMax)));
    storesRange (rackSize, keys::randSizeMin, keys::randSizeMax, true);
    add (rackSize, true);

    add (densityRange, true);
    setUpRange (density, "Random cable density range", 0.05, 1.0, 0.01,
                shown (state, keys::randPatchMin), shown (state, keys::randPatchMax));
    storesRange (density, keys::randPatchMin, keys::randPatchMax, false);
    add (density, true);

    setUpLabel (directionLabel, "Sound direction");
    add (directionLabel, false);
    // The item index is the stored soundDirection, 0..4, in the order of generation::directions.
    setUpBox (direction, "Sound direction", generation::directions, shown (state, keys::soundDirection));
    storesIndex (direction, keys::soundDirection);
    add (direction, false);

    setUpLabel (styleLabel, "Musical style");
    add (styleLabel, false);
    // The shuffle item comes first so that item indices match styleEntry().
    juce::StringArray styles { "Shuffle styles" };
    for (const auto& palette : music::palettes)
        styles.add (palette.name);
    setUpBox (style, "Musical style", styles, styleEntry (shown (state, keys::soundPalette)));
    // Only the roll reads the style, so nothing else needs to follow it.
    style.onChange = [this] { state.setProperty (keys::soundPalette.id(), style.getSelectedItemIndex() - 1, nullptr); };
    add (style, false);

    setUpBox (key, "Musical key", keyNames, shown (state, keys::soundRoot));
    storesIndex (key, keys::soundRoot);
    add (key, false);

    juce::StringArray scaleNames;
    for (const auto& s : FlightPath::scales())
        scaleNames.add (s.name);
    // The box index is the stored soundScale, in the order FlightPath::scales() lists them.
    setUpBox (scale, "Musical scale", scaleNames, shown (state, keys::soundScale));
    storesIndex (scale, keys::soundScale);
    add (scale, false);

    setUpLabel (keyLabel, "Key");
    add (keyLabel, false);
    setUpLabel (scaleLabel, "Scale");
    add (scaleLabel, false);

    add (tempoRange, false);
    setUpRange (tempo, "Random tempo range", 40.0, 220.0, 1.0,
                shown (state, keys::soundTempoMin), shown (state, keys::soundTempoMax));
    storesRange (tempo, keys::soundTempoMin, keys::soundTempoMax, true);
    add (tempo, false);

    const struct
    {
        juce::ToggleButton& toggle;
        const generation::BoolOption& option;
        bool fullOnly;
    } plain[] {
        { includeMidi, keys::randomMidi, true }, { reverb, keys::randReverb, true }, { delay, keys::randDelay, true },
        { varyFill, keys::randCaseVary, true }, { varyKeyScale, keys::soundVaryKeyScale, false },
    };
    for (const auto& p : plain)
    {
        optionPanels::bindToggle (p.toggle, state, p.option, [this] { sync(); });
        add (p.toggle, p.fullOnly);
    }

    setUpLabel (note, "Unlocked: rack, panels and cables change with Random. Undo restores the whole roll.", 12.0f);
    note.setColour (juce::Label::textColourId, juce::Colour (optionPanels::valueColour));
    note.setJustificationType (juce::Justification::topLeft);
    add (note, true);

    // Captions start empty; the sync() call below fills them.
    for (auto* caption : { &rackRange, &densityRange, &tempoRange })
        setUpLabel (*caption, {});

    // Runs once every control holds its stored value, so captions and enable states match the
    // state before the panel is first shown.
    sync();
    setSize (width, compact ? compactHeight : fullHeight);
}

juce::String GenerationControls::rackCaption (int lo, int hi)
{
    // For example, rackCaption (4, 24) gives "Rack range: 4–24 spaces".
    return "Rack range: " + juce::String (lo) + enDash + juce::String (hi) + " spaces";
}

juce::String GenerationControls::densityCaption (double lo, double hi)
{
    // Fractions become whole percentages, so 0.12 and 1.0 give "Cable density: 12–100%".
    return "Cable density: " + juce::String (juce::roundToInt (lo * 100.0)) + enDash
           + juce::String (juce::roundToInt (hi * 100.0)) + "%";
}

juce::String GenerationControls::tempoCaption (int lo, int hi)
{
    return "Tempo: " + juce::String (lo) + enDash + juce::String (hi) + " BPM / follows MIDI clock";
}

void GenerationControls::sync()
{
    // A ticked rack lock only disables the slider; the stored range stays as it is.
    rackSize.setEnabled (! lockRack.getToggleState());
    // Captions are built from the sliders, not the state, so they always match the thumbs.
    rackRange.setText (rackCaption (juce::roundToInt (rackSize.getMinValue()), juce::roundToInt (rackSize.getMaxValue())),
                       juce::dontSendNotification);
    densityRange.setText (densityCaption (density.getMinValue(), density.getMaxValue()), juce::dontSendNotification);
    tempoRange.setText (tempoCaption (juce::roundToInt (tempo.getMinValue()), juce::roundToInt (tempo.getMaxValue())),
                        juce::dontSendNotification);

    // Explore has no musical style; only the melodic directions have a key.
    const auto d = direction.getSelectedItemIndex();
    const auto musical = d != 0;
    // Indices follow generation::directions: 0 Explore, 1 Melodic, 2 Rhythmic, 3 Melodic +
    // Rhythmic, 4 Any. Rhythmic therefore enables style and tempo but not the key, scale or vary
    // toggle.
    const auto melodic = d == 1 || d == 3 || d == 4;
    style.setEnabled (musical);
    tempo.setEnabled (musical);
    varyKeyScale.setEnabled (melodic);
    // The key and scale boxes stay disabled while "Vary key & scale" is ticked, even in a melodic
    // direction.
    key.setEnabled (melodic && ! varyKeyScale.getToggleState());
    scale.setEnabled (melodic && ! varyKeyScale.getToggleState());
}

void GenerationControls::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fill));
}

void GenerationControls::resized()
{
    auto area = getLocalBounds().reduced (12);
    // Each call cuts the next strip of the given height off the top of what is left.
    const auto row = [&area] (int height) { return area.removeFromTop (height); };

    // The key and scale boxes sit under their labels, 2 px in and 4 px narrower.
    const auto keyRow = [this, &row]
    {
        auto labels = row (24);
        keyLabel.setBounds (labels.removeFromLeft (90));
        scaleLabel.setBounds (labels);
        auto boxes = row (40);
        // A 90 × 40 strip becomes a box at +2, +2 that is 86 wide and 36 high, leaving 2 px free
        // on each side.
        const auto box = [] (juce::Rectangle<int> r) { return r.withTrimmedLeft (2).withTrimmedTop (2).withWidth (r.getWidth() - 4).withHeight (36); };
        key.setBounds (box (boxes.removeFromLeft (90)));
        scale.setBounds (box (boxes));
    };

    // The compact form places only the sound rows; the hidden full-only controls get no bounds.
    if (compact)
    {
        directionLabel.setBounds (row (22));
        direction.setBounds (row (42));
        styleLabel.setBounds (row (22));
        style.setBounds (row (42));
        varyKeyScale.setBounds (row (32));
        keyRow();
        tempoRange.setBounds (row (22));
        tempo.setBounds (row (44));
        return;
    }

    title.setBounds (row (30));
    auto locks = row (40);
    // Three equal columns: the first third, then half of what remains, then the rest. At the inner
    // width of 364 px this gives 121, 121 and 122 px.
    lockRack.setBounds (locks.removeFromLeft (locks.getWidth() / 3));
    lockPanels.setBounds (locks.removeFromLeft (locks.getWidth() / 2));
    lockCables.setBounds (locks);
    rackRange.setBounds (row (24));
    rackSize.setBounds (row (42));
    directionLabel.setBounds (row (22));
    direction.setBounds (row (42));
    // An 8 px gap between the direction rows and the style rows.
    row (8);
    styleLabel.setBounds (row (22));
    style.setBounds (row (42));
    varyKeyScale.setBounds (row (32));
    keyRow();
    tempoRange.setBounds (row (22));
    tempo.setBounds (row (40));
    densityRange.setBounds (row (22));
    density.setBounds (row (40));
    varyFill.setBounds (row (32));
    auto extras = row (34);
    // MIDI gets 170 px and Delay 80 px; Reverb takes the rest of the row.
    includeMidi.setBounds (extras.removeFromLeft (170));
    delay.setBounds (extras.removeFromLeft (80));
    reverb.setBounds (extras);
    // The note fills whatever height is left below the last row.
    note.setBounds (area);
}

} // namespace zorlin
