#pragma once

// Reading a built popup menu as a user sees it, and choosing its items the
// way a click in the open menu would.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace editor_testing
{

// The first item of that text, submenus searched too.
inline const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

// Runs an item's action.
inline void chooseItem (const juce::PopupMenu& menu, const juce::String& text)
{
    const auto* item = findItem (menu, text);
    ASSERT_NE (item, nullptr) << text;
    ASSERT_TRUE ((bool) item->action) << text;
    item->action();
}

} // namespace editor_testing
