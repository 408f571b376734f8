/*
 * Tests Connection's validation, host extraction, keychain account, keychain storage and XML save
 * and load. The table-driven validate test pins the order of the rules: kind first, then the
 * endpoint's scheme and host, then its form and length, then the model, then the key. Keychain
 * calls go to a FakeSecretStore while an AiKeychain::UsingStore is alive. Save and load run inside
 * a ScopedHome folder. Damaged files are produced by the shared damage helpers.
 */
#include "ai/AiKeychain.h"
#include "ai/Connection.h"
#include "tests/ai/AiTesting.h"
#include "tests/library/LibraryTesting.h"
#include "tests/support/FakeSecretStore.h"

#include <gtest/gtest.h>

using zorlin::ai::AiKeychain;
using zorlin::ai::Connection;

namespace
{
// The exact texts validate returns, one per rule; an empty string means the connection passed
// every rule.
const juce::String chooseKind ("Choose a connection type.");
const juce::String needsHttps ("Use an HTTPS endpoint, or HTTP on localhost for a local model.");
const juce::String badEndpoint ("Enter the full endpoint without credentials, query parameters or fragments.");
const juce::String badModel ("Enter the model ID supplied by your provider or local server.");
const juce::String badKey ("The API key contains invalid characters.");

// The model defaults to "m" and the key to empty, both of which pass, so each case fails only on
// the rule it targets.
Connection make (int kind, const juce::String& endpoint, const juce::String& model = "m", const juce::String& key = {})
{
    return ai_testing::connection (kind, endpoint, model, key);
}

juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

// An https endpoint of exactly `length` characters.
juce::String endpointOfLength (int length)
{
    // The prefix is 24 characters, so endpointOfLength (2048) appends 2024 "v"s. Every caller asks
    // for far more than 24.
    const juce::String start ("https://api.example.com/");
    return start + repeated ("v", length - start.length());
}
} // namespace

TEST (AiConnection, ValidateGivesTheMessageOfTheFirstRuleThatFails)
{
    const juce::String https ("https://api.example.com/v1/chat/completions");
    // why labels the rule a case probes; message is what validate must return, empty for a pass.
    struct Case
    {
        const char* why;
        Connection connection;
        juce::String message;
    };

    // Kinds 4 and -1 both fail; -1 fails because the kind is compared unsigned and wraps above 3.
    // A case breaking every other rule still reports only the kind. Kinds 0 and 3 pass even with a
    // malformed endpoint, an empty model and a key holding a carriage return. For kinds 1 and 2
    // the scheme-and-host rule is checked before the form rule. Limits are inclusive: endpoint
    // 2048 characters, model 200 counted before trimming, key 8192. A blank key passes.
    const Case cases[] = {
        { "kind above 3", make (4, https), chooseKind },
        { "negative kind, compared unsigned", make (-1, https), chooseKind },
        { "kind wins over every other rule", make (4, "a b", "", "\n"), chooseKind },

        { "the agent uses no endpoint", make (0, "a b@c?#\\", "", "\r"), {} },
        { "copy and paste uses no endpoint", make (3, "a b@c?#\\", "", "\r"), {} },

        { "https to any host", make (1, https), {} },
        { "http to localhost", make (1, "http://localhost:11434/v1/chat/completions"), {} },
        { "http to 127.0.0.1", make (1, "http://127.0.0.1:1234/v1/chat/completions"), {} },
        { "http to the IPv6 loopback with a port", make (1, "http://[::1]:11434/v1/chat/completions"), {} },
        { "a host is compared lower-cased", make (1, "http://LocalHost/v1/chat/completions"), {} },
        { "http to a private network address", make (1, "http://192.168.1.20:11434/v1/chat/completions"), needsHttps },
        { "the scheme in capitals", make (1, "HTTPS://api.example.com/v1"), needsHttps },
        { "https without a host", make (1, "https:///v1"), needsHttps },
        { "no scheme at all", make (1, "api.example.com/v1"), needsHttps },
        { "a loopback name as user name", make (1, "http://localhost@evil.example/v1"), needsHttps },
        { "an unclosed IPv6 bracket", make (1, "http://[::1/v1"), needsHttps },
        { "rule 3 before rule 4", make (1, "http://192.168.1.20/v1?x=1", ""), needsHttps },

        { "credentials", make (2, "https://user:pw@api.example.com/v1/messages"), badEndpoint },
        { "a query", make (2, "https://api.example.com/v1/messages?x=1"), badEndpoint },
        { "a fragment", make (2, "https://api.example.com/v1/messages#f"), badEndpoint },
        { "a trailing blank", make (2, "https://api.example.com/v1/messages "), badEndpoint },
        { "a tab", make (2, "https://api.example.com/v1/\tmessages"), badEndpoint },
        { "a backslash", make (2, "https://api.example.com/v1\\messages"), badEndpoint },
        { "a line feed", make (2, "https://api.example.com/v1\nmessages"), badEndpoint },
        { "2048 characters", make (2, endpointOfLength (2048)), {} },
        { "2049 characters", make (2, endpointOfLength (2049)), badEndpoint },
        { "an endpoint of a megabyte", make (2, endpointOfLength (1 << 20)), badEndpoint },

        { "empty model", make (1, https, ""), badModel },
        { "blank model", make (1, https, "   "), badModel },
        { "model of 200", make (1, https, repeated ("m", 200)), {} },
        { "model of 201, counted untrimmed", make (1, https, repeated ("m", 200) + " "), badModel },
        { "model with a line feed", make (1, https, "gpt\nx"), badModel },
        { "model with a carriage return", make (1, https, "gpt\rx"), badModel },
        { "model of a megabyte", make (1, https, repeated ("m", 1 << 20)), badModel },

        { "blank key", make (1, https, "m", ""), {} },
        { "key of 8192", make (1, https, "m", repeated ("k", 8192)), {} },
        { "key of 8193", make (1, https, "m", repeated ("k", 8193)), badKey },
        { "key with a carriage return", make (1, https, "m", "sk-abc\r"), badKey },
        { "key with a line feed", make (1, https, "m", "sk-\nabc"), badKey },
        { "key of a megabyte", make (1, https, "m", repeated ("k", 1 << 20)), badKey },
    };

    // SCOPED_TRACE tags a failure with the case's reason, since every case reports from the same
    // EXPECT line.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_EQ (c.connection.validate(), c.message);
    }
}

