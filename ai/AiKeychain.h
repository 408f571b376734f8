#pragma once

#include "ai/Connection.h"
#include "ai/SecretStore.h"

namespace zorlin::ai
{

// The API keys of the assistant's connections in the system's secret store:
// one item per pair of kind and endpoint (Connection::account()), under the
// service name of the application followed by ".ai-api". Calls may wait on
// the store's process; the HTTP client makes them on its worker thread.
class AiKeychain
{
public:
    AiKeychain() = delete;

    // "com.tidewell.synth.ai-api": the bundle identifier of the build.
    static juce::String service();

    // The stored key of the connection, or "" when there is none or the
    // store cannot be reached.
    static juce::String read (const Connection& connection);

    // The same, into a buffer that is wiped when the caller is done with it:
    // the way a request fetches the key it sends.
    static SecretBuffer readSecret (const Connection& connection);

    // remove false: stores the connection's key, replacing the stored one.
    // remove true: deletes the stored key; true also when there was none.
    static bool write (const Connection& connection, bool remove);

    // While one lives, read and write use `store` instead of the system's
    // (tests of code that fetches keys).
    class UsingStore
    {
    public:
        explicit UsingStore (SecretStore& store);
        ~UsingStore();
        UsingStore (const UsingStore&) = delete;
        UsingStore& operator= (const UsingStore&) = delete;

    private:
        SecretStore* previous;
    };
};

} // namespace zorlin::ai
