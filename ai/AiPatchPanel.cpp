// The assistant panel's controls: their texts and colours, the connection
// they describe, the key buttons, the presets, the toolbar choices and the
// layout.

#include "ai/AiPatchWindow.h"

#include "ai/AiKeychain.h"
#include "editor/Fonts.h"

namespace zorlin
{

namespace
{
    // hintGrey is the prompt editor's empty-state text colour; lightText is the default label
    // colour.
    const juce::Colour hintGrey (0xff8d9ca9);
    const juce::Colour lightText (0xffe0e7ed);

    // One tip shared by both toolbar toggles.
    const juce::String toggleTip ("Opt in to online AI generation from the main toolbar using this model and your sound "
                                  "direction. Off keeps the instant offline generator. Your Apply and save when ready "
                                  "choice also applies.");

    struct Preset
    {
        const char* name;
        const char* endpoint;
    };

    // Endpoints for the Presets menu, whose item ids are index plus one. Item 2 is the only one
    // applyPreset puts on kind 2, the Messages API kind; every other item goes on kind 1.
    const std::array<Preset, 6> presets { {
        { "OpenAI", "https://api.openai.com/v1/chat/completions" },
        { "Claude / Anthropic", "https://api.anthropic.com/v1/messages" },
        { "Gemini", "https://generativelanguage.googleapis.com/v1beta/openai/chat/completions" },
        { "Grok", "https://api.x.ai/v1/chat/completions" },
        { "Ollama (local)", "http://127.0.0.1:11434/v1/chat/completions" },
        { "LM Studio (local)", "http://127.0.0.1:1234/v1/chat/completions" },
    } };

    // The connection settings live next to the prompt history, in its folder.
    juce::File connectionFile (const AiPromptHistory& history)
    {
        return history.getFolder().getChildFile ("Connection.xml");
    }

    void setLabel (juce::Label& label, const juce::String& text, juce::Colour colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, colour);
    }
} // namespace

// Linear search of the model table. An unknown id is returned unchanged, so ids the table no
// longer lists still display.
juce::String ai::patchModelLabel (const juce::String& id)
{
    for (const auto& m : patchModels)
        if (id == m.id)
            return m.label;
    return id;
}

