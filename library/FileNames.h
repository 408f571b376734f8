#pragma once

#include <juce_core/juce_core.h>

// How long a name the user gives may be on disk. Linux file systems (ext4,
// btrfs, xfs) hold at most 255 bytes of UTF-8 in one file name, so a legal
// name of 128 characters, four bytes each for an emoji, can still be refused;
// 255 bytes never exceed what APFS or HFS+ take either.
namespace zorlin::fileNames
{

constexpr int longestName = 255;

// The bytes the name takes in UTF-8.
int bytesOf (const juce::String& name);

// The bytes left for a base name stored with `suffix` (".zrack"). The
// checked writer's temporary file beside it takes only the first few
// characters of the name, so it fits whatever the name's length.
int roomFor (const juce::String& suffix);

// `name` when it takes at most maxBytes bytes, else cut there on a character
// boundary, with the blanks and dots the cut leaves at its end removed (a
// name ending in a dot or a blank is one the desktop mangles or hides).
juce::String fitted (const juce::String& name, int maxBytes);

} // namespace zorlin::fileNames
