// The Random settings panel, full and compact, on a processor's state: its
// layout and texts, the enable rules of the sound directions, what each
// control stores, and stored values it must show without writing back.

#include "generator/GenerationControls.h"
#include "generator/GenerationSettings.h"

#include "tests/generator/OptionPanelRig.h"

#include <limits>

namespace
{
using zorlin::GenerationControls;
using Rect = juce::Rectangle<int>;

// This is the dash the captions put between a range's two bounds.
const juce::String enDash { juce::CharPointer_UTF8 ("\xe2\x80\x93") };

struct RandomSettings : testing_support::OptionPanelRig
{
    // The selection is sent synchronously, so the panel's listener has stored the direction and
    // updated the enable states before the next check. The index equals the stored direction
    // value.
    static void chooseDirection (GenerationControls& panel, int direction)
    {
        panel.direction.setSelectedItemIndex (direction, juce::sendNotificationSync);
    }
};
} // namespace

TEST_F (RandomSettings, FullPanelLayoutTextsAndFill)
{
    // RandomOptions is the full panel; test 440 builds the compact form from GenerationControls
    // with true.
    zorlin::RandomOptions panel (state());
    EXPECT_EQ (panel.getName(), "Random settings");
    EXPECT_EQ (panel.getWidth(), 388);
    EXPECT_EQ (panel.getHeight(), 686);
    // The pixel near the top-left corner checks the panel's background fill.
    EXPECT_EQ (render (panel).getPixelAt (4, 4).getARGB(), 0xff171e27u);

    // Each control is paired with its expected bounds, so a layout change fails with the control's
    // name.
    const struct
    {
        juce::Component& c;
        Rect bounds;
    } placed[] {
        { panel.title, { 12, 12, 364, 30 } },        { panel.lockRack, { 12, 42, 121, 40 } },
        { panel.lockPanels, { 133, 42, 121, 40 } },  { panel.lockCables, { 254, 42, 122, 40 } },
        { panel.direction, { 12, 170, 364, 42 } },   { panel.key, { 14, 342, 86, 36 } },
        { panel.scale, { 104, 342, 270, 36 } },      { panel.tempo, { 12, 402, 364, 40 } },
        { panel.includeMidi, { 12, 536, 170, 34 } }, { panel.delay, { 182, 536, 80, 34 } },
        { panel.reverb, { 262, 536, 114, 34 } },     { panel.note, { 12, 570, 364, 104 } },
    };
    for (const auto& p : placed)
    {
        EXPECT_EQ (p.c.getBounds(), p.bounds) << p.c.getName();
        EXPECT_TRUE (p.c.isVisible());
    }

    EXPECT_EQ (panel.title.getText(), "RANDOM / shape the next discovery");
    EXPECT_EQ (panel.note.getText(), "Unlocked: rack, panels and cables change with Random. Undo restores the whole roll.");
    EXPECT_EQ (panel.rackRange.getText(), "Rack range: 4" + enDash + "24 spaces");
    EXPECT_EQ (panel.densityRange.getText(), "Cable density: 12" + enDash + "100%");
    EXPECT_EQ (panel.tempoRange.getText(), "Tempo: 60" + enDash + "160 BPM / follows MIDI clock");

    // The range sliders, combo boxes and direction list carry these names, which the failure
    // messages below also print.
    EXPECT_EQ (panel.rackSize.getName(), "Random rack size range");
    EXPECT_EQ (panel.density.getName(), "Random cable density range");
    EXPECT_EQ (panel.tempo.getName(), "Random tempo range");
    EXPECT_EQ (panel.direction.getName(), "Sound direction");
    EXPECT_EQ (panel.style.getName(), "Musical style");
    EXPECT_EQ (panel.key.getName(), "Musical key");
    EXPECT_EQ (panel.scale.getName(), "Musical scale");

    // Absent keys: direction Any, shuffled styles, C, MIN PENT, nothing locked.
    EXPECT_EQ (panel.direction.getText(), "Any");
    // With no keys stored the panel shows the defaults the generation settings read.
    EXPECT_EQ (panel.style.getText(), "Shuffle styles");
    EXPECT_EQ (panel.key.getText(), "C");
    EXPECT_EQ (panel.scale.getText(), "MIN PENT");
    // The style list has 13 entries, the shuffle plus styles counted 0 to 11, as test 504 shows.
    // The scale list has 16 entries.
    EXPECT_EQ (panel.style.getNumItems(), 13);
    EXPECT_EQ (panel.scale.getNumItems(), 16);
    // Nothing is locked, because each "may change" key reads as true when absent.
    for (auto* lock : { &panel.lockRack, &panel.lockPanels, &panel.lockCables })
        EXPECT_FALSE (lock->getToggleState()) << lock->getButtonText();
    EXPECT_TRUE (panel.varyKeyScale.getToggleState());
    EXPECT_TRUE (panel.includeMidi.getToggleState());
    EXPECT_FALSE (panel.varyFill.getToggleState());
}

