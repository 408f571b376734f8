/*
 * Turns a table of PanelRow descriptions into a module panel. The rows helpers build single rows
 * and compose tables: repeat stamps out numbered copies and join concatenates. panelTableProblems
 * checks a table against the module type's ports and the parameter tree, returning readable
 * messages. TablePanel's constructor makes at most one child per row, keeping built index-aligned
 * with rowsTable. resized places children at their row bounds, paintPanel draws section frames and
 * captions, and the accessors find children by kind and parameter id or by their order in the
 * table.
 */
#include "panels/PanelTable.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "engine/ModuleTypes.h"

namespace zorlin
{

namespace
{
    using Kind = PanelRow::Kind;

    // The six kinds whose ref is a parameter id suffix; the full id is moduleKey + ref.
    bool bindsParameter (Kind kind)
    {
        return kind == Kind::Knob || kind == Kind::MiniKnob || kind == Kind::Stepper || kind == Kind::Mode
            || kind == Kind::Toggle || kind == Kind::Slider;
    }

    bool isJack (Kind kind) { return kind == Kind::Input || kind == Kind::Output; }

    // Section and Caption rows are painted by paintPanel and never become child components.
    bool makesWidget (Kind kind) { return kind != Kind::Section && kind != Kind::Caption; }

    // The port a jack row names: its index and kind in the type's port table.
    struct PortRef
    {
        // -1 means the port was not found; kind is then only the default.
        int index = -1;
        Port::Kind kind = Port::Kind::Cv;
    };

    // Searches the inputs for an Input row and the outputs otherwise, matching the port's name
    // against row.ref. The first match wins. An unknown type key or an unmatched name gives index
    // -1.
    PortRef findPort (const juce::String& typeKey, const PanelRow& row)
    {
        if (const auto* type = findModuleType (typeKey))
        {
            const auto& ports = row.kind == Kind::Input ? type->ports().inputs : type->ports().outputs;
            for (size_t i = 0; i < ports.size(); ++i)
                if (ports[i].name == row.ref)
                    return { (int) i, ports[i].kind };
        }
        return {};
    }

    // Fills the fields every row has; the rest keep PanelRow's defaults until a helper sets them.
    PanelRow make (Kind kind, const juce::String& ref, juce::Rectangle<int> bounds, const juce::String& label)
    {
        PanelRow row;
        row.kind = kind;
        row.ref = ref;
        row.bounds = bounds;
        row.label = label;
        return row;
    }
} // namespace

namespace rows
{
    PanelRow knob (const juce::String& ref, const juce::String& label, int x, int y, int w, int h, int capRole)
    {
        auto row = make (Kind::Knob, ref, { x, y, w, h }, label);
        row.capRole = capRole;
        return row;
    }

    PanelRow miniKnob (const juce::String& ref, int x, int y, int w, int h, int capRole)
    {
        auto row = make (Kind::MiniKnob, ref, { x, y, w, h }, {});
        row.capRole = capRole;
        return row;
    }

    PanelRow stepper (const juce::String& ref, int x, int y, int w, int h)
    {
        return make (Kind::Stepper, ref, { x, y, w, h }, {});
    }

    PanelRow modeBox (const juce::String& ref, const juce::StringArray& items, int x, int y, int w, int h)
    {
        auto row = make (Kind::Mode, ref, { x, y, w, h }, {});
        row.items = items;
        return row;
    }

    PanelRow toggle (const juce::String& ref, const juce::String& text, int x, int y, int w, int h)
    {
        return make (Kind::Toggle, ref, { x, y, w, h }, text);
    }

    PanelRow hold (const juce::String& text, int x, int y, int w, int h)
    {
        return make (Kind::Hold, {}, { x, y, w, h }, text);
    }

    PanelRow button (const juce::String& text, int x, int y, int w, int h)
    {
        return make (Kind::Button, {}, { x, y, w, h }, text);
    }

    // The unit picks the widget: an empty unit gives a vertical slider with a value popup. Any
    // unit gives a horizontal slider with a text box that shows whole numbers and the unit.
    PanelRow slider (const juce::String& ref, int x, int y, int w, int h, const juce::String& unit)
    {
        auto row = make (Kind::Slider, ref, { x, y, w, h }, {});
        row.sliderStyle = unit.isEmpty() ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal;
        row.unit = unit;
        return row;
    }

    PanelRow lamp (int x, int y, int w, int h)
    {
        return make (Kind::Lamp, {}, { x, y, w, h }, {});
    }

    PanelRow input (const juce::String& port, const juce::String& label, int x, int y)
    {
        // Only the corner is given; the size is always Jack's, so panelTableProblems does not
        // check jack rows for an empty size.
        return make (Kind::Input, port, { x, y, Jack::width, Jack::height }, label);
    }

