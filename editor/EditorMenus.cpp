// The SYSTEM menu (whole-system actions) and the preset computer's SLOT menu
// (which patch a program slot calls up).

#include "editor/PluginEditor.h"

#include "editor/CallOutFit.h"
#include "editor/ConnectionControls.h"
#include "generator/GenerationSettings.h"
#include "library/PatchLibrary.h"
#include "library/Presets.h"

#include <memory>

namespace
{
    using SafeEditor = juce::Component::SafePointer<ZorlinEditor>;

    // A menu action that runs only while the editor still exists: a menu
    // left open while the window rebuilds its editor must not reach the old one.
    std::function<void()> whileAlive (ZorlinEditor& editor, std::function<void (ZorlinEditor&)> action)
    {
        return [safe = SafeEditor (&editor), action = std::move (action)]
        {
            if (auto* e = safe.getComponent())
                action (*e);
        };
    }

    juce::PopupMenu::Item item (const juce::String& text, std::function<void()> action, bool ticked = false)
    {
        juce::PopupMenu::Item i (text);
        i.setTicked (ticked);
        i.setAction (std::move (action));
        return i;
    }

    constexpr int slotRollFresh = 1;
    constexpr int slotFactoryBase = 100;
    constexpr int slotLibraryBase = 10000;
} // namespace

juce::PopupMenu ZorlinEditor::buildSystemMenu()
{
    auto& state = processor.apvts.state;
    juce::PopupMenu menu;

    menu.addItem (item ("Open AI Patch Assistant...", whileAlive (*this, [] (ZorlinEditor& e) { e.showAiPatchPanel(); })));
    menu.addSeparator();
    menu.addItem (item ("MIDI + OSC connections...", whileAlive (*this, [] (ZorlinEditor& e)
    {
        zorlin::FittedCallOut::launch (std::make_unique<zorlin::ConnectionControls> (e.processor),
                                       e.getLocalArea (&e.systemButton, e.systemButton.getLocalBounds()), &e);
    })));
    menu.addItem (item ("Sound direction / Random settings...", whileAlive (*this, [] (ZorlinEditor& e) { e.showRandomOptions(); })));

    juce::PopupMenu caseSizes;
    const auto caseSize = processor.getCaseSize();
    for (int n = 4; n <= 24; n += 2)
        caseSizes.addItem (item (juce::String (n) + " KTV case", whileAlive (*this, [n] (ZorlinEditor& e)
        {
            e.processor.performPatchChange ([&e, n] { e.processor.setCaseSize (n); });
        }), n == caseSize));
    menu.addSubMenu ("Case size", caseSizes);
    menu.addSeparator();

    // The toggle writes the opposite of what the menu showed when it opened.
    const auto useMidi = zorlin::generation::read (state, zorlin::generation::keys::randomMidi);
    menu.addItem (item ("Random patches use MIDI input", whileAlive (*this, [useMidi] (ZorlinEditor& e)
    {
        e.processor.apvts.state.setProperty (zorlin::generation::keys::randomMidi.id(), ! useMidi, nullptr);
    }), useMidi));
    menu.addItem (item ("Randomize system  (rack + patch)", whileAlive (*this, [] (ZorlinEditor& e)
    {
        if (e.randomButton.onClick)
            e.randomButton.onClick();
    })));
    menu.addItem (item ("Clear system  (silence + init)", whileAlive (*this, [] (ZorlinEditor& e)
    {
        e.processor.performPatchChange ([&e] { e.processor.clearSystem(); });
        e.updateHistoryButtons();
    })));
    return menu;
}

void ZorlinEditor::showSystemMenu()
{
    buildSystemMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&systemButton));
}

ZorlinEditor::SlotMenu ZorlinEditor::buildSlotMenu (int slot)
{
    SlotMenu built;
    auto& menu = built.menu;
    menu.addSectionHeader ("SLOT " + juce::String (slot + 1));
    menu.addItem (slotRollFresh, "Roll fresh on next visit");
    menu.addSeparator();

    // One submenu per run of neighbouring factory patches of one category.
    juce::PopupMenu factoryMenu, run;
    juce::String category;
    const auto& factory = presets::factory();
    for (size_t i = 0; i < factory.size(); ++i)
    {
        if (factory[i].category != category)
        {
            if (run.getNumItems() > 0)
                factoryMenu.addSubMenu (category, run);
            run = {};
            category = factory[i].category;
        }
        run.addItem (slotFactoryBase + (int) i, factory[i].name);
    }
    if (run.getNumItems() > 0)
        factoryMenu.addSubMenu (category, run);
    menu.addSubMenu ("Factory preset", factoryMenu);

    // Every folder, empty ones too; the ids count on across folders, and
    // the handler keeps the files in the same order.
    auto files = std::make_shared<juce::Array<juce::File>>();
    juce::PopupMenu libraryMenu;
    for (const auto& folder : qorv::PatchLibrary::categories())
    {
        juce::PopupMenu folderMenu;
        for (const auto& file : qorv::PatchLibrary::patches (folder))
        {
            folderMenu.addItem (slotLibraryBase + files->size(), file.getFileNameWithoutExtension());
            files->add (file);
        }
        libraryMenu.addSubMenu (folder, folderMenu);
    }
    menu.addSubMenu ("Library patch", libraryMenu);

    built.onResult = [safe = SafeEditor (this), slot, files] (int result)
    {
        auto* e = safe.getComponent();
        juce::String ref;
        if (e == nullptr || result <= 0)
            return;
        if (result == slotRollFresh)
            ref = {};
        else if (result >= slotLibraryBase && result - slotLibraryBase < files->size())
            ref = "l:" + (*files)[result - slotLibraryBase].getFullPathName();
        else if (result >= slotFactoryBase && result < slotLibraryBase)
            ref = "f:" + juce::String (result - slotFactoryBase);
        else
            return;
        // The history keeps a step only when the reference changed.
        e->processor.performPatchChange ([e, slot, ref] { e->processor.setSlotRef (slot, ref); });
    };
    return built;
}

void ZorlinEditor::showSlotMenu (int slot)
{
    auto built = buildSlotMenu (slot);
    // Inside the rack, so it scales with the zoom.
    built.menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&content).withMousePosition(),
                              std::move (built.onResult));
}
