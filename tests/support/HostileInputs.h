#pragma once

// Inputs from outside the program that are huge or written to break a reader:
// the tests check what each does to the patch, the benchmarks how long it
// takes.

#include <string>
#include <vector>

class ZorlinProcessor;

namespace hostile_inputs
{
std::string repeat (const std::string& s, int times);

// The host's binary state around a text: JUCE's header (magic, text length).
std::vector<char> hostState (const std::string& text);

struct Input
{
    std::string text;
    const char* why;
};

// Whole patch texts that must be refused: entity floods, huge counts and
// sizes, binary values claiming more than they hold.
std::vector<Input> refusedFloods();

// Children of a patch that are valid but huge, each a case of its own.
std::string validCables (ZorlinProcessor& processor, int count);
std::string hugeCabinet();
std::string cablesWithDuplicates (ZorlinProcessor& processor);
std::string unknownChildren();
std::string sameKnobOverAndOver();
std::string millionEventLoop();
std::string loopsNamingOneRecorder();

// A recorder's event text: `unit` `count` times, then `tail`.
std::string recorderText (const std::string& unit, int count, const std::string& tail);

// A knob opt-out list of a megabyte of commas and foreign ids around one knob.
std::string hugeKnobList();
} // namespace hostile_inputs
