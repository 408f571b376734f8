// Module presets in the rack: the menu a panel's preset box opens (recall a
// built-in or a saved preset, save, delete, copy, paste, reset), the naming
// dialog of a save, and the preset names the boxes show.

#include "editor/PluginEditor.h"

#include "library/ModulePresetStore.h"
#include "library/ModulePresets.h"

namespace
{
    using Editor = juce::Component::SafePointer<ZorlinEditor>;

    void showWarning (const juce::String& title, const juce::String& text)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
    }

    qorv::ModuleSettings settingsOf (const qorv::ModulePreset& preset)
    {
        qorv::ModuleSettings settings;
        settings.reserve (preset.values.size());
        for (const auto& [suffix, value] : preset.values)
            settings.emplace_back (suffix, value);
        return settings;
    }

    // Where the menu opens: under the preset box, or under the panel's top
    // strip when it has none. Mapped through the rack's zoom, so the menu
    // meets the box as drawn.
    juce::Rectangle<int> menuArea (zorlin::PanelBase& panel)
    {
        const auto box = panel.presetBoxBounds();
        return panel.localAreaToGlobal (box.isEmpty() ? panel.getLocalBounds().withHeight (30) : box);
    }

    // JUCE triggers only items with an id; the ids mean nothing else, every
    // item runs its own action.
    struct MenuWriter
    {
        void item (const juce::String& text, bool enabled, bool ticked, std::function<void()> action)
        {
            juce::PopupMenu::Item item (text);
            item.itemID = ++lastId;
            item.isEnabled = enabled;
            item.isTicked = ticked;
            item.action = std::move (action);
            menu.addItem (std::move (item));
        }

        juce::PopupMenu menu;
        int lastId = 0;
    };
} // namespace

juce::String ZorlinEditor::currentPresetName (const juce::String& key, const juce::String& type)
{
    return qorv::currentPresetName (processor, key, type);
}

void ZorlinEditor::refreshPresetLabels()
{
    // Modules of one type share one reading of their presets per refresh.
    qorv::PresetNamePass pass;
    for (auto& entry : pool)
    {
        auto* panel = dynamic_cast<zorlin::PanelBase*> (entry.panel.get());
        if (panel == nullptr || ! panel->isVisible() || ! panel->onPresetMenu)
            continue;

        auto name = pass.currentPresetName (processor, entry.id, entry.type);
        if (name == panel->presetName)
            continue;
        panel->presetName = std::move (name);
        // The name shows in the box alone; the rest of the face stays.
        panel->repaint (panel->presetBoxBounds());
    }
}

void ZorlinEditor::showModulePresetMenu (const juce::String& key, const juce::String& type, zorlin::PanelBase* panel)
{
    // Read once, as the menu opens: "Paste settings" and its action agree on it.
    const auto clipboard = juce::SystemClipboard::getTextFromClipboard();
    auto options = juce::PopupMenu::Options();
    if (panel != nullptr)
        options = options.withTargetScreenArea (menuArea (*panel));
    buildModulePresetMenu (key, type, clipboard).showMenuAsync (options);
}

juce::PopupMenu ZorlinEditor::buildModulePresetMenu (const juce::String& key, const juce::String& type, const juce::String& clipboardText)
{
    const Editor editor (this);
    const auto current = currentPresetName (key, type);
    const auto userNames = qorv::ModulePresetStore::names (type);

    // Recall, paste and reset are each one undo step; an empty list (a preset
    // file emptied behind our back) changes nothing and so records none.
    const auto applyLater = [editor, key] (std::function<qorv::ModuleSettings()> settings)
    {
        return [editor, key, settings = std::move (settings)]
        {
            if (editor == nullptr)
                return;
            auto& p = editor->processor;
            p.performPatchChange ([&] { p.applyModule (key, settings()); });
            editor->refreshPresetLabels();
        };
    };

    MenuWriter out;
    out.menu.addSectionHeader (key.toUpperCase() + "  PRESETS");
    for (const auto& preset : qorv::modulePresetsFor (type))
        out.item (preset.name, true, preset.name == current, applyLater ([&preset] { return settingsOf (preset); }));

    if (! userNames.isEmpty())
    {
        out.menu.addSeparator();
        out.menu.addSectionHeader ("YOURS");
        for (const auto& name : userNames)
            out.item (name, true, name == current, applyLater ([type, name] { return qorv::ModulePresetStore::load (type, name); }));
    }

    out.menu.addSeparator();
    out.item ("Save these settings...", true, false, [editor, key, type]
    {
        if (editor != nullptr)
            editor->saveModulePreset (key, type);
    });
    if (userNames.contains (current, false))
    {
        out.item ("Delete \"" + current + "\"", true, false, [editor, type, name = current]
        {
            if (! qorv::ModulePresetStore::remove (type, name))
                showWarning ("Preset could not be deleted", "Tidewell could not remove the preset file. It is still in your presets.");
            if (editor != nullptr)
                editor->refreshPresetLabels();
        });
    }

    out.menu.addSeparator();
    out.item ("Copy settings", true, false, [editor, key, type]
    {
        if (editor != nullptr)
            juce::SystemClipboard::copyTextToClipboard (qorv::settingsClipboardText (type, editor->processor.captureModule (key)));
    });
    out.item ("Paste settings", qorv::canPasteSettings (clipboardText, type), false,
              applyLater ([clipboardText, type] { return qorv::parsePastedSettings (clipboardText, type); }));

    out.menu.addSeparator();
    out.item ("Reset this module", true, false, [editor, key]
    {
        if (editor == nullptr)
            return;
        auto& p = editor->processor;
        p.performPatchChange ([&] { p.resetModule (key); });
        editor->refreshPresetLabels();
    });
    return out.menu;
}

void ZorlinEditor::saveModulePreset (const juce::String& key, const juce::String& type)
{
    auto* dialog = new juce::AlertWindow ("Save " + key.toUpperCase() + " settings",
                                          "Name this preset. It will be offered on every " + type.toUpperCase() + " you rack.",
                                          juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("name", {}, "Name");
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The dialog deletes itself only after this callback has run.
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([editor = Editor (this), key, type, dialog] (int result)
    {
        const auto name = dialog->getTextEditorContents ("name").trim();
        if (result == 1 && name.isNotEmpty() && editor != nullptr)
            editor->storeModulePreset (key, type, name);
    }), true);

    // Typing goes straight into the name.
    if (auto* field = dialog->getTextEditor ("name"))
        field->grabKeyboardFocus();
}

void ZorlinEditor::storeModulePreset (const juce::String& key, const juce::String& type, const juce::String& name)
{
    if (const auto saved = qorv::ModulePresetStore::save (type, name, processor.captureModule (key)); ! saved)
        showWarning ("Preset could not be saved",
                     zorlin::fileWrite::withCause ("Tidewell could not write the preset file. Your module settings are unchanged.",
                                                   saved.problem));
    refreshPresetLabels();
}
