#pragma once

#include "ai/SecretStore.h"

#include <map>
#include <mutex>
#include <utility>

namespace testing_support
{
// A secret store in memory, for tests of code that fetches or saves keys
// (install it with zorlin::ai::AiKeychain::UsingStore). `reachable` false
// acts like a system without a running store: every call fails.
class FakeSecretStore final : public zorlin::ai::SecretStore
{
public:
    struct Item
    {
        juce::String label, secret;
    };

    juce::String lookup (const juce::String& service, const juce::String& account) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = items.find ({ service, account });
        return reachable && found != items.end() ? found->second.secret : juce::String();
    }

    bool store (const juce::String& service, const juce::String& account,
                const juce::String& label, const juce::String& secret) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (reachable)
            items[{ service, account }] = { label, secret };
        return reachable;
    }

    bool remove (const juce::String& service, const juce::String& account) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (reachable)
            items.erase ({ service, account });
        return reachable;
    }

    std::mutex mutex;
    bool reachable = true;
    std::map<std::pair<juce::String, juce::String>, Item> items;
};
} // namespace testing_support