TEST (AiConnection, HostIsTheAuthorityWithoutPortAndWithItsIpv6Brackets)
{
    // hostOf lower-cases the host, drops the port and keeps IPv6 brackets. It returns empty for no
    // scheme, no host, an unclosed bracket, or text straight after the closing bracket. With
    // credentials the result is the user name, "user", not the real host; validate refuses a
    // loopback name in that position.
    const std::pair<const char*, const char*> cases[] = {
        { "http://[::1]:11434/v1/chat/completions", "[::1]" },
        { "http://[::1]/v1", "[::1]" },
        { "http://LOCALHOST:80/x", "localhost" },
        { "https://api.example.com", "api.example.com" },
        { "https://user:pw@api.example.com/v1", "user" },
        { "https:///v1", "" },
        { "api.example.com/v1", "" },
        { "http://[::1/v1", "" },
        { "http://[::1]evil.example/v1", "" },
    };
    // The endpoint is streamed into the failure text so the failing row can be identified.
    for (const auto& [endpoint, host] : cases)
        EXPECT_EQ (Connection::hostOf (endpoint), juce::String (host)) << endpoint;
}

TEST (AiConnection, AccountHashesKindAndEndpointOnly)
{
    const juce::String endpoint ("http://127.0.0.1:11434/v1/chat/completions");
    // The pinned 64-character hex strings tie the account to its computation. AiKeychain uses the
    // account as the store key, so if the computation changed, items written under the old account
    // would no longer be found by read.
    EXPECT_EQ (make (1, endpoint).account(), "38082f72be805dc73cef4f31a1114b70c439e3a796ca6ca532004f3b10d4c6c2");
    EXPECT_EQ (make (2, endpoint).account(), "5392912a4fbc7fc91649cfe72096e1590f92cc7bb546efdbdc673c52ab950d88");
    // Model and key do not enter the account, so changing either one addresses the same keychain
    // item.
    EXPECT_EQ (make (1, endpoint, "another-model", "typed-key").account(), make (1, endpoint).account());
    // The endpoint is used as written: a trailing slash gives a different account.
    EXPECT_NE (make (1, endpoint + "/").account(), make (1, endpoint).account());
}

TEST (AiKeychain, KeepsOneItemPerKindAndEndpointUnderTheAppsService)
{
    testing_support::FakeSecretStore store;
    // using_ keeps AiKeychain on the fake store for the rest of the test; "using" itself is a
    // keyword and cannot be a name.
    const AiKeychain::UsingStore using_ (store);

    const juce::String endpoint ("https://api.example.com/v1/messages");
    // Three writes touch two accounts. The third differs from the second only in model and key, so
    // it replaces the kind-1 item rather than adding one.
    ASSERT_TRUE (AiKeychain::write (make (2, endpoint, "m", "key-2"), false));
    ASSERT_TRUE (AiKeychain::write (make (1, endpoint, "m", "key-1"), false));
    ASSERT_TRUE (AiKeychain::write (make (1, endpoint, "other", "key-1b"), false));

    EXPECT_EQ (AiKeychain::service(), "com.tidewell.synth.ai-api");
    // Items are keyed by service and account, so kinds 1 and 2 on one endpoint give exactly two.
    ASSERT_EQ (store.items.size(), 2u);
    const auto& item = store.items.at ({ "com.tidewell.synth.ai-api", make (1, endpoint).account() });
    // The label is the application's fixed label, whatever the connection.
    EXPECT_EQ (item.label, "Tidewell");
    EXPECT_EQ (item.secret, "key-1b");
    EXPECT_EQ (AiKeychain::read (make (2, endpoint)), "key-2");

    // Writing with the flag set and an empty key leaves no secret for kind 2: read returns empty.
    // Kind 1's item is untouched.
    EXPECT_TRUE (AiKeychain::write (make (2, endpoint, "whatever"), true));
    EXPECT_EQ (AiKeychain::read (make (2, endpoint)), "");
    EXPECT_EQ (AiKeychain::read (make (1, endpoint)), "key-1b");

    // With the store unreachable, write reports false and read returns empty instead of the stored
    // key-1b.
    store.reachable = false;
    EXPECT_FALSE (AiKeychain::write (make (1, endpoint, "m", "key-1c"), false));
    EXPECT_EQ (AiKeychain::read (make (1, endpoint)), "");
}