// entry starts as the saved draft. Controls are configured, the saved connection and toolbar
// options are loaded, and callbacks are attached before restoreEntry and refreshHistory fill the
// prompt controls.
AiPatchPanel::AiPatchPanel (ZorlinProcessor& p, std::function<void()> applied, AiPromptHistory h)
    : processor (p), onApplied (std::move (applied)), history (std::move (h)), entry (history.draft())
{
    setLookAndFeel (&lookAndFeel);
    setName ("AI Patch Assistant Beta");

    setLabel (titleLabel, "AI Patch Assistant / BETA", lightText);
    titleLabel.setFont (fonts::make (20.0f, true));

    // Item ids start at 1, so the connection kind is id minus one: 0 the agent app, 1 a
    // chat-completions API or local model, 2 the Messages API, 3 copy and paste.
    kindBox.addItemList ({ "Codex app / CLI", "OpenAI-compatible API / local model", "Claude Messages API",
                           "Other AI app / copy and paste" },
                         1);
    kindBox.setName ("AI connection type");

    endpointEditor.setName ("API endpoint");
    endpointEditor.setTextToShowWhenEmpty ("Full API endpoint (https://.../chat/completions)", juce::Colours::grey);
    modelIdEditor.setName ("API model ID");
    modelIdEditor.setTextToShowWhenEmpty ("Model ID from your provider / local server", juce::Colours::grey);
    keyEditor.setName ("API key");
    keyEditor.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    keyEditor.setTextToShowWhenEmpty ("API key (blank uses saved Keychain key)", juce::Colours::grey);

    setLabel (statusLabel, "Codex / not checked", lightText);
    checkButton.setName ("Connect Codex");
    setLabel (modelLabel, "Model", lightText);
    // Model item ids are table index plus one, the same mapping selectedModel and restoreEntry
    // use.
    for (size_t i = 0; i < ai::patchModels.size(); ++i)
        modelBox.addItem (ai::patchModels[i].label, (int) i + 1);
    modelBox.setName ("AI model");
    modelBox.setTooltip ("Choose the Codex model for this request. All choices use low reasoning. Availability "
                         "depends on your Codex account.");

    aiRandomToggle.setName ("Use AI for Random");
    aiRepatchToggle.setName ("Use AI for Repatch");
    aiRandomToggle.setTooltip (toggleTip);
    aiRepatchToggle.setTooltip (toggleTip);

    historyBox.setName ("Prompt history");
    historyBox.setTextWhenNothingSelected ("Prompt history");
    newButton.setName ("New AI prompt");
    modeBox.addItemList ({ "Edit current patch", "New patch" }, 1);
    modeBox.setName ("AI patch mode");
    rackBox.addItemList ({ "New rack", "Use current rack" }, 1);
    rackBox.setName ("AI new patch rack");
    rackBox.setTooltip ("New rack chooses modules for your sound. Use current rack keeps the modules, positions and "
                        "case size, and creates new cabling and settings.");

    promptEditor.setName ("AI patch prompt");
    promptEditor.setMultiLine (true, true);
    promptEditor.setReturnKeyStartsNewLine (true);
    // Prompts are capped at 8000 characters.
    promptEditor.setInputRestrictions (8000);
    promptEditor.setTextToShowWhenEmpty ("Describe a sound or change...", hintGrey);
    promptEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff242932));
    promptEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);

    applyToggle.setName ("Apply and save when ready");
    applyToggle.setToggleState (true, juce::dontSendNotification);
    generateButton.setName ("Generate AI patch");
    pasteButton.setName ("Paste AI response");
    progressBar.setPercentageDisplay (false);

    setLabel (progressLabel, {}, lightText);
    progressLabel.setFont (fonts::make (13.0f));
    progressLabel.setJustificationType (juce::Justification::topLeft);
    setLabel (summaryLabel, {}, lightText);
    summaryLabel.setJustificationType (juce::Justification::topLeft);
    setLabel (disclosureLabel,
              "Generate shares your prompt, rack settings and module guide with the selected connection. APIs use "
              "provider billing; local servers use their own setup. Other apps use explicit copy/paste. No library "
              "or recordings are sent. Keys stay out of patch history.",
              juce::Colour (0xffa6b4c0));
    disclosureLabel.setFont (fonts::make (12.0f));
    keepButton.setName ("Keep AI patch");

    // The connection as saved; the key field always starts empty.
    connection = ai::Connection::load (connectionFile (history));
    // The saved kind is clamped to 0..3 before it becomes an item id, so any stored value selects
    // a real item.
    kindBox.setSelectedId (juce::jlimit (0, 3, connection.kind) + 1, juce::dontSendNotification);
    endpointEditor.setText (connection.endpoint, false);
    modelIdEditor.setText (connection.model, false);
    structuredToggle.setToggleState (connection.structured, juce::dontSendNotification);

    const auto options = history.toolbarOptions();
    aiRandomToggle.setToggleState (options.random, juce::dontSendNotification);
    aiRepatchToggle.setToggleState (options.repatch, juce::dontSendNotification);

    modeBox.setSelectedId (1, juce::dontSendNotification);
    rackBox.setSelectedId (1, juce::dontSendNotification);

    // Stores only a key that was typed, for a connection that validates; a blank key field is
    // never written to the store.
    saveKeyButton.onClick = [this] {
        const auto c = currentConnection();
        if (c.validate().isEmpty() && c.key.isNotEmpty())
            progressLabel.setText (ai::AiKeychain::write (c, false) ? "Key saved in secure system storage."
                                                                    : "Could not save the key in secure storage.",
                                   juce::dontSendNotification);
        else
            progressLabel.setText ("Enter a valid API connection and key first.", juce::dontSendNotification);
    };
    // Removes the key stored for the current connection and clears the field, whether or not the
    // removal worked.
    forgetKeyButton.onClick = [this] {
        const auto removed = ai::AiKeychain::write (currentConnection(), true);
        keyEditor.clear();
        progressLabel.setText (removed ? "Saved key removed." : "Could not remove the saved key.",
                               juce::dontSendNotification);
    };
    pasteButton.onClick = [this] { pasteResponse(); };
    presetsButton.onClick = [this] { showPresetsMenu(); };
    // A stored key belongs to the pair of kind and endpoint: changing either
    // leaves the key typed for the other behind.
    kindBox.onChange = [this] {
        keyEditor.clear();
        connection.kind = kindBox.getSelectedId() - 1;
        connectionChanged();
    };
    endpointEditor.onTextChange = [this] {
        keyEditor.clear();
        connectionChanged();
    };
    // Model id and format changes keep the typed key; only kind and endpoint changes clear it.
    modelIdEditor.onTextChange = [this] { connectionChanged(); };
    structuredToggle.onClick = [this] { connectionChanged(); };
    aiRandomToggle.onClick = [this] { saveToolbarChoice(); };
    aiRepatchToggle.onClick = [this] { saveToolbarChoice(); };
    checkButton.onClick = [this] { startCheck(); };
    historyBox.onChange = [this] { selectHistory(); };
    newButton.onClick = [this] { newPrompt(); };
    // The Generate button passes no toolbar plan.
    generateButton.onClick = [this] { startGeneration (std::nullopt); };
    cancelButton.onClick = [this] { cancelRequest(); };
    beforeButton.onClick = [this] { listenBefore(); };
    afterButton.onClick = [this] { listenAfter(); };
    keepButton.onClick = [this] { keep(); };
    discardButton.onClick = [this] { discard(); };
    hideButton.onClick = [this] { hide(); };

    for (auto* c : std::initializer_list<juce::Component*> {
             &titleLabel, &presetsButton, &kindBox, &endpointEditor, &modelIdEditor, &keyEditor, &saveKeyButton,
             &forgetKeyButton, &structuredToggle, &statusLabel, &checkButton, &modelLabel, &modelBox,
             &aiRandomToggle, &aiRepatchToggle, &historyBox, &newButton, &modeBox, &rackBox, &promptEditor,
             &applyToggle, &generateButton, &cancelButton, &pasteButton, &progressBar, &progressLabel,
             &summaryLabel, &disclosureLabel, &beforeButton, &afterButton, &keepButton, &discardButton,
             &hideButton })
        addAndMakeVisible (c);

    // The initial size is the tallest layout; connectionChanged below resizes the panel to
    // heightFor the saved kind.
    setSize (620, 930);
    // The panel starts with no candidate buttons, cancel or progress bar, and with Generate off
    // until connectionChanged decides readiness.
    setCandidate (false);
    generateButton.setEnabled (false);
    cancelButton.setVisible (false);
    progressBar.setVisible (false);

    restoreEntry();
    refreshHistory();

    // Attached only now, so that showing the restored entry is no edit.
    promptEditor.onTextChange = [this] { edited(); };
    modeBox.onChange = [this] {
        rackBox.setVisible (modeBox.getSelectedId() == 2);
        edited();
    };
    rackBox.onChange = [this] { edited(); };
    modelBox.onChange = [this] { edited(); };
    applyToggle.onClick = [this] {
        edited();
        updateGenerateLabel();
    };

    // Applies the saved kind's visibility, readiness, labels and height, and writes the connection
    // file back without a key.
    connectionChanged();
    pasteButton.setVisible (false);
    // The 10 Hz timer drives both the delayed draft saves and job polling.
    startTimerHz (10);
}

void AiPatchPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fill));
}

int AiPatchPanel::connectionKind() const
{
    // An empty box (id 0) gives -1, which is clamped to 0, the agent kind.
    return juce::jlimit (0, 3, kindBox.getSelectedId() - 1);
}

// The base height is 760 for the agent, 728 for copy and paste, and 930 for the API kinds with
// their extra rows. Widths under 480 add 76 for the wrapped rows; for example, kind 2 at width 400
// gives 1006.
int AiPatchPanel::heightFor (int kind, int width)
{
    const int base = kind == 0 ? 760 : (kind == 3 ? 728 : 930);
    return base + (width < 480 ? 76 : 0);
}

juce::String AiPatchPanel::providerName (int kind)
{
    // The index is clamped, so an out-of-range kind gets the nearest name.
    static const char* const names[] { "Codex", "AI API", "Claude API", "Other AI app" };
    return names[juce::jlimit (0, 3, kind)];
}

ai::Connection AiPatchPanel::currentConnection() const
{
    ai::Connection c;
    // Unlike connectionKind, this kind is not clamped, so an empty box gives -1.
    c.kind = kindBox.getSelectedId() - 1;
    c.endpoint = endpointEditor.getText().trim();
    c.model = modelIdEditor.getText().trim();
    c.key = keyEditor.getText().trim();
    c.structured = structuredToggle.getToggleState();
    return c;
}

