// The HTTP client's key from the real Secret Service, as a fake AI service
// receives it. Run by scripts/keystore-check.sh inside its private keyring
// session ("SecretService*"). Keys are compared with EXPECT_TRUE only, so no
// failure message prints one.

#include "ai/AiKeychain.h"
#include "ai/ApiPatchClient.h"
#include "tests/ai/AiFakes.h"
#include "tests/ai/AiRig.h"
#include "tests/ai/AiTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>

using ai_fakes::FakeAiServer;
using zorlin::ai::AiKeychain;
using zorlin::ai::ApiPatchClient;

TEST (SecretServiceApiClient, ABlankKeySendsTheStoredKeyAndWithoutOneNoCredentials)
{
    const auto* sandbox = std::getenv ("TIDEWELL_KEYSTORE_SANDBOX");
    ASSERT_NE (sandbox, nullptr) << "run through scripts/keystore-check.sh";

    FakeAiServer server ({ ai_fakes::answer (200, ai_fakes::chatEnvelope (ai_rig::newRackReply())) });
    ASSERT_GT (server.port, 0) << server.failure;
    const auto never = [] { return false; };
    const juce::String stored ("sk-stored-in-keyring-7d3e");

    for (const int kind : { 1, 2 })
    {
        SCOPED_TRACE (kind);
        const auto endpoint = server.url (kind == 2 ? "/v1/messages" : "/v1/chat/completions");
        auto withKey = ai_testing::connection (kind, endpoint, "m", stored);
        ASSERT_TRUE (AiKeychain::write (withKey, false));

        const auto blank = ai_testing::connection (kind, endpoint, "m", {});
        const auto sent = ApiPatchClient::request (blank, "p", never, {}, false);
        EXPECT_FALSE (sent.error.contains (stored));

        ASSERT_TRUE (AiKeychain::write (withKey, true));
        const auto none = ApiPatchClient::request (blank, "p", never, {}, false);
        EXPECT_FALSE (none.error.contains (stored));

        // A stored key with a line break is refused like a typed one.
        withKey.key = stored + "\r\nX-Injected: 1";
        ASSERT_TRUE (AiKeychain::write (withKey, false));
        EXPECT_EQ (ApiPatchClient::request (blank, "p", never, {}, false).error, "The API key contains invalid characters.");
        ASSERT_TRUE (AiKeychain::write (withKey, true));
    }

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 4u) << "the key with a line break was never sent";
    const juce::StringArray credentials { "Authorization", "x-api-key" };
    EXPECT_TRUE (FakeAiServer::headers (requests[0], credentials) == juce::StringArray { "Authorization: Bearer " + stored });
    EXPECT_TRUE (FakeAiServer::headers (requests[1], credentials).isEmpty());
    EXPECT_TRUE (FakeAiServer::headers (requests[2], credentials) == juce::StringArray { "x-api-key: " + stored });
    EXPECT_TRUE (FakeAiServer::headers (requests[3], credentials).isEmpty());
}