TEST_F (RandomSettings, CompactPanelHoldsOnlyTheSoundDirectionRows)
{
    // The true argument builds the compact panel, which keeps only the sound-direction rows.
    GenerationControls panel (state(), true);
    EXPECT_EQ (panel.getName(), "Random settings");
    EXPECT_EQ (panel.getWidth(), 388);
    EXPECT_EQ (panel.getHeight(), 320);
    EXPECT_EQ (render (panel).getPixelAt (4, 4).getARGB(), 0xff171e27u);

    // In the compact layout the direction, key and tempo rows sit higher than in the full panel.
    EXPECT_EQ (panel.direction.getBounds(), Rect (12, 34, 364, 42));
    EXPECT_EQ (panel.key.getBounds(), Rect (14, 198, 86, 36));
    EXPECT_EQ (panel.tempo.getBounds(), Rect (12, 258, 364, 44));

    using Components = std::initializer_list<juce::Component*>;
    for (auto* shown : Components { &panel.direction, &panel.style, &panel.key, &panel.scale, &panel.tempo,
                                    &panel.tempoRange, &panel.varyKeyScale, &panel.directionLabel, &panel.keyLabel })
        EXPECT_TRUE (shown->isVisible()) << shown->getName();
    for (auto* hidden : Components { &panel.title, &panel.lockRack, &panel.lockPanels, &panel.lockCables, &panel.rackSize,
                                     &panel.density, &panel.rackRange, &panel.densityRange, &panel.includeMidi,
                                     &panel.reverb, &panel.delay, &panel.varyFill, &panel.note })
        EXPECT_FALSE (hidden->isVisible()) << hidden->getName();
}

TEST_F (RandomSettings, EachDirectionEnablesItsMusicalControls)
{
    // For each direction this table gives whether style and tempo are enabled, whether the vary
    // toggle is enabled, and whether key and scale open once vary is turned off.
    const struct
    {
        int direction;
        bool styleAndTempo, vary, keyAndScaleWhileVaryOff;
    } cases[] {
        { 0, false, false, false }, // Explore: free patching
        { 1, true, true, true },    // Melodic
        { 2, true, false, false },  // Rhythmic: a style, no key
        { 3, true, true, true },    // Melodic + Rhythmic
        { 4, true, true, true },    // Any
    };

    // The same enable rules must hold in the full layout and in the compact one.
    for (const bool compact : { false, true })
    {
        GenerationControls panel (state(), compact);
        for (const auto& c : cases)
        {
            chooseDirection (panel, c.direction);
            // Choosing an entry writes its index as the stored direction.
            EXPECT_EQ (zorlin::generation::direction (state()), c.direction);
            EXPECT_EQ (panel.style.isEnabled(), c.styleAndTempo) << c.direction;
            EXPECT_EQ (panel.tempo.isEnabled(), c.styleAndTempo) << c.direction;
            EXPECT_EQ (panel.varyKeyScale.isEnabled(), c.vary) << c.direction;

            // Key and scale only while the roll does not pick them itself.
            ASSERT_TRUE (panel.varyKeyScale.getToggleState());
            EXPECT_FALSE (panel.key.isEnabled()) << c.direction;
            EXPECT_FALSE (panel.scale.isEnabled()) << c.direction;
            if (c.vary)
            {
                // Unticking vary stores false and opens key and scale where the direction uses
                // them. The second click restores the stored true.
                click (panel.varyKeyScale);
                EXPECT_FALSE (stored ("soundVaryKeyScale"));
                EXPECT_EQ (panel.key.isEnabled(), c.keyAndScaleWhileVaryOff) << c.direction;
                EXPECT_EQ (panel.scale.isEnabled(), c.keyAndScaleWhileVaryOff) << c.direction;
                click (panel.varyKeyScale);
                EXPECT_TRUE (stored ("soundVaryKeyScale"));
            }
        }
    }
}