// Kind 3 has no model, so a fixed label is recorded; the API kinds use the model id as typed.
juce::String AiPatchPanel::selectedModel() const
{
    switch (connectionKind())
    {
        case 0:
        {
            const auto id = modelBox.getSelectedId();
            if (id >= 1 && id <= (int) ai::patchModels.size())
                return ai::patchModels[(size_t) id - 1].id;
            // A history entry's model the table no longer offers.
            return entry.model;
        }
        case 3:
            return "External app";
        default:
            return modelIdEditor.getText().trim();
    }
}

void AiPatchPanel::updateGenerateLabel()
{
    if (connectionKind() == 3)
        generateButton.setButtonText ("Copy AI request");
    else
        generateButton.setButtonText (applyToggle.getToggleState() ? "Generate + apply" : "Generate preview");
}

void AiPatchPanel::connectionChanged()
{
    // The file is saved with the key blanked, so it never holds one. Only the kind's controls are
    // then shown: the endpoint, model id and key rows for kinds 1 and 2, the format toggle for
    // kind 1, the model box for kind 0, and no check button for kind 3.
    const auto read = currentConnection();
    connection = read;
    connection.key = {};
    if (const auto saved = connection.save (connectionFile (history)); ! saved)
        progressLabel.setText (fileWrite::withCause ("Could not save connection settings.", saved.problem),
                               juce::dontSendNotification);

    const auto kind = connectionKind();
    const bool api = kind == 1 || kind == 2;
    for (auto* c : std::initializer_list<juce::Component*> { &endpointEditor, &modelIdEditor, &keyEditor,
                                                             &saveKeyButton, &forgetKeyButton })
    {
        c->setEnabled (api);
        c->setVisible (api);
    }
    structuredToggle.setEnabled (kind == 1);
    structuredToggle.setVisible (kind == 1);
    modelLabel.setVisible (kind == 0);
    modelBox.setVisible (kind == 0);
    modelBox.setEnabled (kind == 0);
    checkButton.setEnabled (kind != 3);

    // The agent has to pass a check before Generate is offered.
    ready = kind != 0 && read.validate().isEmpty();
    generateButton.setEnabled (ready);

    statusLabel.setText (providerName (kind)
                             + (kind == 0   ? " / check sign-in"
                                : kind == 3 ? " / manual exchange"
                                            : " / configured; Check connection to test"),
                         juce::dontSendNotification);
    updateGenerateLabel();

    // JUCE's setSize skips resized() when the size is unchanged, yet the layout depends on the
    // kind, so resized() is called directly.
    setSize (getWidth(), heightFor (kind, getWidth()));
    resized();
}

