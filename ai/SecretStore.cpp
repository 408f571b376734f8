#include "ai/SecretStore.h"

namespace zorlin::ai
{

bool SecretStore::lookupSecret (const juce::String& service, const juce::String& account, SecretBuffer& into)
{
    into.wipe();
    const auto secret = lookup (service, account);
    return secret.isNotEmpty() && into.append (secret.toRawUTF8(), secret.getNumBytesAsUTF8());
}

} // namespace zorlin::ai

#if ! JUCE_LINUX

namespace zorlin::ai
{

namespace
{
    // No secure store on this platform yet: keys are never saved, so they
    // cannot end up anywhere in the clear.
    class NoSecretStore final : public SecretStore
    {
    public:
        juce::String lookup (const juce::String&, const juce::String&) override { return {}; }
        bool store (const juce::String&, const juce::String&, const juce::String&, const juce::String&) override { return false; }
        bool remove (const juce::String&, const juce::String&) override { return false; }
    };
} // namespace

SecretStore& systemSecretStore()
{
    static NoSecretStore store;
    return store;
}

} // namespace zorlin::ai

#endif
