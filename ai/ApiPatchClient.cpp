#include "ai/ApiPatchClient.h"

#include "ai/AiKeychain.h"
#include "ai/Candidate.h"
#include "ai/JsonText.h"
#include "ai/Prompt.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zorlin::ai
{

namespace
{
    constexpr size_t maxResponseBytes = 2097152;
    constexpr int readBlockBytes = 8192;
    constexpr int pollMs = 40;
    // The transport's own limit on a silent connection; the watchdog's much
    // shorter limit on the whole request is what ends a call in practice.
    constexpr int connectionTimeoutMs = 180000;

    const char* const notComplete =
        "The response is not a complete JSON patch. Copy the full JSON response or try generating again.";

    ApiPatchClient::Response failure (const juce::String& message)
    {
        return { {}, message };
    }

    juce::String failedRequest (int status)
    {
        return "The API request failed (HTTP " + juce::String (status)
               + "). Check the endpoint, model and structured-output support.";
    }

    // The sibling "models" address of a chat or messages endpoint, or ""
    // when the endpoint has another ending and cannot be checked.
    juce::String checkAddress (const Connection& connection)
    {
        const juce::String ending (connection.kind == 2 ? "messages" : "chat/completions");
        if (! connection.endpoint.endsWith (ending))
            return {};
        return connection.endpoint.dropLastCharacters (ending.length()) + "models";
    }

    juce::String headers (const Connection& connection)
    {
        juce::String text ("Content-Type: application/json\r\n");
        if (connection.key.isNotEmpty())
            text << (connection.kind == 2 ? "x-api-key: " : "Authorization: Bearer ") << connection.key << "\r\n";
        if (connection.kind == 2)
            text << "anthropic-version: 2023-06-01\r\n";
        return text;
    }

    // The reply inside a provider's answer: the text parts of a Claude
    // message joined, or the first choice's message of a chat completion.
    juce::String replyText (const juce::var& envelope, int kind)
    {
        if (kind != 2)
            return envelope["choices"][0]["message"]["content"].toString();

        juce::String text;
        if (const auto* parts = envelope["content"].getArray())
            for (const auto& part : *parts)
                if (part["type"].toString() == "text")
                    text << part["text"].toString();
        return text;
    }

    // Markdown's code fence with its language tag, which models add although
    // they are told not to.
    juce::String withoutFence (const juce::String& text)
    {
        const juce::String fence ("```");
        if (text.startsWith (fence) && text.containsChar ('\n') && text.endsWith (fence))
            return text.fromFirstOccurrenceOf ("\n", false, false).dropLastCharacters (fence.length()).trim();
        return text;
    }

    // What the reading thread and the watchdog share.
    struct Shared
    {
        std::atomic<size_t> bytes { 0 };
        std::atomic<bool> timedOut { false };
    };

    // The thread that watches one request: it reports progress each whole
    // second and cancels the stream at the time limit or on a cancel, which
    // releases the caller from a blocked connect or read. Joined in the
    // destructor, so it never outlives the stream it may cancel.
    class Watchdog
    {
    public:
        Watchdog (juce::WebInputStream& streamToWatch, Shared& sharedState, const ApiPatchClient::Cancel& cancelToAsk,
                  const ApiPatchClient::ProgressCallback& progressToReport, int limitMsToKeep)
            : stream (streamToWatch), shared (sharedState), cancel (cancelToAsk), progress (progressToReport),
              limitMs (limitMsToKeep), thread ([this] { run(); })
        {
        }

        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                finished = true;
            }
            wake.notify_all();
            thread.join();
        }

        Watchdog (const Watchdog&) = delete;
        Watchdog& operator= (const Watchdog&) = delete;

    private:
        void run()
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            size_t lastBytes = 0;
            int lastOutputSecond = 0, lastReport = -1;
            for (;;)
            {
                const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
                const auto second = (int) (elapsedMs / 1000.0);
                const auto now = shared.bytes.load();
                if (now != lastBytes)
                {
                    lastBytes = now;
                    lastOutputSecond = second;
                }

                if (progress && second != lastReport)
                {
                    lastReport = second;
                    progress ({ second, second - lastOutputSecond, now > 0 });
                }

                if (cancel() || elapsedMs >= limitMs)
                {
                    // A cancel is never reported as a time-out.
                    shared.timedOut = ! cancel();
                    stream.cancel();
                    return;
                }

                std::unique_lock<std::mutex> lock (mutex);
                if (wake.wait_for (lock, std::chrono::milliseconds (pollMs), [this] { return finished; }))
                    return;
            }
        }

        juce::WebInputStream& stream;
        Shared& shared;
        const ApiPatchClient::Cancel& cancel;
        const ApiPatchClient::ProgressCallback& progress;
        const double limitMs;
        std::mutex mutex;
        std::condition_variable wake;
        bool finished = false;
        std::thread thread;
    };
} // namespace

juce::String ApiPatchClient::exchangePrompt (const juce::String& prompt)
{
    return prompt + "\nREQUIRED JSON RESPONSE SCHEMA:\n" + juce::String::fromUTF8 (replySchema)
           + "\nReturn exactly one JSON object matching this schema, with no prose or markdown.";
}

