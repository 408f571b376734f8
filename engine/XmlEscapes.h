#pragma once

#include <cstddef>
#include <string>

// The escapes JUCE uses beyond XML 1.0, for the XML reader. JUCE writes a
// control character (other than tab, line feed and carriage return), U+FFFE
// or U+FFFF in a text as a character reference, which XML 1.0 has no room
// for and expat refuses; its reader also takes "&#X" references and the
// named escapes in any letter case. Before expat sees the text, each such
// reference is replaced by a marked character: the noncharacter U+FDD0, then
// U+E000 plus the code's high bits and U+E800 plus its low eleven bits, all
// characters XML allows anywhere. A U+FDD0 of the document itself is
// doubled, so every marker the handlers meet is one of these, and they turn
// each back into its character.
namespace zorlin::xml::escapes
{
// The document with JUCE's escapes marked, in `out`; false, with `out`
// untouched, when it has none (nearly always): it is then read as it is.
bool markForeignEscapes (const char* begin, const char* end, std::string& out);

// True when a text expat gave back holds a marker.
bool hasMarker (const char* text, size_t length);

// Marked characters back to what they stand for, in `out`; false for a
// marker that is not one of ours.
bool unmark (const char* text, size_t length, std::string& out);
} // namespace zorlin::xml::escapes
