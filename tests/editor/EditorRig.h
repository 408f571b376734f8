#pragma once

// A processor with its editor, built without a window: the state is seeded
// with view keys first, as a saved patch would bring them.

#include "editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace editor_testing
{

// A saved rack: the case size and the CABINET module list, as a patch holds them.
struct Cabinet
{
    juce::var size;
    juce::String modules;
};

// Writes a cabinet into the state and tells whoever listens, as a load would.
inline void seedCabinet (ZorlinProcessor& p, const Cabinet& cabinet)
{
    auto node = p.apvts.state.getOrCreateChildWithName ("CABINET", nullptr);
    node.setProperty ("size", cabinet.size, nullptr);
    node.setProperty ("modules", cabinet.modules, nullptr);
    p.notifyCabinetChanged();
}

struct EditorRig
{
    explicit EditorRig (std::initializer_list<std::pair<const char*, juce::var>> keys = { { "opened", true } })
    {
        for (const auto& [key, value] : keys)
            processor.apvts.state.setProperty (key, value, nullptr);
        open();
    }

    // The editor opens on this rack.
    EditorRig (std::initializer_list<std::pair<const char*, juce::var>> keys, const Cabinet& cabinet)
    {
        for (const auto& [key, value] : keys)
            processor.apvts.state.setProperty (key, value, nullptr);
        seedCabinet (processor, cabinet);
        open();
    }

    ~EditorRig() { close(); }

    void open()
    {
        editor.reset (static_cast<ZorlinEditor*> (processor.createEditor()));
    }

    void close()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::ValueTree state() { return processor.apvts.state; }
    size_t historySize() const { return processor.history.snapshots.size(); }
    // Changes recorded as undo steps so far (undo and redo count too).
    juce::uint64 recordedChanges() const { return processor.history.revision; }

    ZorlinProcessor processor;
    std::unique_ptr<ZorlinEditor> editor;
};

// Lets queued messages and timers run for a while.
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

} // namespace editor_testing