juce::var ApiPatchClient::body (const Connection& connection, const juce::String& prompt)
{
    auto* message = new juce::DynamicObject();
    message->setProperty ("role", "user");
    message->setProperty ("content", exchangePrompt (prompt));

    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("model", connection.model);
    object->setProperty ("messages", juce::Array<juce::var> { juce::var (message) });
    object->setProperty ("stream", false);

    if (connection.kind == 2)
    {
        object->setProperty ("max_tokens", 8192);
    }
    else if (connection.structured)
    {
        juce::var schema;
        juce::JSON::parse (juce::String::fromUTF8 (replySchema), schema);

        auto* jsonSchema = new juce::DynamicObject();
        jsonSchema->setProperty ("name", "qvx_patch");
        jsonSchema->setProperty ("strict", true);
        jsonSchema->setProperty ("schema", schema);

        auto* format = new juce::DynamicObject();
        format->setProperty ("type", "json_schema");
        format->setProperty ("json_schema", juce::var (jsonSchema));
        object->setProperty ("response_format", juce::var (format));
    }
    return result;
}

ApiPatchClient::Response ApiPatchClient::request (Connection connection, const juce::String& prompt,
                                                  const Cancel& cancel, const ProgressCallback& progress, bool check,
                                                  Limits limits)
{
    if (const auto invalid = connection.validate(); invalid.isNotEmpty())
        return failure (invalid);
    if (connection.kind != 1 && connection.kind != 2)
        return failure ("Choose an API connection.");
    if (cancel())
        return failure ("Cancelled.");

    // The stored key goes through the same checks as a typed one: a line
    // break in it would end its header and start another of its making.
    if (connection.key.isEmpty())
    {
        connection.key = AiKeychain::read (connection);
        if (const auto invalid = connection.validate(); invalid.isNotEmpty())
            return failure (invalid);
    }

    juce::URL url (connection.endpoint);
    if (check)
    {
        const auto address = checkAddress (connection);
        if (address.isEmpty())
            return failure ("This custom endpoint cannot list models. Use Generate to test it.");
        url = juce::URL (address);
    }
    else
    {
        const auto text = toJsonLine (body (connection, prompt));
        url = url.withPOSTData (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    // Redirects are refused rather than followed: the key would go along to
    // whatever host the answer names.
    juce::WebInputStream stream (url, false);
    stream.withCustomRequestCommand (check ? "GET" : "POST")
        .withExtraHeaders (headers (connection))
        .withConnectionTimeout (connectionTimeoutMs)
        .withNumRedirectsToFollow (0);

    juce::MemoryBlock received;
    int status = 0;
    bool tooLarge = false, streamFailed = false;
    Shared shared;
    {
        const Watchdog watchdog (stream, shared, cancel, progress, check ? limits.checkMs : limits.requestMs);

        const auto stopped = [&] { return cancel() || shared.timedOut.load(); };
        if (stream.connect (nullptr))
        {
            status = juce::jmax (0, stream.getStatusCode());
            // A read returns once its block is full or the body has ended, so
            // the watchdog sees bytes arrive a block at a time.
            juce::HeapBlock<char> block (readBlockBytes);
            while (! stream.isExhausted() && ! stopped())
            {
                const auto count = stream.read (block.get(), readBlockBytes);
                if (count <= 0)
                    break;
                received.append (block.get(), (size_t) count);
                shared.bytes += (size_t) count;
                if (received.getSize() > maxResponseBytes)
                {
                    tooLarge = true;
                    stream.cancel();
                    break;
                }
            }
            // A connection that broke off mid-body leaves the transport's
            // error behind; a stream we cancelled ourselves is no such error.
            streamFailed = ! tooLarge && ! stopped() && stream.isError();
        }
    }

    if (cancel())
        return failure ("Cancelled. Your current patch is unchanged.");
    if (shared.timedOut)
        return failure ("The AI server timed out. Try again or choose a faster model.");
    if (status == 401 || status == 403)
        return failure ("The API rejected authentication. Check the key and account permissions in Connection settings.");
    if (status == 429)
        return failure ("The API reported a rate or usage limit. Check your provider account.");
    if (status >= 300 && status <= 399)
        return failure ("This endpoint redirects. Enter the final API endpoint; credentials are never forwarded.");
    if (status == 404)
        return failure ("The API endpoint or model was not found. Check both in Connection settings.");
    if (status < 200 || status > 299 || streamFailed)
        return failure (failedRequest (status));
    if (tooLarge)
        return failure ("The AI response is too large.");
    if (check)
        return {};

    if (! isUtf8 (received.getData(), received.getSize()))
        return failure (notComplete);
    return decode (juce::String::fromUTF8 (static_cast<const char*> (received.getData()), (int) received.getSize()),
                   true, connection.kind);
}

ApiPatchClient::Response ApiPatchClient::decode (const juce::String& text, bool envelope, int kind)
{
    if (text.getNumBytesAsUTF8() > maxResponseBytes)
        return failure ("The AI response is too large.");

    auto reply = text.trim();
    if (envelope)
    {
        juce::var answer;
        parseJsonDocument (reply, answer);
        reply = replyText (answer, kind);
        if (reply.isEmpty())
            return failure ("The provider returned no patch text. Check model support or try another model.");
    }

    juce::var compact;
    // JUCE counts an array as an object too.
    if (! parseJsonDocument (withoutFence (reply.trim()), compact) || compact.getDynamicObject() == nullptr)
        return failure (notComplete);

    Response response;
    const auto expanded = expandResponse (compact, response.patch);
    if (expanded.failed())
        return failure (expanded.getErrorMessage());
    return response;
}

} // namespace zorlin::ai