TEST_F (RandomSettings, ControlsStoreTheirKeys)
{
    zorlin::RandomOptions panel (state());

    // The locks show the inverse of their "may change" keys.
    click (panel.lockRack);
    EXPECT_FALSE (stored ("randCaseSize"));
    EXPECT_FALSE (panel.rackSize.isEnabled());
    click (panel.lockRack);
    EXPECT_TRUE (stored ("randCaseSize"));
    EXPECT_TRUE (panel.rackSize.isEnabled());
    click (panel.lockCables);
    EXPECT_FALSE (stored ("randCableWay"));
    // The cables lock writes only its own key, and randTheme stays absent.
    EXPECT_FALSE (has ("randTheme"));

    // Rack sizes come in steps of two within 4..24, the caption following.
    panel.rackSize.setMinAndMaxValues (6.0, 20.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.rackRange.getText(), "Rack range: 6" + enDash + "20 spaces");
    EXPECT_EQ (stored ("randSizeMin"), juce::var (6));
    EXPECT_EQ (stored ("randSizeMax"), juce::var (20));
    // A minimum of 9 is stored as an even size, as the size roll only uses even sizes.
    panel.rackSize.setMinValue (9.0, juce::sendNotificationSync);
    EXPECT_EQ ((int) stored ("randSizeMin") % 2, 0);
    // Bounds beyond 4 to 24 are stored clamped to them.
    panel.rackSize.setMinAndMaxValues (1.0, 40.0, juce::sendNotificationSync);
    EXPECT_EQ (stored ("randSizeMin"), juce::var (4));
    EXPECT_EQ (stored ("randSizeMax"), juce::var (24));

    // Density is stored as a fraction, from 0 to 1, and captioned in percent.
    panel.density.setMinAndMaxValues (0.3, 0.75, juce::sendNotificationSync);
    EXPECT_NEAR ((double) stored ("randPatchMin"), 0.3, 1.0e-9);
    EXPECT_NEAR ((double) stored ("randPatchMax"), 0.75, 1.0e-9);
    EXPECT_EQ (panel.densityRange.getText(), "Cable density: 30" + enDash + "75%");

    panel.tempo.setMinAndMaxValues (90.0, 128.0, juce::sendNotificationSync);
    EXPECT_EQ (stored ("soundTempoMin"), juce::var (90));
    EXPECT_EQ (stored ("soundTempoMax"), juce::var (128));
    EXPECT_EQ (panel.tempoRange.getText(), "Tempo: 90" + enDash + "128 BPM / follows MIDI clock");

    // Style entry 0 is the shuffle; the others count the styles from 0.
    panel.style.setText ("Swelling pads", juce::sendNotificationSync);
    // The named styles count from 0, and the shuffle entry stores −1.
    EXPECT_EQ (stored ("soundPalette"), juce::var (0));
    panel.style.setText ("Berlin school", juce::sendNotificationSync);
    EXPECT_EQ (stored ("soundPalette"), juce::var (11));
    panel.style.setText ("Shuffle styles", juce::sendNotificationSync);
    EXPECT_EQ (stored ("soundPalette"), juce::var (-1));

    panel.key.setText ("F#", juce::sendNotificationSync);
    // Keys count semitones from C, so F# stores 6.
    EXPECT_EQ (stored ("soundRoot"), juce::var (6));
    panel.scale.setText ("DORIAN", juce::sendNotificationSync);
    EXPECT_EQ (stored ("soundScale"), juce::var (5));

    const struct
    {
        juce::ToggleButton& toggle;
        const char* key;
    } plain[] { { panel.includeMidi, "randomMidi" }, { panel.reverb, "randReverb" }, { panel.delay, "randDelay" },
                { panel.varyFill, "randCaseVary" } };
    // Each plain toggle stores its new state under its own key, whatever state it started in.
    for (const auto& t : plain)
    {
        const auto before = t.toggle.getToggleState();
        click (t.toggle);
        EXPECT_EQ (stored (t.key), juce::var (! before)) << t.key;
    }
}