    PanelRow output (const juce::String& port, const juce::String& label, int x, int y)
    {
        return make (Kind::Output, port, { x, y, Jack::width, Jack::height }, label);
    }

    PanelRow section (const juce::String& label, int x, int y, int w, int h)
    {
        return make (Kind::Section, {}, { x, y, w, h }, label);
    }

    // With lines above 1 the text is fitted over that many lines; otherwise it is drawn on one
    // line and cut to the bounds.
    PanelRow caption (const juce::String& text, int x, int y, int w, int h, float textHeight,
                      juce::Justification justification, int lines)
    {
        auto row = make (Kind::Caption, {}, { x, y, w, h }, text);
        row.textHeight = textHeight;
        row.justification = justification;
        row.lines = lines;
        return row;
    }

    // Takes a row by value and returns the changed copy, so it wraps another helper's result.
    PanelRow sized (PanelRow row, int w, int h)
    {
        row.bounds.setSize (w, h);
        return row;
    }

    PanelRow named (PanelRow row, const juce::String& name, const juce::String& tooltip)
    {
        row.name = name;
        row.tooltip = tooltip;
        return row;
    }

    // Copies the whole table once per mark, replacing token in ref, label, name and tooltip and
    // shifting copy k by (dx * k, dy * k). Output is grouped by copy. Example: one row with ref
    // "{n}gain", marks numbered (3) and dy 40 gives 1gain at y, 2gain at y + 40 and 3gain at y +
    // 80. Empty marks give an empty table.
    PanelTable repeat (const PanelTable& rows, const juce::String& token, const juce::StringArray& marks, int dx, int dy)
    {
        PanelTable out;
        out.reserve (rows.size() * (size_t) marks.size());
        for (int copy = 0; copy < marks.size(); ++copy)
        {
            // The row is taken by value each time, so every copy starts from the original, not
            // from the previous copy.
            for (auto row : rows)
            {
                const auto& mark = marks[copy];
                row.ref = row.ref.replace (token, mark);
                row.label = row.label.replace (token, mark);
                row.name = row.name.replace (token, mark);
                row.tooltip = row.tooltip.replace (token, mark);
                row.bounds.translate (dx * copy, dy * copy);
                out.push_back (std::move (row));
            }
        }
        return out;
    }

    // The marks "1" to count; a count of 0 or less gives none.
    juce::StringArray numbered (int count)
    {
        juce::StringArray marks;
        for (int n = 1; n <= count; ++n)
            marks.add (juce::String (n));
        return marks;
    }

    PanelTable join (std::initializer_list<PanelTable> tables)
    {
        PanelTable out;
        for (const auto& table : tables)
            out.insert (out.end(), table.begin(), table.end());
        return out;
    }
} // namespace rows

// Collects every inconsistency instead of stopping at the first; an empty result means every check
// passed. Each row message starts with the row's index, ref and label. If the type is unknown,
// every jack row is reported as well, since findPort then fails.
juce::StringArray panelTableProblems (const PanelTable& table, const juce::String& typeKey,
                                      const juce::String& moduleKey, const juce::AudioProcessorValueTreeState& tree)
{
    juce::StringArray problems;
    if (findModuleType (typeKey) == nullptr)
        problems.add ("no module type \"" + typeKey + "\"");

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        const auto where = "row " + juce::String ((int) i) + " (" + row.ref + " " + row.label + "): ";
        // Only "{ch}" and "{n}" count as leftover tokens; any other token passed to repeat is not
        // checked.
        for (const auto* text : { &row.ref, &row.label, &row.name, &row.tooltip })
            if (text->contains ("{ch}") || text->contains ("{n}"))
                problems.add (where + "token left unfilled");

        if (makesWidget (row.kind) && ! isJack (row.kind) && row.bounds.isEmpty())
            problems.add (where + "no size");

        if (bindsParameter (row.kind))
        {
            const auto id = moduleKey + row.ref;
            auto* parameter = tree.getParameter (id);
            if (parameter == nullptr)
                problems.add (where + "no parameter " + id);
            else if (row.kind == Kind::Mode)
            {
                // A Mode row must bind to a choice parameter with exactly as many choices as the
                // box has items.
                const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (parameter);
                if (choice == nullptr)
                    problems.add (where + id + " is no choice");
                else if (choice->choices.size() != row.items.size())
                    problems.add (where + id + " has " + juce::String (choice->choices.size()) + " choices, the box "
                                  + juce::String (row.items.size()) + " items");
            }
        }
        else if (isJack (row.kind) && findPort (typeKey, row).index < 0)
        {
            problems.add (where + "no " + (row.kind == Kind::Input ? "input" : "output") + " port \"" + row.ref + "\"");
        }
    }
    return problems;
}

