// Helper for the app checks: writes a standalone settings file whose saved
// state plays by itself, and measures a recording of the app's output.
//
//   tidewell_state_tool write <settings file>
//   tidewell_state_tool measure <wav file> <expected Hz>

#include "engine/PluginProcessor.h"
#include "tests/support/Harness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
int writeSettings (const juce::File& file)
{
    ZorlinProcessor p;

    // An oscillator straight into the output: sounds with no note played.
    p.graph.commit ({ { p.indexForKey ("osc1"), 0, p.outIndex, 0, 0 } });
    p.writeCablesToState();

    juce::MemoryBlock state;
    p.getStateInformation (state);

    file.getParentDirectory().createDirectory();
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (file, options);
    settings.setValue ("filterState", state.toBase64Encoding());
    if (! settings.save())
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}

int measure (const juce::File& wav, double expectedHz)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << wav.getFullPathName() << "\n";
        return 1;
    }

    const auto length = (int) juce::jmin<juce::int64> (reader->lengthInSamples, 10 * (juce::int64) reader->sampleRate);
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    reader->read (&buffer, 0, length, 0, true, true);

    int failures = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        std::vector<float> x (buffer.getReadPointer (c), buffer.getReadPointer (c) + length);
        const auto skip = (size_t) juce::jmin (length / 4, (int) reader->sampleRate / 4);
        const auto level = testing_support::rms (x, skip, 0);
        const auto hz = testing_support::dominantFrequency (x, reader->sampleRate, skip, x.size() - skip, 50.0, 5000.0);
        std::cout << "channel " << c << ": rms " << level << ", pitch " << hz << " Hz\n";
        if (level < 0.01 || std::abs (hz - expectedHz) > expectedHz * 0.01)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 3 && juce::String (argv[1]) == "write")
        return writeSettings (juce::File (juce::String (argv[2])));
    if (argc == 4 && juce::String (argv[1]) == "measure")
        return measure (juce::File (juce::String (argv[2])), juce::String (argv[3]).getDoubleValue());

    std::cerr << "usage: tidewell_state_tool write <settings> | measure <wav> <Hz>\n";
    return 2;
}