// While busy, every control that could change the run is locked. When the run ends, they are
// unlocked and the connection fields are narrowed back to the current kind, as connectionChanged
// would set them. Generate follows ready.
void AiPatchPanel::busy (bool isBusy)
{
    for (auto* c : std::initializer_list<juce::Component*> {
             &presetsButton, &kindBox, &endpointEditor, &modelIdEditor, &keyEditor, &structuredToggle,
             &saveKeyButton, &forgetKeyButton, &modeBox, &rackBox, &promptEditor, &historyBox, &newButton,
             &applyToggle })
        c->setEnabled (! isBusy);

    const auto kind = connectionKind();
    checkButton.setEnabled (! isBusy && kind != 3);
    modelBox.setEnabled (! isBusy && kind == 0);
    if (! isBusy)
    {
        const bool api = kind == 1 || kind == 2;
        for (auto* c : std::initializer_list<juce::Component*> { &endpointEditor, &modelIdEditor, &keyEditor,
                                                                 &saveKeyButton, &forgetKeyButton })
            c->setEnabled (api);
        structuredToggle.setEnabled (kind == 1);
    }
    generateButton.setEnabled (! isBusy && ready);
    progress = isBusy ? -1.0 : 0.0;
    cancelButton.setVisible (isBusy);
    progressBar.setVisible (isBusy);
}

void AiPatchPanel::setCandidate (bool on)
{
    // The four candidate buttons are shown and enabled together, only while a candidate exists.
    for (auto* b : { &beforeButton, &afterButton, &keepButton, &discardButton })
    {
        b->setEnabled (on);
        b->setVisible (on);
    }
}

void AiPatchPanel::saveToolbarChoice()
{
    // The stored options are read first so a failed write can put the toggles back to what is on
    // disk; on success the owner is told through onApplied.
    const auto stored = history.toolbarOptions();
    const auto saved = history.saveToolbarOptions ({ aiRandomToggle.getToggleState(), aiRepatchToggle.getToggleState() });
    if (saved)
    {
        if (onApplied)
            onApplied();
        return;
    }
    aiRandomToggle.setToggleState (stored.random, juce::dontSendNotification);
    aiRepatchToggle.setToggleState (stored.repatch, juce::dontSendNotification);
    progressLabel.setText (fileWrite::withCause ("Could not save AI button preferences.", saved.problem),
                           juce::dontSendNotification);
}

void AiPatchPanel::showPresetsMenu()
{
    juce::PopupMenu menu;
    for (size_t i = 0; i < presets.size(); ++i)
        menu.addItem ((int) i + 1, presets[i].name);
    // The menu is asynchronous: the SafePointer drops the choice if the panel is deleted before a
    // pick, and item 0 means the menu was dismissed.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetsButton),
                        [safe = juce::Component::SafePointer<AiPatchPanel> (this)] (int item) {
                            if (safe != nullptr && item > 0)
                                safe->applyPreset (item);
                        });
}

void AiPatchPanel::applyPreset (int item)
{
    if (item < 1 || item > (int) presets.size())
        return;
    const bool claude = item == 2;
    // The kind changes with a synchronous notification, so its callback clears the key and saves
    // at once. The endpoint is then set without a notification, and one connectionChanged at the
    // end saves and lays out the whole preset. The format toggle is on for every chat preset and
    // off for the Messages one.
    kindBox.setSelectedId (claude ? 3 : 2, juce::sendNotificationSync);
    endpointEditor.setText (presets[(size_t) item - 1].endpoint, false);
    // A preset never picks a model: the provider's list changes too often.
    keyEditor.clear();
    modelIdEditor.setText ({}, false);
    structuredToggle.setToggleState (! claude, juce::dontSendNotification);
    connectionChanged();
}

