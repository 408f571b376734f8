// The HTTP client against a real HTTP server on the loopback address: what
// reaches the server, and what the user is told for each of its answers.

#include "ai/ApiPatchClient.h"
#include "ai/AiKeychain.h"
#include "ai/Prompt.h"
#include "tests/ai/AiFakes.h"
#include "tests/ai/AiRig.h"
#include "tests/ai/AiTesting.h"
#include "tests/support/Deadlines.h"
#include "tests/support/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using ai_fakes::answer;
using ai_fakes::FakeAiServer;
using zorlin::ai::ApiPatchClient;
using zorlin::ai::Connection;

namespace
{
const juce::String failed500 ("The API request failed (HTTP 500). Check the endpoint, model and structured-output support.");
const juce::String notComplete (
    "The response is not a complete JSON patch. Copy the full JSON response or try generating again.");
const juce::String timedOut ("The AI server timed out. Try again or choose a faster model.");

const juce::String chatPath ("/v1/chat/completions");

// Every connection uses the model name "test-model", which the body checks expect back. The key
// defaults to "sk-test", the value the header checks expect.
Connection api (int kind, const juce::String& endpoint, const juce::String& key = "sk-test")
{
    return ai_testing::connection (kind, endpoint, "test-model", key);
}

// A cancel check that never fires, so only the server's answer or a time limit can end a call made
// with it.
const ApiPatchClient::Cancel never = [] { return false; };

// Progress reports, gathered from the watchdog thread.
struct Reports
{
    // The lambda holds this struct by pointer, so a Reports must outlive every request it is
    // passed to. Reports are appended under the mutex because they arrive on another thread.
    ApiPatchClient::ProgressCallback callback()
    {
        return [this] (const ApiPatchClient::Progress& p) {
            const std::lock_guard<std::mutex> lock (mutex);
            all.push_back (p);
        };
    }

    // Returns a copy taken under the lock, so the caller can read it safely.
    std::vector<ApiPatchClient::Progress> taken()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return all;
    }

    std::mutex mutex;
    std::vector<ApiPatchClient::Progress> all;
};

// Uses the same high-resolution counter as the start value, so the result is elapsed wall time in
// milliseconds.
double millisecondsSince (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}

// A port nobody listens on: a server's, after it stopped.
int closedPort()
{
    // The port was bound by a running server, and stop() releases it, so a request to it meets no
    // listener.
    FakeAiServer server ({ answer (200) });
    const auto port = server.port;
    server.stop();
    return port;
}
} // namespace

TEST (ApiPatchClient, TheExchangePromptIsThePromptThenTheSchemaThenTheInstruction)
{
    // The result is the caller's prompt, a newline, a schema heading, the schema text and a
    // closing instruction line. The length check pins the schema text, so any edit to the schema
    // fails here first.
    const juce::String schema = juce::String::fromUTF8 (zorlin::ai::replySchema);
    ASSERT_EQ (schema.length(), 937);
    EXPECT_EQ (ApiPatchClient::exchangePrompt ("Make a drone."),
               "Make a drone.\nREQUIRED JSON RESPONSE SCHEMA:\n" + schema
                   + "\nReturn exactly one JSON object matching this schema, with no prose or markdown.");
}