//==============================================================================
TablePanel::TablePanel (juce::AudioProcessorValueTreeState& t, CableHost& cableHost, int module,
                        const juce::String& key, const juce::String& typeKey,
                        const juce::String& panelTitle, const juce::String& panelSubtitle, const juce::String& panelTag,
                        PanelTable table)
    : TablePanel (&t, cableHost, module, key, typeKey, panelTitle, panelSubtitle, panelTag, std::move (table))
{
}

// Without a tree, every parameter-bound row is left without a component. Jacks, buttons, holds and
// lamps are still built.
TablePanel::TablePanel (CableHost& cableHost, int module, const juce::String& key, const juce::String& typeKey,
                        const juce::String& panelTitle, const juce::String& panelSubtitle, const juce::String& panelTag,
                        PanelTable table)
    : TablePanel (nullptr, cableHost, module, key, typeKey, panelTitle, panelSubtitle, panelTag, std::move (table))
{
}

TablePanel::TablePanel (juce::AudioProcessorValueTreeState* t, CableHost& cableHost, int module,
                        const juce::String& key, const juce::String& typeKey,
                        const juce::String& panelTitle, const juce::String& panelSubtitle, const juce::String& panelTag,
                        PanelTable table)
    : PanelBase (panelTitle, panelSubtitle, panelTag),
      tree (t), host (cableHost), moduleIndex (module), moduleKey (key), rowsTable (std::move (table))
{
    // Sized before the loop so that built[i] always belongs to rowsTable[i], even for rows that
    // get no component. resized, find and widget rely on this pairing.
    built.resize (rowsTable.size());
    for (size_t i = 0; i < rowsTable.size(); ++i)
    {
        const auto& row = rowsTable[i];
        auto& b = built[i];
        const auto id = moduleKey + row.ref;
        if (bindsParameter (row.kind) && tree == nullptr)
            continue;

        switch (row.kind)
        {
            case Kind::Knob:
                b.component = std::make_unique<LabeledKnob> (*tree, id, row.label, row.capRole);
                break;
            case Kind::MiniKnob:
                b.component = std::make_unique<MiniKnob> (*tree, id, row.capRole);
                break;
            case Kind::Stepper:
                b.component = std::make_unique<SemitoneStepper> (*tree, id);
                break;
            case Kind::Mode:
                b.component = std::make_unique<ModeBox> (*tree, id, row.items);
                break;
            case Kind::Toggle:
            {
                // A toggle whose parameter is missing is still made, as an unbound toggling
                // button.
                auto button = std::make_unique<juce::TextButton> (row.label);
                button->setClickingTogglesState (true);
                if (tree->getParameter (id) != nullptr)
                    b.buttonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (*tree, id, *button);
                b.component = std::move (button);
                break;
            }
            case Kind::Hold:
            {
                auto button = std::make_unique<HoldButton> (row.label);
                // holds, buttons and lamps keep non-owning pointers in table order, so holdButton
                // (0) is the first Hold row. built owns the components.
                holds.push_back (button.get());
                b.component = std::move (button);
                break;
            }
            case Kind::Button:
            {
                auto button = std::make_unique<juce::TextButton> (row.label);
                buttons.push_back (button.get());
                b.component = std::move (button);
                break;
            }
            case Kind::Slider:
            {
                // As with toggles, a missing parameter leaves the slider unattached rather than
                // absent.
                auto slider = std::make_unique<juce::Slider> (row.sliderStyle, juce::Slider::NoTextBox);
                if (tree->getParameter (id) != nullptr)
                    b.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (*tree, id, *slider);
                if (row.unit.isNotEmpty())
                {
                    // Whole numbers read better than the parameter's own
                    // text; the attachment installs that, so this comes after
                    // it, still before the box is ever shown.
                    slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 45, 18);
                    slider->setTextValueSuffix (row.unit);
                    slider->textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v)); };
                    slider->updateText();
                }
                else
                {
                    slider->setPopupDisplayEnabled (true, false, nullptr, 2000);
                }
                b.component = std::move (slider);
                break;
            }
            case Kind::Lamp:
            {
                auto led = std::make_unique<Led>();
                lamps.push_back (led.get());
                b.component = std::move (led);
                break;
            }
            case Kind::Input:
            case Kind::Output:
            {
                const auto port = findPort (typeKey, row);
                // An unmatched port name leaves the row without a component and without an error
                // here; panelTableProblems is where it is reported.
                if (port.index >= 0)
                    b.component = std::make_unique<Jack> (host, moduleIndex, port.index,
                                                          row.kind == Kind::Input ? Jack::Input : Jack::Output,
                                                          port.kind, row.label);
                break;
            }
            case Kind::Section:
            case Kind::Caption:
                break;
        }

        if (b.component == nullptr)
            continue;
        // Only parameter rows get a binding, the full id. The other rows keep an empty string,
        // which find compares against.
        b.binding = bindsParameter (row.kind) ? id : juce::String();
        // The name also goes to the inner slider of a LabeledKnob and the inner box of a ModeBox;
        // the casts yield null for every other kind.
        if (row.name.isNotEmpty())
        {
            b.component->setName (row.name);
            if (auto* knob = dynamic_cast<LabeledKnob*> (b.component.get()))
                knob->slider.setName (row.name);
            if (auto* mode = dynamic_cast<ModeBox*> (b.component.get()))
                mode->box.setName (row.name);
        }
        if (row.tooltip.isNotEmpty())
        {
            // Any component that takes tooltips gets it. A ModeBox's inner box is set as well.
            if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (b.component.get()))
                tip->setTooltip (row.tooltip);
            if (auto* mode = dynamic_cast<ModeBox*> (b.component.get()))
                mode->box.setTooltip (row.tooltip);
        }
        // Children are added in table order, so a later row lies in front of an earlier one where
        // they overlap.
        addAndMakeVisible (*b.component);
    }
}

