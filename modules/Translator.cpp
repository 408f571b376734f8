#include "modules/Translator.h"

namespace zorlin
{

Translator::Translator (ConnectionSignals& s) : Module ("translator"), signals (s) {}

void Translator::process (int) {}

void Translator::receive (const juce::MidiMessage&, int) {}

void Translator::outputMidi (juce::MidiBuffer&, int) {}

} // namespace zorlin