TEST (AiConnection, SavesItsFieldsInOrderAndNeverTheKey)
{
    // ScopedHome gives the test its own home folder, so save writes only under it.
    const library_testing::ScopedHome home;
    const auto file = home.folder.getChildFile ("AI Prompts/Connection.xml");

    // The model holds quotes and an ampersand to check XML escaping; the key must never reach the
    // file.
    auto c = make (1, "http://[::1]:11434/v1/chat/completions", "llama \"3\" & co", "sk-typed-9d2e41");
    ASSERT_TRUE (c.save (file));

    // oneLine flattens the file so the whole element, with its attributes in order (kind,
    // endpoint, model, structured), can be matched as one string.
    const auto text = ai_testing::oneLine (file.loadFileAsString());
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("<AIConnection kind=\"1\" endpoint=\"http://[::1]:11434/v1/chat/completions\" "
                                "model=\"llama &quot;3&quot; &amp; co\" structured=\"1\"/>")) << text;
    EXPECT_FALSE (text.contains ("sk-typed-9d2e41"));

    // load unescapes the model. The key comes back empty because none was written.
    const auto loaded = Connection::load (file);
    EXPECT_EQ (loaded.kind, 1);
    EXPECT_EQ (loaded.endpoint, c.endpoint);
    EXPECT_EQ (loaded.model, c.model);
    EXPECT_EQ (loaded.key, "");
    EXPECT_TRUE (loaded.structured);

    // A second save overwrites the file, and structured = false survives the round trip.
    c.structured = false;
    ASSERT_TRUE (c.save (file));
    EXPECT_FALSE (Connection::load (file).structured);
}

TEST (AiConnection, LoadTakesAnyRootNeverAKeyAndDefaultsWhatIsMissing)
{
    const library_testing::ScopedHome home;
    const auto file = home.folder.getChildFile ("Connection.xml");

    // load ignores the root tag name, takes kind 7 as is, and never reads the key attribute from
    // the file.
    library_testing::writeText (file, "<Other kind=\"7\" endpoint=\"https://e.example/v1\" model=\"m1\" key=\"sk-in-file\"/>");
    const auto loaded = Connection::load (file);
    EXPECT_EQ (loaded.kind, 7);
    EXPECT_EQ (loaded.endpoint, "https://e.example/v1");
    EXPECT_EQ (loaded.model, "m1");
    EXPECT_EQ (loaded.key, "");
    EXPECT_TRUE (loaded.structured) << "a missing structured reads true";
    // Range checks belong to validate, not load, so the out-of-range kind is caught here.
    EXPECT_EQ (loaded.validate(), chooseKind);

    // A field of a megabyte loads and is refused by validation.
    library_testing::writeText (file, "<AIConnection kind=\"2\" endpoint=\"" + endpointOfLength (1 << 20) + "\" model=\"m\"/>");
    // The megabyte endpoint loads whole, and the length rule then refuses it.
    EXPECT_EQ (Connection::load (file).validate(), badEndpoint);

    // A missing file yields the defaults, kind 0 among them.
    EXPECT_EQ (Connection::load (home.folder.getChildFile ("missing.xml")).kind, 0);
}

TEST (AiConnection, ADamagedFileGivesTheDefaults)
{
    // Each damage writes an AIConnection file broken in its own way. load must then fall back to
    // every default: kind 0, empty endpoint and model, structured true.
    for (const auto& damage : ai_testing::damages())
    {
        SCOPED_TRACE (damage.why);
        const library_testing::ScopedHome home;
        const auto file = home.folder.getChildFile ("Connection.xml");
        damage.write (file, "AIConnection");

        const auto loaded = Connection::load (file);
        EXPECT_EQ (loaded.kind, 0);
        EXPECT_EQ (loaded.endpoint, "");
        EXPECT_EQ (loaded.model, "");
        EXPECT_TRUE (loaded.structured);
    }
}
