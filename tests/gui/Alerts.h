#pragma once

// The message boxes a test left on the (virtual) desktop.

#include "tests/editor/EditorRig.h"
#include "tests/support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace gui_testing
{

struct Alert
{
    juce::String title, text;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
};

// The alert windows on the desktop, as title, text and icon; they are closed.
// Boxes are shown from handlers of messages already posted: once those have
// run, a box that is not there will not come.
inline std::vector<Alert> takeAlerts()
{
    EXPECT_TRUE (testing_support::flushMessages());
    std::vector<Alert> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            found.push_back ({ alert->getName(), alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false),
                               alert->getAlertType() });
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // Cancelled boxes are deleted by a posted update.
    EXPECT_TRUE (testing_support::flushMessages());
    return found;
}

// Exactly one warning box with these words.
inline void expectOneWarning (const juce::String& title, const juce::String& text)
{
    const auto alerts = takeAlerts();
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].title, title);
    EXPECT_EQ (alerts[0].text, text);
    EXPECT_EQ (alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
}

} // namespace gui_testing