// A top-down layout that places only the rows the kind shows: the API rows for kinds 1 and 2 and
// the model row for kind 0. Under 480 wide the margin shrinks to 12, and the paste button and the
// keep row each wrap onto a row of their own, 38 pixels apiece, which heightFor's extra 76 covers.
void AiPatchPanel::resized()
{
    const bool narrow = getWidth() < 480;
    auto area = getLocalBounds().reduced (narrow ? 12 : 18);
    const auto kind = connectionKind();

    titleLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (8);
    {
        auto row = area.removeFromTop (30);
        presetsButton.setBounds (row.removeFromRight (130));
        row.removeFromRight (8);
        kindBox.setBounds (row);
    }
    area.removeFromTop (6);
    if (kind == 1 || kind == 2)
    {
        endpointEditor.setBounds (area.removeFromTop (28));
        area.removeFromTop (4);
        modelIdEditor.setBounds (area.removeFromTop (28));
        area.removeFromTop (4);
        keyEditor.setBounds (area.removeFromTop (28));
        auto row = area.removeFromTop (30);
        saveKeyButton.setBounds (row.removeFromLeft (180));
        forgetKeyButton.setBounds (row.removeFromLeft (160));
        structuredToggle.setBounds (area.removeFromTop (30));
        area.removeFromTop (10);
    }
    {
        auto row = area.removeFromTop (30);
        checkButton.setBounds (row.removeFromRight (145));
        statusLabel.setBounds (row);
    }
    area.removeFromTop (10);
    if (kind == 0)
    {
        auto row = area.removeFromTop (30);
        modelLabel.setBounds (row.removeFromLeft (58));
        modelBox.setBounds (row);
    }
    {
        auto row = area.removeFromTop (36);
        aiRandomToggle.setBounds (row.removeFromLeft (row.getWidth() / 2));
        aiRepatchToggle.setBounds (row);
    }
    area.removeFromTop (12);
    {
        auto row = area.removeFromTop (30);
        newButton.setBounds (row.removeFromRight (65));
        row.removeFromRight (8);
        historyBox.setBounds (row);
    }
    area.removeFromTop (10);
    {
        auto row = area.removeFromTop (30);
        modeBox.setBounds (row.removeFromLeft (narrow ? row.getWidth() / 2 : 210));
        row.removeFromLeft (10);
        rackBox.setBounds (row);
    }
    area.removeFromTop (8);
    promptEditor.setBounds (area.removeFromTop (105));
    area.removeFromTop (6);
    applyToggle.setBounds (area.removeFromTop (26));
    area.removeFromTop (8);
    {
        auto row = area.removeFromTop (32);
        generateButton.setBounds (row.removeFromLeft (160));
        row.removeFromLeft (8);
        cancelButton.setBounds (row.removeFromLeft (narrow ? 125 : 145));
        if (narrow)
        {
            area.removeFromTop (6);
            pasteButton.setBounds (area.removeFromTop (32));
        }
        else
        {
            row.removeFromLeft (8);
            pasteButton.setBounds (row);
        }
    }
    area.removeFromTop (10);
    progressBar.setBounds (area.removeFromTop (8));
    area.removeFromTop (8);
    progressLabel.setBounds (area.removeFromTop (54));
    summaryLabel.setBounds (area.removeFromTop (60));

    // The candidate buttons come off the bottom; the space left between the summary and them goes
    // to the disclosure text.
    auto bottom = area.removeFromBottom (narrow ? 70 : 32);
    auto first = bottom.removeFromTop (32);
    beforeButton.setBounds (first.removeFromLeft (72));
    first.removeFromLeft (6);
    afterButton.setBounds (first.removeFromLeft (72));
    auto second = first;
    if (narrow)
    {
        bottom.removeFromTop (6);
        second = bottom.removeFromTop (32);
    }
    else
    {
        second.removeFromLeft (10);
    }
    // Hide sits at the right end, and Keep and Discard follow Before and After from the left.
    hideButton.setBounds (second.removeFromRight (65));
    keepButton.setBounds (second.removeFromLeft (114));
    second.removeFromLeft (6);
    discardButton.setBounds (second.removeFromLeft (80));

    area.removeFromBottom (8);
    disclosureLabel.setBounds (area);
}

} // namespace zorlin
