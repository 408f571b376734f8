#pragma once

#include <juce_core/juce_core.h>

namespace zorlin::commaList
{

// Calls fn with every token of a comma list, empty ones included, in order;
// no call for empty text. Quote characters have no meaning here. Walks the
// text once, so a stored list of any length costs one pass.
template <typename Fn>
void forEach (const juce::String& text, Fn&& fn)
{
    if (text.isEmpty())
        return;

    auto p = text.getCharPointer();
    for (;;)
    {
        const auto start = p;
        while (! p.isEmpty() && *p != ',')
            ++p;
        fn (juce::String (start, p));
        if (p.isEmpty())
            return;
        ++p;
    }
}

} // namespace zorlin::commaList