TEST_F (RandomSettings, TheCompactPanelSteersTheDirectionTheFullPanelShows)
{
    // The compact panel writes to the same state, so a full panel built afterwards shows its
    // choice.
    GenerationControls compact (state(), true);
    compact.direction.setText ("Rhythmic", juce::sendNotificationSync);
    EXPECT_EQ (stored ("soundDirection"), juce::var (2));

    zorlin::RandomOptions full (state());
    EXPECT_EQ (full.direction.getText(), "Rhythmic");
    // Rhythmic draws no key, so the full panel shows the vary toggle disabled, as in test 462.
    EXPECT_FALSE (full.varyKeyScale.isEnabled());
}

TEST_F (RandomSettings, StoredValuesAreShownClampedAndNeverWrittenBack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case stores one raw value, builds a panel, and gives the text the panel must show for
    // it.
    const struct
    {
        const char* why;
        const char* key;
        juce::var value;
        std::function<juce::String (GenerationControls&)> shown;
        juce::String expected;
    } cases[] {
        { "below the smallest rack", "randSizeMin", 3, [] (auto& p) { return p.rackRange.getText(); }, "Rack range: 4" + enDash + "24 spaces" },
        { "beyond the largest rack", "randSizeMin", 31, [] (auto& p) { return p.rackRange.getText(); }, "Rack range: 24" + enDash + "24 spaces" },
        { "an odd size as the roll uses it", "randSizeMax", 15, [] (auto& p) { return p.rackRange.getText(); }, "Rack range: 4" + enDash + "16 spaces" },
        { "no number: the default", "randSizeMax", "abc", [] (auto& p) { return p.rackRange.getText(); }, "Rack range: 4" + enDash + "24 spaces" },
        { "a density beyond 100 %", "randPatchMax", 7.0, [] (auto& p) { return p.densityRange.getText(); }, "Cable density: 12" + enDash + "100%" },
        { "a density that is NaN", "randPatchMin", nan, [] (auto& p) { return p.densityRange.getText(); }, "Cable density: 12" + enDash + "100%" },
        { "a tempo range upside down", "soundTempoMin", 200, [] (auto& p) { return p.tempoRange.getText(); }, "Tempo: 160" + enDash + "200 BPM / follows MIDI clock" },
        { "a negative direction", "soundDirection", -2, [] (auto& p) { return p.direction.getText(); }, "Explore" },
        { "a direction past the list", "soundDirection", 9, [] (auto& p) { return p.direction.getText(); }, "Any" },
        { "a direction that is no number", "soundDirection", "abc", [] (auto& p) { return p.direction.getText(); }, "Any" },
        { "a style past the list", "soundPalette", 42, [] (auto& p) { return p.style.getText(); }, "Berlin school" },
        { "a style beyond any int", "soundPalette", 1.0e12, [] (auto& p) { return p.style.getText(); }, "Berlin school" },
        { "a style below the list", "soundPalette", -7, [] (auto& p) { return p.style.getText(); }, "Shuffle styles" },
        { "a key past B", "soundRoot", 14, [] (auto& p) { return p.key.getText(); }, "B" },
        { "a negative scale", "soundScale", -3, [] (auto& p) { return p.scale.getText(); }, "CHROMATIC" },
        { "a lock flag that is no flag", "randCaseSize", "maybe", [] (auto& p) { return p.lockRack.getToggleState() ? "locked" : "open"; }, "open" },
    };

    for (const auto& c : cases)
    {
        // The value is stored before the panel is built, so the panel reads it when constructed.
        setOption (c.key, c.value);
        {
            // StateWrites records every key written while it is in scope. Building the panel there
            // must write nothing, not even a clamped version of what it shows.
            testing_support::StateWrites writes (state());
            zorlin::RandomOptions panel (state());
            EXPECT_EQ (c.shown (panel), c.expected) << c.why;
            EXPECT_TRUE (writes.keys.isEmpty()) << c.why << ": " << writes.keys.joinIntoString (",");
        }
        // NaN never equals itself, so a stored NaN is checked separately.
        EXPECT_TRUE (state().getProperty (c.key) == c.value || (c.value.isDouble() && std::isnan ((double) c.value)))
            << c.why << ": the stored value stays";
        // The key is removed so the next case starts from the defaults again.
        state().removeProperty (c.key, nullptr);
    }
}
