#pragma once

#include "panels/Jack.h"
#include "panels/Knobs.h"
#include "panels/PanelBase.h"
#include "panels/SmallWidgets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace zorlin
{

// One line of a front panel's coordinate table: what sits where and what it
// is bound to. A panel is such a table read by TablePanel; its named class
// adds only what no table can say (a lamp ring, visibility rules, live dots).
//
// `ref` names the binding by the registry's ids:
// - knobs, mini knobs, steppers, mode boxes and toggles: the parameter id
//   after the module key, e.g. ".coarse" for osc3.coarse, "{ch}.attack" for
//   envA2.attack, ".lev{ch}" for out.lev3;
// - jacks: the port's name in the module type's port table, e.g. "pitch",
//   "trig{ch}"; inputs and outputs are looked up apart.
// The tokens "{ch}" and "{n}" are filled in by repeat() (a channel strip, a
// sequencer row, a run of stages) in refs, labels, names and tooltips.
struct PanelRow
{
    enum class Kind
    {
        Knob,       // LabeledKnob (label under it, scale ring)
        MiniKnob,   // MiniKnob
        Stepper,    // SemitoneStepper
        Mode,       // ModeBox with `items`
        Toggle,     // juce::TextButton that toggles, bound to a two-state parameter
        Hold,       // HoldButton, bound to nothing: the panel wires onHold
        Lamp,       // Led
        Input,      // Jack, input port
        Output,     // Jack, output port
        Section,    // PanelBase::sectionBox with `label`
        Caption     // `label` as dim text
    };

    Kind kind = Kind::Lamp;
    juce::String ref;
    juce::Rectangle<int> bounds;    // jacks: only the top-left corner counts
    juce::String label;             // knob or jack label, button text, section label, caption text
    int capRole = 0;                // knobs
    juce::StringArray items;        // mode boxes
    juce::String name;              // component name, for buttons that need one
    juce::String tooltip;
    float textHeight = 7.5f;        // captions
    juce::Justification justification = juce::Justification::centredLeft;
    int lines = 1;                  // captions fitted over more than one line
};

using PanelTable = std::vector<PanelRow>;

// Row makers, so a table reads like the panel: position, then what it is.
namespace rows
{
    PanelRow knob (const juce::String& ref, const juce::String& label, int x, int y, int w, int h, int capRole = 0);
    PanelRow miniKnob (const juce::String& ref, int x, int y, int w, int h, int capRole = 0);
    PanelRow stepper (const juce::String& ref, int x, int y, int w, int h);
    PanelRow modeBox (const juce::String& ref, const juce::StringArray& items, int x, int y, int w, int h);
    PanelRow toggle (const juce::String& ref, const juce::String& text, int x, int y, int w, int h);
    PanelRow hold (const juce::String& text, int x, int y, int w, int h);
    PanelRow lamp (int x, int y, int w, int h);
    PanelRow input (const juce::String& port, const juce::String& label, int x, int y);
    PanelRow output (const juce::String& port, const juce::String& label, int x, int y);
    PanelRow section (const juce::String& label, int x, int y, int w, int h);
    PanelRow caption (const juce::String& text, int x, int y, int w, int h, float textHeight = 7.5f,
                      juce::Justification justification = juce::Justification::centredLeft, int lines = 1);

    // A copy of `rows` per mark, shifted by (dx, dy) per copy, with `token`
    // replaced by the mark: repeat (strip, "{ch}", numbered (4), 0, 96).
    PanelTable repeat (const PanelTable& rows, const juce::String& token, const juce::StringArray& marks, int dx, int dy);
    // "1" .. "count".
    juce::StringArray numbered (int count);
    // Tables joined in order.
    PanelTable join (std::initializer_list<PanelTable> tables);
} // namespace rows

// What in a table does not resolve against the registry and the parameter
// tree for one module instance: unknown parameters or ports, a mode box whose
// items do not match its choices, a token left unfilled. Empty when all is well.
juce::StringArray panelTableProblems (const PanelTable& table, const juce::String& typeKey,
                                      const juce::String& moduleKey, const juce::AudioProcessorValueTreeState& tree);

// A front panel built from its table: every row becomes a child (in table
// order, so later rows lie on top) placed at its bounds; sections and
// captions are drawn by paintPanel. A row that does not resolve makes no
// widget (a knob without its parameter draws no scale; a jack without its
// port is left out), so a stale table never binds the wrong thing.
class TablePanel : public PanelBase
{
public:
    TablePanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                const juce::String& moduleKey, const juce::String& typeKey,
                const juce::String& title, const juce::String& subtitle, const juce::String& tag,
                PanelTable table);
    // A panel that binds no parameter (only jacks, lamps and painted rows):
    // rows that would bind one make no widget.
    TablePanel (CableHost& host, int moduleIndex, const juce::String& moduleKey, const juce::String& typeKey,
                const juce::String& title, const juce::String& subtitle, const juce::String& tag,
                PanelTable table);
    ~TablePanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    // The widgets by what they bind (full parameter id, port) or by their
    // place among the rows of their kind; null when there is none.
    LabeledKnob* knob (const juce::String& parameterId) const;
    MiniKnob* miniKnob (const juce::String& parameterId) const;
    SemitoneStepper* stepper (const juce::String& parameterId) const;
    ModeBox* modeBox (const juce::String& parameterId) const;
    juce::TextButton* toggle (const juce::String& parameterId) const;
    Jack* jack (Jack::Dir dir, int port) const;
    HoldButton* holdButton (int index) const;
    Led* lamp (int index) const;
    int lampCount() const noexcept { return (int) lamps.size(); }

    // The component made for row i, or null for a row that makes none.
    juce::Component* widget (size_t row) const;

    const PanelTable& table() const noexcept { return rowsTable; }

    juce::AudioProcessorValueTreeState* const tree;   // null for a panel that binds no parameter
    CableHost& host;
    const int moduleIndex;
    const juce::String moduleKey;

private:
    struct Built
    {
        std::unique_ptr<juce::Component> component;
        juce::String binding;   // the full parameter id, or "in:<port>" / "out:<port>"
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachment;
    };

    TablePanel (juce::AudioProcessorValueTreeState* tree, CableHost& host, int moduleIndex,
                const juce::String& moduleKey, const juce::String& typeKey,
                const juce::String& title, const juce::String& subtitle, const juce::String& tag,
                PanelTable table);

    template <typename T>
    T* find (PanelRow::Kind kind, const juce::String& binding) const;

    PanelTable rowsTable;
    std::vector<Built> built;   // one per row, in row order
    std::vector<Led*> lamps;
    std::vector<HoldButton*> holds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TablePanel)
};

} // namespace zorlin