TEST (ApiPatchClient, BodiesAndHeadersArriveAsTheServerReadsThem)
{
    juce::var schema;
    ASSERT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (zorlin::ai::replySchema), schema).wasOk());
    // The prompt carries CR LF, double quotes and a two-byte UTF-8 character. The body must escape
    // them all and parse back to the exact exchange prompt.
    const juce::String prompt ("A slow drone\r\nin D, with \"quotes\" and \xc3\xa9.");

    struct Case
    {
        const char* why;
        int kind;
        bool structured;
        juce::StringArray properties;
        juce::StringArray headers;
        juce::String answer;
    };
    // Kind 1 sends Bearer auth, and adds response_format only when structured is set. Kind 2 sends
    // the key and version headers plus max_tokens, and never sends response_format, even with
    // structured set.
    const Case cases[] {
        { "chat completions, structured", 1, true, { "model", "messages", "stream", "response_format" },
          { "Content-Type: application/json", "Authorization: Bearer sk-test" },
          ai_fakes::chatEnvelope (ai_rig::newRackReply()) },
        { "chat completions, plain", 1, false, { "model", "messages", "stream" },
          { "Content-Type: application/json", "Authorization: Bearer sk-test" },
          ai_fakes::chatEnvelope (ai_rig::newRackReply()) },
        { "messages never asks for a response format", 2, true, { "model", "messages", "stream", "max_tokens" },
          { "Content-Type: application/json", "x-api-key: sk-test", "anthropic-version: 2023-06-01" },
          ai_fakes::messagesEnvelope ({ ai_fakes::textPart (ai_rig::newRackReply()) }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        FakeAiServer server ({ answer (200, c.answer) });
        ASSERT_GT (server.port, 0) << server.failure;
        // Kind 2 goes to /v1/messages and kind 1 to the chat path. The server records the path,
        // which is checked below.
        auto connection = api (c.kind, server.url (c.kind == 2 ? "/v1/messages" : chatPath));
        connection.structured = c.structured;

        const auto response = ApiPatchClient::request (connection, prompt, never, {}, false);
        EXPECT_EQ (response.error, "");
        EXPECT_EQ (response.patch["name"].toString(), "Test Tone");

        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), 1u);
        const auto& request = requests[0];
        EXPECT_EQ (request["method"].toString(), "POST");
        EXPECT_EQ (request["path"].toString(), c.kind == 2 ? "/v1/messages" : chatPath);
        // Only the listed header names are picked out, so a header the kind should not send, or
        // one it left out, changes the array.
        EXPECT_EQ (FakeAiServer::headers (request, { "Content-Type", "Authorization", "x-api-key", "anthropic-version" }),
                   c.headers);

        const auto text = request["body"].toString();
        // A raw CR or LF in the body would mean the prompt's line break was written unescaped.
        EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "the body is one line";
        const auto body = juce::JSON::parse (text);
        juce::StringArray properties;
        // The expected list is ordered, so the property order of the body is checked as well as
        // the names.
        for (const auto& p : body.getDynamicObject()->getProperties())
            properties.add (p.name.toString());
        EXPECT_EQ (properties, c.properties);

        EXPECT_EQ (body["model"].toString(), "test-model");
        EXPECT_EQ (body["messages"].size(), 1);
        EXPECT_EQ (body["messages"][0]["role"].toString(), "user");
        EXPECT_EQ (body["messages"][0]["content"].toString(), ApiPatchClient::exchangePrompt (prompt));
        // stream must be a real boolean false, not a missing or numeric value.
        EXPECT_TRUE (body["stream"].isBool() && ! (bool) body["stream"]);
        if (c.kind == 2)
            EXPECT_EQ ((int) body["max_tokens"], 8192);
        if (c.kind == 1 && c.structured)
        {
            const auto& format = body["response_format"];
            EXPECT_EQ (format["type"].toString(), "json_schema");
            EXPECT_EQ (format["json_schema"]["name"].toString(), "qvx_patch");
            EXPECT_TRUE (format["json_schema"]["strict"].isBool() && (bool) format["json_schema"]["strict"]);
            // Both schemas are compared as serialised single lines, so whitespace in the schema
            // source text does not matter.
            EXPECT_EQ (zorlin::ai::toJsonLine (format["json_schema"]["schema"]), zorlin::ai::toJsonLine (schema));
        }
    }
}

