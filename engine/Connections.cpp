#include "engine/Connections.h"

namespace zorlin
{

juce::String Connections::configure (const juce::String&, const juce::String&, bool, int, int, const juce::String&)
{
    close();
    return {};
}

void Connections::close()
{
    signals.generation.fetch_add (1);
    signals.running.store (false);
}

} // namespace zorlin
