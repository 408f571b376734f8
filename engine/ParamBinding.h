#pragma once

#include "engine/ModuleTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace zorlin
{

// Hands a module the parameter tree's atomic raw values of its own knobs, named
// by the rows of its type's table. The module keeps the pointers and reads
// them once per block.
//
// A row the table lacks, a channel or series number it does not have, a key
// of another type or an id missing from the tree is a wiring fault: it stops
// the program at once with the id in the message, in every build type, so a
// knob can never be read silently from somewhere else.
class ParamBinding
{
public:
    // For the instance `key` of the registered type whose table is `ownTable`
    // (the module passes its own table, which proves the key is of its type).
    ParamBinding (juce::AudioProcessorValueTreeState& state, const juce::String& key, const ParamTable& ownTable);

    // For a type given directly, registered or not.
    ParamBinding (juce::AudioProcessorValueTreeState& state, const ModuleType& type, const juce::String& key);

    // A row kept once per instance (or of a type without channels).
    std::atomic<float>* operator() (const char* suffix) { return bind (suffix, 0, 0); }
    // A row repeated per channel; channel 1.. (rows: 1 = A, 2 = B).
    std::atomic<float>* operator() (const char* suffix, int channel) { return bind (suffix, channel, 0); }
    // Member 1.. of a numbered series; channel 0 when the row has none.
    std::atomic<float>* member (const char* suffix, int number, int channel = 0) { return bind (suffix, channel, number); }

    // Every binding made on the constructing thread while one of these exists
    // is listed in it: a check that each module bound each of its knobs to
    // the tree's own value needs no access to the modules' members.
    class Log
    {
    public:
        Log();
        ~Log();

        struct Entry
        {
            juce::String key, id;
            std::atomic<float>* value;
        };
        std::vector<Entry> entries;

    private:
        Log* previous;
        JUCE_DECLARE_NON_COPYABLE (Log)
    };

private:
    std::atomic<float>* bind (const char* suffix, int channel, int number);
    [[noreturn]] void fail (const juce::String& why) const;

    juce::AudioProcessorValueTreeState& state;
    const ModuleType* type;
    juce::String key;
};

} // namespace zorlin