TEST (ApiPatchClient, ABlankKeyIsFilledFromTheStoreAndAKeyWithALineBreakIsNeverSent)
{
    testing_support::FakeSecretStore store;
    // While using_ exists, the keychain reads from and writes to the fake store. It must outlive
    // every request below.
    const zorlin::ai::AiKeychain::UsingStore using_ (store);
    FakeAiServer server ({ answer (200, ai_fakes::chatEnvelope (ai_rig::newRackReply())) });
    ASSERT_GT (server.port, 0) << server.failure;
    const auto endpoint = server.url (chatPath);

    auto stored = api (1, endpoint, "sk-stored");
    // After this write, a blank key is filled from the store, as the first request's Bearer
    // sk-stored header shows.
    ASSERT_TRUE (zorlin::ai::AiKeychain::write (stored, false));
    EXPECT_EQ (ApiPatchClient::request (api (1, endpoint, ""), "p", never, {}, false).error, "");

    // After the write with true, a blank key is sent with no auth header at all, as the second
    // request shows.
    ASSERT_TRUE (zorlin::ai::AiKeychain::write (stored, true));
    EXPECT_EQ (ApiPatchClient::request (api (1, endpoint, ""), "p", never, {}, false).error, "");

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (FakeAiServer::headers (requests[0], { "Authorization" }), juce::StringArray { "Authorization: Bearer sk-stored" });
    EXPECT_EQ (FakeAiServer::headers (requests[1], { "Authorization", "x-api-key" }), juce::StringArray());

    // A line break would end the header and start one of the key's making.
    stored.key = "sk-a\r\nX-Injected: 1";
    // Puts the key with a line break straight into the fake store, under the keychain's service
    // and the connection's account, so the blank typed key below is filled with it.
    store.items[{ zorlin::ai::AiKeychain::service(), stored.account() }] = { "label", stored.key };
    // A blank key filled from the store and a typed key with a bare LF are both refused with the
    // same message.
    for (const auto& typed : { juce::String(), juce::String ("sk-b\nX-Injected: 1") })
        EXPECT_EQ (ApiPatchClient::request (api (1, endpoint, typed), "p", never, {}, false).error,
                   "The API key contains invalid characters.");
    // Both refusals happen before any connection is made, so the count stays at the two earlier
    // requests.
    EXPECT_EQ (server.requests().size(), 2u) << "nothing more was sent";
}

TEST (ApiPatchClient, ACheckGetsTheSiblingModelsAddressWithTheSameHeaders)
{
    FakeAiServer server ({ answer (200, R"({"data":[]})") });
    ASSERT_GT (server.port, 0) << server.failure;

    // A check passes true as the last argument and an empty prompt, and sends no body, as the
    // empty body assertion below confirms.
    const auto check = [] (const Connection& c) { return ApiPatchClient::request (c, {}, never, {}, true).error; };
    EXPECT_EQ (check (api (1, server.url ("/v1/chat/completions"))), "");
    EXPECT_EQ (check (api (2, server.url ("/v1/messages"))), "");
    // A path that is not its kind's own endpoint path gets no models address. This holds for an
    // unknown path, and for the chat path under kind 2.
    EXPECT_EQ (check (api (1, server.url ("/api/generate"))), "This custom endpoint cannot list models. Use Generate to test it.");
    EXPECT_EQ (check (api (2, server.url ("/v1/chat/completions"))), "This custom endpoint cannot list models. Use Generate to test it.");

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 2u) << "a custom endpoint is not asked at all";
    for (const auto& r : requests)
    {
        EXPECT_EQ (r["method"].toString(), "GET");
        EXPECT_EQ (r["path"].toString(), "/v1/models");
        EXPECT_EQ (r["body"].toString(), "");
    }
    // Even a GET with no body carries Content-Type: application/json, and each kind keeps its own
    // auth headers.
    EXPECT_EQ (FakeAiServer::headers (requests[0], { "Content-Type", "Authorization" }),
               (juce::StringArray { "Content-Type: application/json", "Authorization: Bearer sk-test" }));
    EXPECT_EQ (FakeAiServer::headers (requests[1], { "Content-Type", "x-api-key", "anthropic-version" }),
               (juce::StringArray { "Content-Type: application/json", "x-api-key: sk-test", "anthropic-version: 2023-06-01" }));
}

