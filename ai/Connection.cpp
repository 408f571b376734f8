#include "ai/Connection.h"

#include "library/PatchArchive.h"
#include "library/PatchLibrary.h"

#include <juce_cryptography/juce_cryptography.h>

namespace zorlin::ai
{

namespace
{
    bool isLoopback (const juce::String& host)
    {
        return host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host == "::1";
    }

    // A key travels in an HTTP header, where a line break would end the
    // header and start another one of the sender's making.
    bool hasLineBreak (const juce::String& text)
    {
        return text.containsAnyOf ("\r\n");
    }
} // namespace

juce::String Connection::hostOf (const juce::String& endpoint)
{
    const auto schemeEnd = endpoint.indexOf ("://");
    if (schemeEnd < 0)
        return {};

    const auto authority = endpoint.substring (schemeEnd + 3).upToFirstOccurrenceOf ("/", false, false);

    // JUCE's own URL parsing cuts at the first ':', which leaves "[" of an
    // IPv6 literal; the brackets are what set the address apart from its port.
    if (authority.startsWithChar ('['))
    {
        const auto close = authority.indexOfChar (']');
        if (close < 0)
            return {};
        const auto rest = authority.substring (close + 1);
        if (rest.isNotEmpty() && ! rest.startsWithChar (':'))
            return {};
        return authority.substring (0, close + 1).toLowerCase();
    }

    return authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
}

juce::String Connection::validate() const
{
    if ((unsigned int) kind > 3u)
        return "Choose a connection type.";

    if (kind == 0 || kind == 3)
        return {};

    // The key goes wherever the endpoint points: in the clear only to this
    // machine, so a local model server needs no certificate.
    const auto host = hostOf (endpoint);
    const bool secure = host.isNotEmpty() && endpoint.startsWith ("https://");
    const bool local = isLoopback (host) && endpoint.startsWith ("http://");
    if (! secure && ! local)
        return "Use an HTTPS endpoint, or HTTP on localhost for a local model.";

    if (endpoint.containsAnyOf ("\r\n\t @?#\\") || endpoint.length() > 2048)
        return "Enter the full endpoint without credentials, query parameters or fragments.";

    if (model.trim().isEmpty() || model.length() > 200 || hasLineBreak (model))
        return "Enter the model ID supplied by your provider or local server.";

    if (hasLineBreak (key) || key.length() > 8192)
        return "The API key contains invalid characters.";

    return {};
}

juce::String Connection::account() const
{
    const auto text = juce::String (kind) + ":" + endpoint;
    const auto utf8 = text.toUTF8();
    return juce::SHA256 (utf8.getAddress(), utf8.sizeInBytes() - 1).toHexString();
}

Connection Connection::load (const juce::File& file)
{
    Connection connection;
    // Whatever the file holds, the key is not taken from it: keys live in
    // the secret store only.
    if (const auto element = qorv::PatchLibrary::readXml (file))
    {
        connection.kind = element->getIntAttribute ("kind", 0);
        connection.endpoint = element->getStringAttribute ("endpoint");
        connection.model = element->getStringAttribute ("model");
        connection.structured = element->getBoolAttribute ("structured", true);
    }
    return connection;
}

fileWrite::Result Connection::save (const juce::File& file) const
{
    juce::XmlElement element ("AIConnection");
    element.setAttribute ("kind", kind);
    element.setAttribute ("endpoint", endpoint);
    element.setAttribute ("model", model);
    element.setAttribute ("structured", structured ? "1" : "0");
    return PatchArchive::write (file, element);
}

} // namespace zorlin::ai
