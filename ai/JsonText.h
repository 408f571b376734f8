#pragma once

#include <juce_core/juce_core.h>

namespace zorlin::ai
{

// A value as JSON on one line, the way the assistant hands data to an AI:
// members and rows in their stored order, no blanks, real numbers in plain
// decimal notation with at most 15 decimal places (trailing zeros dropped),
// text escaped as strict JSON asks (JUCE's own writer prints up to twenty
// decimals and lets "\a" through, which a strict reader refuses).
// Whole numbers stay whole; a non-finite number, void and anything that is
// not a JSON value become null.
juce::String toJsonLine (const juce::var& value);

// One real number as toJsonLine writes it.
juce::String jsonNumber (double value);

// How deep a document from outside may nest its arrays and objects. A reply
// needs four levels (an envelope around rows of cells); JUCE's parser
// recurses once per level, so a hostile document of a hundred thousand
// levels would run the thread out of stack before any check of ours.
constexpr int maxJsonDepth = 64;

// Parses text from outside as one JSON object or array with nothing but
// blanks around it. False, with `result` void, for anything else: no
// document, prose before or after it (JUCE's own parser stops at the end of
// the first value and ignores the rest), nesting deeper than maxJsonDepth,
// or text that is not JSON. The nesting is measured before any parsing.
bool parseJsonDocument (const juce::String& text, juce::var& result);

// Why a document from outside could not be read.
enum class JsonFault
{
    none,
    tooLarge,     // more bytes than the reader allows
    notText,      // not well-formed UTF-8
    tooDeep,      // nests deeper than maxJsonDepth
    notJson,      // not one JSON document with only blanks around it
    notObject     // JSON, but an array rather than an object
};

// The one way bytes from outside become a JSON object: size, encoding,
// nesting and syntax are checked in that order, each before the next step
// looks at the bytes, and the nesting before JUCE's recursive parser runs.
// `result` is the object, or void whenever the answer is not none.
JsonFault readJsonObject (const void* data, size_t size, size_t limit, juce::var& result);

// True when the bytes are well-formed UTF-8 (JUCE turns broken sequences
// into text silently, or asserts).
bool isUtf8 (const void* data, size_t size);

} // namespace zorlin::ai