TEST (ApiPatchClient, EachAnswerOfTheServerGivesItsMessage)
{
    const auto valid = ai_fakes::chatEnvelope (ai_rig::newRackReply());
    // The drop flag makes the server cut the connection mid-body. The case below expects this to
    // be reported as a failed request with status 200.
    auto dropped = answer (200, valid);
    dropped.getDynamicObject()->setProperty ("drop", true);

    struct Case
    {
        const char* why;
        juce::var answer;
        juce::String message;
    };
    // Every case expects patch to be void, so a failure never hands back a partial object.
    const Case cases[] {
        { "401", answer (401), "The API rejected authentication. Check the key and account permissions in Connection settings." },
        { "403", answer (403), "The API rejected authentication. Check the key and account permissions in Connection settings." },
        { "429", answer (429), "The API reported a rate or usage limit. Check your provider account." },
        { "404", answer (404), "The API endpoint or model was not found. Check both in Connection settings." },
        { "500", answer (500, valid), failed500 },
        { "a connection dropped mid-body",
          dropped, "The API request failed (HTTP 200). Check the endpoint, model and structured-output support." },
        { "an envelope without content", answer (200, ai_fakes::chatEnvelope ("")),
          "The provider returned no patch text. Check model support or try another model." },
        { "broken UTF-8", ai_rig::with (answer (200), "bodyHex", "7b22ff223a317d"), notComplete },
        { "a reply nested 100,000 deep",
          answer (200, ai_fakes::chatEnvelope (juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000))),
          notComplete },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        FakeAiServer server ({ c.answer });
        ASSERT_GT (server.port, 0) << server.failure;
        const auto response = ApiPatchClient::request (api (1, server.url (chatPath)), "p", never, {}, false);
        EXPECT_EQ (response.error, c.message);
        EXPECT_TRUE (response.patch.isVoid());
    }

    // With no listener there is no HTTP status, so the message carries 0 where the 500 case
    // carries 500.
    const auto noListener = ApiPatchClient::request (api (1, "http://127.0.0.1:" + juce::String (closedPort()) + chatPath),
                                                     "p", never, {}, false);
    EXPECT_EQ (noListener.error, failed500.replace ("500", "0"));
}

TEST (ApiPatchClient, ARedirectIsAnErrorAndNeverFollowed)
{
    FakeAiServer elsewhere ({ answer (200, ai_fakes::chatEnvelope (ai_rig::newRackReply())) });
    ASSERT_GT (elsewhere.port, 0) << elsewhere.failure;

    for (const int status : { 301, 302 })
    {
        // One Location header pointing at a second live server, so a followed redirect would show
        // up as a request there.
        juce::Array<juce::var> location { juce::var ("Location"), juce::var (elsewhere.url (chatPath)) }, headers;
        headers.add (location);
        const auto redirect = ai_rig::with (answer (status), "headers", headers);
        FakeAiServer server ({ redirect });
        ASSERT_GT (server.port, 0) << server.failure;
        // A generate and a check get the same refusal.
        for (const bool check : { false, true })
            EXPECT_EQ (ApiPatchClient::request (api (1, server.url (chatPath)), "p", never, {}, check).error,
                       "This endpoint redirects. Enter the final API endpoint; credentials are never forwarded.");
    }
    // elsewhere must record nothing, which shows that neither redirect was followed.
    EXPECT_EQ (elsewhere.requests().size(), 0u) << "the key went along to the redirect's target";
}

