#pragma once

#include "ai/SecretMemory.h"

#include <juce_core/juce_core.h>

namespace zorlin::ai
{

// The system's store of secrets, one item per pair of service and account.
// The secret lives only there: nothing here keeps, logs or writes it, and a
// store that cannot be reached fails instead of falling back to a file.
// Calls may wait on another process; they are safe from any thread.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The secret of the item, or "" when there is none or the store cannot
    // be reached.
    virtual juce::String lookup (const juce::String& service, const juce::String& account) = 0;

    // The same secret into a buffer that is wiped when it is done with,
    // for the code that sends it: no string copy of it is left behind by
    // the stores that can avoid one. False when there is none.
    virtual bool lookupSecret (const juce::String& service, const juce::String& account, SecretBuffer& into);

    // Stores the secret, replacing the item's earlier one; `label` is what
    // the user sees in the system's password manager. False when nothing
    // was stored.
    virtual bool store (const juce::String& service, const juce::String& account,
                        const juce::String& label, const juce::String& secret) = 0;

    // Deletes the item. True also when there was none.
    virtual bool remove (const juce::String& service, const juce::String& account) = 0;
};

// The platform's store: the freedesktop Secret Service on Linux. Where no
// store is built in, every call fails (a key then serves only while the app
// runs).
SecretStore& systemSecretStore();

} // namespace zorlin::ai