TablePanel::~TablePanel() = default;

// Bounds come straight from the table and do not depend on the panel's size.
void TablePanel::resized()
{
    for (size_t i = 0; i < built.size(); ++i)
    {
        if (built[i].component == nullptr)
            continue;
        built[i].component->setBounds (rowsTable[i].bounds);
    }
}

void TablePanel::paintPanel (juce::Graphics& g)
{
    for (const auto& row : rowsTable)
    {
        // Sections are drawn on every paint. A caption is skipped when a partial repaint's clip
        // misses its bounds grown by 3 px.
        if (row.kind == Kind::Section)
        {
            sectionBox (g, row.bounds, row.label);
        }
        else if (row.kind == Kind::Caption && g.clipRegionIntersects (row.bounds.expanded (3)))
        {
            g.setColour (colours::textDim);
            g.setFont (fonts::make (row.textHeight));
            if (row.lines > 1)
                g.drawFittedText (row.label, row.bounds, row.justification, row.lines);
            else
                g.drawText (row.label, row.bounds, row.justification, true);
        }
    }
}

// Returns the first child with this kind and full parameter id. The static_cast holds because the
// constructor makes one concrete type per kind, for example Toggle always makes a
// juce::TextButton.
template <typename T>
T* TablePanel::find (PanelRow::Kind kind, const juce::String& binding) const
{
    for (size_t i = 0; i < built.size(); ++i)
        if (rowsTable[i].kind == kind && built[i].component != nullptr && built[i].binding == binding)
            return static_cast<T*> (built[i].component.get());
    return nullptr;
}

LabeledKnob* TablePanel::knob (const juce::String& id) const       { return find<LabeledKnob> (Kind::Knob, id); }
MiniKnob* TablePanel::miniKnob (const juce::String& id) const      { return find<MiniKnob> (Kind::MiniKnob, id); }
SemitoneStepper* TablePanel::stepper (const juce::String& id) const { return find<SemitoneStepper> (Kind::Stepper, id); }
ModeBox* TablePanel::modeBox (const juce::String& id) const        { return find<ModeBox> (Kind::Mode, id); }
juce::TextButton* TablePanel::toggle (const juce::String& id) const { return find<juce::TextButton> (Kind::Toggle, id); }

// Matches direction and port index over all children, not row kind; the first such jack wins.
Jack* TablePanel::jack (Jack::Dir dir, int port) const
{
    for (const auto& b : built)
        if (auto* j = dynamic_cast<Jack*> (b.component.get()); j != nullptr && j->dir == dir && j->port == port)
            return j;
    return nullptr;
}

// An index outside the Hold rows gives nullptr. lamp and button below work the same way.
HoldButton* TablePanel::holdButton (int index) const
{
    return juce::isPositiveAndBelow (index, (int) holds.size()) ? holds[(size_t) index] : nullptr;
}

Led* TablePanel::lamp (int index) const
{
    return juce::isPositiveAndBelow (index, (int) lamps.size()) ? lamps[(size_t) index] : nullptr;
}

juce::TextButton* TablePanel::button (int index) const
{
    return juce::isPositiveAndBelow (index, (int) buttons.size()) ? buttons[(size_t) index] : nullptr;
}

juce::Slider* TablePanel::slider (const juce::String& id) const { return find<juce::Slider> (Kind::Slider, id); }

// Null for an index past the table and for rows without a component: sections, captions, unmatched
// jacks and parameter rows built without a tree.
juce::Component* TablePanel::widget (size_t row) const
{
    return row < built.size() ? built[row].component.get() : nullptr;
}

} // namespace zorlin