TEST (ApiPatchClient, WhatIsRefusedBeforeAnythingIsSent)
{
    FakeAiServer server ({ answer (200) });
    ASSERT_GT (server.port, 0) << server.failure;
    const auto port = juce::String (server.port);
    bool cancelled = true;
    // Every case uses a cancel that already returns true. Only the last case reaches the cancel
    // check, so the connection and endpoint checks run before it.
    const ApiPatchClient::Cancel always = [&cancelled] { return cancelled; };

    struct Case
    {
        const char* why;
        Connection connection;
        juce::String message;
    };
    const Case cases[] {
        { "the agent", api (0, server.url (chatPath)), "Choose an API connection." },
        { "copy and paste", api (3, server.url (chatPath)), "Choose an API connection." },
        { "plain HTTP to another host", api (1, "http://127.0.0.2:" + port + chatPath),
          "Use an HTTPS endpoint, or HTTP on localhost for a local model." },
        { "credentials before the host", api (1, "https://user@127.0.0.1:" + port + chatPath),
          "Enter the full endpoint without credentials, query parameters or fragments." },
        { "cancelled before sending", api (1, server.url (chatPath)), "Cancelled." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_EQ (ApiPatchClient::request (c.connection, "p", always, {}, false).error, c.message);
    }
    // No case may reach the server, whatever its reason for refusal.
    EXPECT_EQ (server.requests().size(), 0u);
}

TEST (ApiPatchClient, ACancelOrTheTimeLimitEndsTheCallWithinASecond)
{
    auto hang = answer (200);
    hang.getDynamicObject()->setProperty ("hang", true);
    // Builds a 200 answer that is sent piece bytes at a time, every seconds, as the case labels
    // describe.
    const auto trickle = [] (double seconds, int piece) {
        return ai_rig::with (ai_rig::with (answer (200), "trickle", seconds), "piece", piece);
    };

    // The time limit, on a silent server and on ones still sending. The
    // transport hands over whole 8192-byte reads, so progress sees bytes
    // arrive a read at a time.
    enum class Output
    {
        none,
        some,
        unchecked
    };
    struct Case
    {
        const char* why;
        juce::var script;
        Output output;
    };
    // Both limits are 2000 ms, so each scripted server must be cut off at about two seconds.
    const ApiPatchClient::Limits limits { 2000, 2000 };
    for (const auto& c : { Case { "hangs", hang, Output::none }, Case { "trickles a byte every 100 ms", trickle (0.1, 1), Output::unchecked },
                           Case { "sends 8 KiB every 300 ms", trickle (0.3, 8192), Output::some } })
    {
        SCOPED_TRACE (c.why);
        FakeAiServer server ({ c.script });
        ASSERT_GT (server.port, 0) << server.failure;
        Reports reports;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto response = ApiPatchClient::request (api (1, server.url (chatPath)), "p", never, reports.callback(), false, limits);
        const auto took = millisecondsSince (start);
        EXPECT_EQ (response.error, timedOut);
        // The call may not return before the limit, and must return within deadlines::eventMs
        // after it.
        EXPECT_GE (took, 2000.0);
        // The server never ends the exchange itself: only the limit can.
        EXPECT_LT (took, 2000.0 + deadlines::eventMs) << "the limit did not end the request";

        const auto taken = reports.taken();
        // A 2 s call with one report each whole second from 0 gives at least reports 0 and 1.
        ASSERT_GE (taken.size(), 2u);
        for (size_t i = 0; i < taken.size(); ++i)
        {
            EXPECT_EQ (taken[i].elapsed, (int) i) << "one report each whole second from 0";
            // Report 0 comes before anything could arrive. The one-byte trickle only shows its
            // bytes when a whole 8192-byte read fills, so its output state is not predictable.
            if (i == 0 || c.output == Output::unchecked)
                continue;
            // The silent server gives no output, and idle always equals elapsed. The 8 KiB pieces
            // every 300 ms keep idle at 0 or 1.
            EXPECT_EQ (taken[i].sawOutput, c.output == Output::some);
            if (c.output == Output::some)
                EXPECT_LE (taken[i].idle, 1);
            else
                EXPECT_EQ (taken[i].idle, taken[i].elapsed);
        }
    }

    // A cancel while the server keeps the request waiting.
    FakeAiServer server ({ hang });
    ASSERT_GT (server.port, 0) << server.failure;
    // cancelledAt is stamped just before stop is set, so the measured gap covers the whole time
    // from the cancel to the return.
    std::atomic<bool> stop { false };
    std::atomic<double> cancelledAt { 0.0 };
    const ApiPatchClient::Cancel cancel = [&stop] { return stop.load(); };
    std::thread canceller ([&] {
        juce::Thread::sleep (500);
        cancelledAt = juce::Time::getMillisecondCounterHiRes();
        stop = true;
    });
    const auto response = ApiPatchClient::request (api (1, server.url (chatPath)), "p", cancel, {}, false);
    const auto returnedAt = juce::Time::getMillisecondCounterHiRes();
    canceller.join();
    // A cancel during the exchange also mentions the unchanged patch, unlike the "Cancelled."
    // refused before sending.
    EXPECT_EQ (response.error, "Cancelled. Your current patch is unchanged.");
    // The server never answers and the default limit is minutes away: only
    // the cancel can have ended the call.
    EXPECT_LT (returnedAt - cancelledAt.load(), (double) deadlines::eventMs) << "the cancel did not end the request";
    // The request did reach the server before the cancel ended it.
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST (ApiPatchClient, TheBodyMayHoldTwoMebibytesAndNoMore)
{
    const auto valid = ai_fakes::chatEnvelope (ai_rig::newRackReply());
    struct Case
    {
        int size;
        juce::String message;
    };
    // padTo makes the body that many bytes. 2097152 passes with the patch intact, and one byte
    // more is refused.
    for (const auto& c : { Case { 2097152, {} }, Case { 2097153, "The AI response is too large." } })
    {
        SCOPED_TRACE (c.size);
        FakeAiServer server ({ ai_rig::with (answer (200, valid), "padTo", c.size) });
        ASSERT_GT (server.port, 0) << server.failure;
        const auto response = ApiPatchClient::request (api (1, server.url (chatPath)), "p", never, {}, false);
        EXPECT_EQ (response.error, c.message);
        EXPECT_EQ (response.patch["name"].toString(), c.message.isEmpty() ? "Test Tone" : "");
    }
}

TEST (ApiPatchClient, AnIpv6LoopbackEndpointIsReached)
{
    // The server binds the IPv6 loopback. Port 0 means it could not, so the test is skipped
    // instead of failed.
    FakeAiServer server ({ answer (200, ai_fakes::chatEnvelope (ai_rig::newRackReply())) }, "::1");
    if (server.port == 0)
        GTEST_SKIP() << "no IPv6 loopback on this machine: " << server.failure;

    const auto endpoint = server.url (chatPath);
    // The IPv6 host is written in brackets in the URL.
    ASSERT_TRUE (endpoint.startsWith ("http://[::1]:"));
    EXPECT_EQ (ApiPatchClient::request (api (1, endpoint), "p", never, {}, false).error, "");
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST (ApiPatchClient, DecodeFindsTheReplyInEachLayout)
{
    const auto reply = ai_rig::newRackReply();
    // A non-text content part, which decoding must skip.
    const auto toolUse = ai_fakes::object ({ { "type", "tool_use" }, { "name", "x" }, { "input", ai_fakes::object ({}) } });
    // The reply is split into two text parts around a tool-use part. Joining only the text parts
    // must give the whole reply back.
    const auto half = reply.length() / 2;

    struct Case
    {
        const char* why;
        juce::String text;
        bool envelope;
        int kind;
        juce::String message;
    };
    const Case cases[] {
        { "messages: the text parts joined, tool use left out",
          ai_fakes::messagesEnvelope ({ ai_fakes::textPart (reply.substring (0, half)), toolUse, ai_fakes::textPart (reply.substring (half)) }),
          true, 2, {} },
        { "a code fence with a language tag", ai_fakes::chatEnvelope ("```json\n" + reply + "\n```"), true, 1, {} },
        { "a pasted reply, blanks around it", "\n  " + reply + "\n", false, 1, {} },
        { "a pasted fence", "```json\n" + reply + "\n```", false, 1, {} },
        { "empty content", ai_fakes::chatEnvelope (""), true, 1,
          "The provider returned no patch text. Check model support or try another model." },
        { "messages without text parts", ai_fakes::messagesEnvelope ({ toolUse }), true, 2,
          "The provider returned no patch text. Check model support or try another model." },
        { "an array", "[" + reply + "]", false, 1, notComplete },
        { "prose before", "Here is your patch: " + reply, false, 1, notComplete },
        { "prose after", reply + " Enjoy!", false, 1, notComplete },
        { "a second object after", reply + reply, false, 1, notComplete },
        { "cut short", reply.dropLastCharacters (1), false, 1, notComplete },
        { "single quotes hiding brackets", "{'a':'\"'," + juce::String::repeatedString ("[", 100000) + "}", false, 1, notComplete },
        { "nested 100,000 deep", juce::String::repeatedString ("{\"a\":", 100000) + "1" + juce::String::repeatedString ("}", 100000),
          false, 1, notComplete },
        { "more than 2 MiB", reply + juce::String::repeatedString (" ", 2097152), false, 1, "The AI response is too large." },
        { "an object that fails expansion", R"({"modules":[["out"]]})", false, 1, "Invalid patch row." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // The second argument says whether the text is a provider envelope or a pasted reply, and
        // kind picks the envelope layout.
        const auto response = ApiPatchClient::decode (c.text, c.envelope, c.kind);
        EXPECT_EQ (response.error, c.message);
        EXPECT_EQ (response.patch["name"].toString(), c.message.isEmpty() ? "Test Tone" : "");
    }
}
