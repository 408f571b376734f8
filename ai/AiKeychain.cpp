/*
 * Reads, stores and deletes each connection's API key in a secret store, with the service name and
 * the connection's account as the item's key, and sends every call through currentStore(). A
 * UsingStore swaps its store into an atomic replacement pointer when built and puts the previous
 * pointer back when destroyed, so nested overrides unwind in reverse order. With no override set,
 * calls go to systemSecretStore().
 */
#include "ai/AiKeychain.h"

#include <atomic>

namespace zorlin::ai
{

namespace
{
    std::atomic<SecretStore*> replacement { nullptr };

    SecretStore& currentStore()
    {
        auto* store = replacement.load();
        return store != nullptr ? *store : systemSecretStore();
    }
} // namespace

juce::String AiKeychain::service()
{
    return JUCE_STRINGIFY (JucePlugin_CFBundleIdentifier) ".ai-api";
}

juce::String AiKeychain::read (const Connection& connection)
{
    return currentStore().lookup (service(), connection.account());
}

SecretBuffer AiKeychain::readSecret (const Connection& connection)
{
    SecretBuffer secret;
    currentStore().lookupSecret (service(), connection.account(), secret);
    return secret;
}

bool AiKeychain::write (const Connection& connection, bool remove)
{
    auto& store = currentStore();
    if (remove)
        return store.remove (service(), connection.account());
    return store.store (service(), connection.account(), JucePlugin_Name, connection.key);
}

AiKeychain::UsingStore::UsingStore (SecretStore& store) : previous (replacement.exchange (&store)) {}

AiKeychain::UsingStore::~UsingStore()
{
    replacement.store (previous);
}

} // namespace zorlin::ai
