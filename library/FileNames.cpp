#include "library/FileNames.h"

namespace zorlin::fileNames
{

int bytesOf (const juce::String& name)
{
    return (int) name.getNumBytesAsUTF8();
}

int roomFor (const juce::String& suffix)
{
    return longestName - bytesOf (suffix);
}

juce::String fitted (const juce::String& name, int maxBytes)
{
    if (bytesOf (name) <= maxBytes)
        return name;
    if (maxBytes <= 0)
        return {};

    // A byte of the form 10xxxxxx continues the character before it: the
    // cut goes before the first byte that starts a character past the room.
    const auto* text = name.toRawUTF8();
    auto end = (size_t) maxBytes;
    while (end > 0 && ((unsigned char) text[end] & 0xc0) == 0x80)
        --end;

    auto cut = juce::String::fromUTF8 (text, (int) end);
    for (;;)
    {
        const auto tidy = cut.trimEnd().trimCharactersAtEnd (".");
        if (tidy == cut)
            return cut;
        cut = tidy;
    }
}

} // namespace zorlin::fileNames
