#include "ai/ApiPatchClient.h"

#include "ai/AiKeychain.h"
#include "ai/Candidate.h"
#include "ai/JsonText.h"
#include "ai/Prompt.h"
#include "ai/SecretMemory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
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

    // The request's headers with the key, built in a buffer of its own so
    // the only string copy is the one handed to the transport.
    SecretBuffer headers (int kind, const SecretBuffer& key)
    {
        SecretBuffer text;
        const auto add = [&text] (const char* part) { text.append (part, std::strlen (part)); };
        add ("Content-Type: application/json\r\n");
        if (! key.empty())
        {
            add (kind == 2 ? "x-api-key: " : "Authorization: Bearer ");
            text.append (key.data(), key.size());
            add ("\r\n");
        }
        if (kind == 2)
            add ("anthropic-version: 2023-06-01\r\n");
        return text;
    }

    // The rules Connection::validate applies to a typed key, for the bytes
    // of the key actually sent.
    bool isSendable (const SecretBuffer& key)
    {
        size_t characters = 0;
        for (size_t i = 0; i < key.size(); ++i)
        {
            const auto c = (unsigned char) key.data()[i];
            if (c == '\r' || c == '\n')
                return false;
            characters += (c & 0xc0) != 0x80 ? 1 : 0;
        }
        return characters <= 8192;
    }

    // A string whose text is overwritten when it goes. Only for a string
    // nobody else holds by then: JUCE shares string text between copies.
    struct WipedString
    {
        ~WipedString()
        {
            wipeMemory (const_cast<char*> (text.toRawUTF8()), text.getNumBytesAsUTF8());
        }

        juce::String text;
    };

    const char* const noPatchText = "The provider returned no patch text. Check model support or try another model.";
    const char* const notJsonAnswer = "The provider's answer is not valid JSON. Check the endpoint and try again.";
    const char* const tooDeepAnswer = "The provider's answer nests too deeply to be read. Check the endpoint and try again.";
    const char* const notItsLayout =
        "The provider's answer is not laid out as the chosen API kind answers. Check the API kind and endpoint.";
    const char* const errorAnswer = "The provider answered with an error instead of a patch. Check the model and your account.";
    const char* const notJsonType =
        "The endpoint answered with a web page or other content that is not JSON. Check the endpoint address.";

    // A declared media type the answer may have: JSON of any flavour, or
    // plain text, which some local model servers send. No declaration at all
    // is left to the parser.
    bool isJsonType (const juce::String& contentType)
    {
        const auto type = contentType.upToFirstOccurrenceOf (";", false, false).trim().toLowerCase();
        return type.isEmpty() || type == "application/json" || type == "text/json" || type == "text/plain"
               || (type.startsWith ("application/") && type.endsWith ("+json"));
    }

    // JUCE counts an array as an object too.
    bool isObject (const juce::var& value)
    {
        return value.getDynamicObject() != nullptr;
    }

    struct ReplyText
    {
        juce::String text;
        juce::String error;
    };

    // The reply inside a provider's answer, an object already read: the text
    // parts of a Claude message joined, or the first choice's message of a
    // chat completion. Every member is checked before it is used; a member
    // that is missing (or null) means no text, one of another type means an
    // answer of another layout. An "error" member is a provider's error sent
    // with a success status.
    ReplyText replyText (const juce::var& envelope, int kind)
    {
        if (! envelope["error"].isVoid())
            return { {}, errorAnswer };

        if (kind != 2)
        {
            const auto& choices = envelope["choices"];
            if (choices.isVoid())
                return { {}, noPatchText };
            const auto* list = choices.getArray();
            if (list == nullptr)
                return { {}, notItsLayout };
            if (list->isEmpty())
                return { {}, noPatchText };

            const auto& first = list->getReference (0);
            if (! isObject (first))
                return { {}, notItsLayout };
            const auto& message = first["message"];
            if (message.isVoid())
                return { {}, noPatchText };
            if (! isObject (message))
                return { {}, notItsLayout };
            const auto& content = message["content"];
            if (content.isVoid())
                return { {}, noPatchText };
            if (! content.isString())
                return { {}, notItsLayout };
            return { content.toString(), {} };
        }

        const auto& content = envelope["content"];
        if (content.isVoid())
            return { {}, noPatchText };
        const auto* parts = content.getArray();
        if (parts == nullptr)
            return { {}, notItsLayout };

        juce::String text;
        for (const auto& part : *parts)
        {
            if (! isObject (part))
                return { {}, notItsLayout };
            if (part["type"].toString() != "text")
                continue;
            if (! part["text"].isString())
                return { {}, notItsLayout };
            text << part["text"].toString();
        }
        return { text, {} };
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

    // The key lives in a wiped buffer for this request only: the typed one
    // is moved there, the stored one is fetched straight into it. It goes
    // through the same checks as a typed one: a line break in it would end
    // its header and start another of its making.
    SecretBuffer key;
    if (connection.key.isNotEmpty())
        key.append (connection.key.toRawUTF8(), connection.key.getNumBytesAsUTF8());
    else
        key = AiKeychain::readSecret (connection);
    connection.key = {};
    if (! isSendable (key))
        return failure ("The API key contains invalid characters.");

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

    // Destroyed after the stream, which shares its text until then.
    WipedString headerText;
    {
        const auto text = headers (connection.kind, key);
        key.wipe();
        headerText.text = juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    // Redirects are refused rather than followed: the key would go along to
    // whatever host the answer names.
    juce::WebInputStream stream (url, false);
    stream.withCustomRequestCommand (check ? "GET" : "POST")
        .withExtraHeaders (headerText.text)
        .withConnectionTimeout (connectionTimeoutMs)
        .withNumRedirectsToFollow (0);

    juce::MemoryBlock received;
    juce::String contentType;
    int status = 0;
    bool tooLarge = false, streamFailed = false;
    Shared shared;
    {
        const Watchdog watchdog (stream, shared, cancel, progress, check ? limits.checkMs : limits.requestMs);

        const auto stopped = [&] { return cancel() || shared.timedOut.load(); };
        if (stream.connect (nullptr))
        {
            status = juce::jmax (0, stream.getStatusCode());
            contentType = stream.getResponseHeaders()["Content-Type"];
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
    if (! isJsonType (contentType))
        return failure (notJsonType);

    if (! isUtf8 (received.getData(), received.getSize()))
        return failure (notComplete);
    // Text stops at a NUL, which would hide whatever the service sent after it.
    if (received.getSize() > 0 && std::memchr (received.getData(), 0, received.getSize()) != nullptr)
        return failure (notJsonAnswer);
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
        switch (readJsonObject (reply.toRawUTF8(), reply.getNumBytesAsUTF8(), maxResponseBytes, answer))
        {
            case JsonFault::none:      break;
            case JsonFault::tooLarge:  return failure ("The AI response is too large.");
            case JsonFault::notText:   return failure (notComplete);
            case JsonFault::tooDeep:   return failure (tooDeepAnswer);
            case JsonFault::notJson:   return failure (notJsonAnswer);
            case JsonFault::notObject: return failure (notItsLayout);
        }

        const auto found = replyText (answer, kind);
        if (found.error.isNotEmpty())
            return failure (found.error);
        reply = found.text;
        if (reply.isEmpty())
            return failure (noPatchText);
    }

    const auto bare = withoutFence (reply.trim());
    juce::var compact;
    if (readJsonObject (bare.toRawUTF8(), bare.getNumBytesAsUTF8(), maxResponseBytes, compact) != JsonFault::none)
        return failure (notComplete);

    Response response;
    const auto expanded = expandResponse (compact, response.patch);
    if (expanded.failed())
        return failure (expanded.getErrorMessage());
    return response;
}

} // namespace zorlin::ai
