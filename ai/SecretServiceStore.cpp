#include "ai/SecretStore.h"

#if JUCE_LINUX

#include <libsecret/secret.h>

#include <cstring>

namespace zorlin::ai
{

namespace
{
    // Items are told apart by service and account alone, whatever schema
    // name another program stored them under.
    const SecretSchema schema {
        JUCE_STRINGIFY (JucePlugin_CFBundleIdentifier) ".secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr
    };

    // A failed call's GError is dropped unread: its text would only reach a
    // user as a message we do not show, and the outcome is the result.
    bool succeeded (GError* error)
    {
        if (error == nullptr)
            return true;
        g_error_free (error);
        return false;
    }

    // The freedesktop Secret Service (GNOME Keyring, KWallet) over D-Bus.
    // libsecret encrypts the secret for the trip over the bus, and without
    // a session bus every call fails at once.
    class SecretServiceStore final : public SecretStore
    {
    public:
        juce::String lookup (const juce::String& service, const juce::String& account) override
        {
            GError* error = nullptr;
            auto* secret = secret_password_lookup_sync (&schema, nullptr, &error,
                                                        "service", service.toRawUTF8(),
                                                        "account", account.toRawUTF8(),
                                                        nullptr);
            juce::String result;
            if (secret != nullptr)
            {
                result = juce::String::fromUTF8 (secret);
                secret_password_free (secret);   // wipes the copy before freeing it
            }
            return succeeded (error) ? result : juce::String();
        }

        bool lookupSecret (const juce::String& service, const juce::String& account, SecretBuffer& into) override
        {
            into.wipe();
            GError* error = nullptr;
            auto* secret = secret_password_lookup_sync (&schema, nullptr, &error,
                                                        "service", service.toRawUTF8(),
                                                        "account", account.toRawUTF8(),
                                                        nullptr);
            bool found = false;
            if (secret != nullptr)
            {
                found = into.append (secret, std::strlen (secret)) && ! into.empty();
                secret_password_free (secret);
            }
            return succeeded (error) && found;
        }

        bool store (const juce::String& service, const juce::String& account,
                    const juce::String& label, const juce::String& secret) override
        {
            GError* error = nullptr;
            const auto stored = secret_password_store_sync (&schema, SECRET_COLLECTION_DEFAULT, label.toRawUTF8(),
                                                            secret.toRawUTF8(), nullptr, &error,
                                                            "service", service.toRawUTF8(),
                                                            "account", account.toRawUTF8(),
                                                            nullptr);
            return succeeded (error) && stored;
        }

        bool remove (const juce::String& service, const juce::String& account) override
        {
            // False without an error only means there was nothing to delete.
            GError* error = nullptr;
            secret_password_clear_sync (&schema, nullptr, &error,
                                        "service", service.toRawUTF8(),
                                        "account", account.toRawUTF8(),
                                        nullptr);
            return succeeded (error);
        }
    };
} // namespace

SecretStore& systemSecretStore()
{
    static SecretServiceStore store;
    return store;
}

} // namespace zorlin::ai

#endif
