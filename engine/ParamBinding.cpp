/*
 * Resolves a module's parameter rows to the atomic raw values of the parameter tree, and ends the
 * process with a message on any mismatch. Either constructor fixes the type and the instance key.
 * The key-only form looks the type up and requires its table to be the module's own. bind then
 * finds the row by suffix, checks the channel and series number against the row, builds the id and
 * fetches the tree's pointer. Log objects form a per-thread stack through activeLog, and bind
 * records into whichever Log is innermost.
 */
#include "engine/ParamBinding.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zorlin
{

namespace
{
    // Modules are built on whichever thread builds their processor (the live
    // one on the message thread, offline renders on workers): a log sees only
    // its own thread's bindings.
    thread_local ParamBinding::Log* activeLog = nullptr;

    // Linear search by exact suffix text: the first matching row wins, and null means the table
    // lacks it.
    const ParamSpec* findRow (const ParamTable& table, const char* suffix)
    {
        for (auto& row : table)
            if (std::strcmp (row.suffix, suffix) == 0)
                return &row;
        return nullptr;
    }
} // namespace

ParamBinding::Log::Log() : previous (activeLog)
{
    // The new Log hides any enclosing one on this thread until it is destroyed, so Logs must end
    // in reverse order of creation, as scoped objects do.
    activeLog = this;
}

ParamBinding::Log::~Log()
{
    activeLog = previous;
}

ParamBinding::ParamBinding (juce::AudioProcessorValueTreeState& s, const juce::String& k, const ParamTable& ownTable)
    : state (s), type (nullptr), key (k)
{
    const auto found = findInstance (k);
    if (! found)
        fail ("no module type has this instance key");
    type = found.type;
    // The tables are compared by address, not by content, so two types with identical rows still
    // count as different.
    if (&type->table() != &ownTable)
        fail ("the key belongs to the type \"" + juce::String (type->key) + "\", not to the module being built");
}

ParamBinding::ParamBinding (juce::AudioProcessorValueTreeState& s, const ModuleType& t, const juce::String& k)
    : state (s), type (&t), key (k)
{
}

std::atomic<float>* ParamBinding::bind (const char* suffix, int channel, int number)
{
    const auto* row = findRow (type->table(), suffix);
    if (row == nullptr)
        fail ("its table has no parameter \"" + juce::String (suffix) + "\"");

    const bool channelled = type->channelled (*row);
    // A channelled row accepts 1 to type->channels; with 2 channels, channel 3 or 0 fails here.
    if (channelled && (channel < 1 || channel > type->channels))
        fail ("\"" + juce::String (suffix) + "\" has channels 1 to " + juce::String (type->channels)
              + ", not " + juce::String (channel));
    if (! channelled && channel != 0)
        fail ("\"" + juce::String (suffix) + "\" has no channel " + juce::String (channel));

    // A series of count 8 accepts member numbers 1 to 8; a row that is not a series requires 0.
    if (row->count > 0 && (number < 1 || number > row->count))
        fail ("\"" + juce::String (suffix) + "\" is a series 1 to " + juce::String (row->count)
              + ", not " + juce::String (number));
    if (row->count == 0 && number != 0)
        fail ("\"" + juce::String (suffix) + "\" is not a series");

    const auto id = type->parameterId (key, *row, channel, number);
    auto* value = state.getRawParameterValue (id);
    if (value == nullptr)
        fail ("the parameter tree has no " + id);

    // Bindings are recorded only while a Log is alive on this thread.
    if (activeLog != nullptr)
        activeLog->entries.push_back ({ key, id, value });
    return value;
}

void ParamBinding::fail (const juce::String& why) const
{
    // No fallback value: a module wired to the wrong knob would play, quietly
    // wrong, in every patch that uses it.
    const auto text = "Tidewell: cannot bind a parameter of module \"" + key + "\": " + why + "\n";
    // The message is flushed before abort, which ends the process without unwinding.
    std::fputs (text.toRawUTF8(), stderr);
    std::fflush (stderr);
    std::abort();
}

} // namespace zorlin
