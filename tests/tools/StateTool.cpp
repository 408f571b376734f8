// Helper for the app checks: writes a standalone settings file whose saved
// state plays by itself, and measures a recording of the app's output.
//
//   tidewell_state_tool write <settings file> [key=value | TAG.key=value | cable=<key>:<port>,<key>:<port> | cables=none ...]
//   tidewell_state_tool write-factory <row> <settings file> [key=value ...]
//   tidewell_state_tool write-patch <.zrack file> [same as write]   (a patch file as the library saves it)
//   tidewell_state_tool knobs <module key>   (the knobs ANIMATE may move, as "knobHeld" lists them)
//   tidewell_state_tool write-foreign <settings file>  (a state whose root is no patch)
//   tidewell_state_tool check <settings file>      (exit 0: complete, with a state the app restores)
//   tidewell_state_tool get <settings file> <key | TAG.key>   (a property of its saved state)
//   tidewell_state_tool first-run <settings file>  (exit 0: a rolled first patch, "opened", a
//       two-word name from the name lists and cables; prints the name)
//   tidewell_state_tool kill-in-save <pid> <settings file> <max ms> <seed>
//       (SIGKILL at a random moment up to <max ms> after a save's temporary file appears)
//   tidewell_state_tool measure <wav file> <expected Hz>
//   tidewell_state_tool peaks <wav file> <Hz> [<Hz> ...]
//   tidewell_state_tool tone <wav file> <from s> <to s> <Hz>      (both channels play that pitch)
//   tidewell_state_tool quiet <wav file> <from s> <to s> <dBFS>   (every channel below that level)
//   tidewell_state_tool onset <wav file> <dBFS>   (the first 10 ms at or above that level in any
//       channel, as seconds from the start; exit 1 when there is none)
//   tidewell_state_tool length <wav file>         (its length in seconds)
//   tidewell_state_tool history <AI Prompts folder>   (the assistant's history as it reads it: a line
//       "<id> <status>|<summary>" per run, newest first, then "draft <status>|<summary>")
//   tidewell_state_tool corner <png> <rrggbb>    (first pixel of that colour, as "x y")
//   tidewell_state_tool pixel <png> <x> <y>      (its colour as rrggbb)

#include "ai/AiPromptHistory.h"
#include "app/SettingsFile.h"
#include "engine/FileWrite.h"
#include "engine/PluginProcessor.h"
#include "generator/Animator.h"
#include "generator/Recipes.h"
#include "tests/support/Harness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <random>
#include <thread>

namespace
{
// "key=value" sets a state property: true/false as a bool, a number as a
// number, anything else as text. "TAG.key=value" sets it on the child TAG,
// e.g. CABINET.modules=out@5.
void setProperty (juce::ValueTree state, const juce::String& assignment)
{
    auto key = assignment.upToFirstOccurrenceOf ("=", false, false);
    if (key.containsChar ('.'))
    {
        state = state.getOrCreateChildWithName (key.upToFirstOccurrenceOf (".", false, false), nullptr);
        key = key.fromFirstOccurrenceOf (".", false, false);
    }
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);
    juce::var value (text);
    if (text == "true" || text == "false")
        value = text == "true";
    else if (text.containsOnly ("-0123456789") && text.isNotEmpty())
        value = text.getIntValue();
    else if (text.containsOnly ("-0123456789.eE") && text.isNotEmpty())
        value = text.getDoubleValue();
    state.setProperty (key, value, nullptr);
}

bool saveState (ZorlinProcessor& p, const juce::File& file)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);

    file.getParentDirectory().createDirectory();
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (file, options);
    settings.setValue ("filterState", state.toBase64Encoding());
    if (! settings.save())
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return false;
    }
    return true;
}

// "osc1:0,lpgA:0": from output 0 of osc1 to input 0 of lpgA.
bool parseCable (ZorlinProcessor& p, const juce::String& text, std::vector<zorlin::Cable>& cables)
{
    const auto end = [&] (const juce::String& side, int& module, int& port)
    {
        module = p.indexForKey (side.upToFirstOccurrenceOf (":", false, false));
        const auto number = side.fromFirstOccurrenceOf (":", false, false);
        port = number.getIntValue();
        return module >= 0 && number.containsOnly ("0123456789") && number.isNotEmpty();
    };
    zorlin::Cable cable { -1, 0, -1, 0, (int) cables.size() % 6 };
    if (! end (text.upToFirstOccurrenceOf (",", false, false), cable.srcModule, cable.srcPort)
        || ! end (text.fromFirstOccurrenceOf (",", false, false), cable.dstModule, cable.dstPort))
    {
        std::cerr << "not a cable: " << text << "\n";
        return false;
    }
    cables.push_back (cable);
    return true;
}

// asPatch: the patch file the library would save (a .zrack), not a settings file.
int writeSettings (const juce::File& file, const juce::StringArray& properties, bool asPatch = false)
{
    ZorlinProcessor p;
    std::vector<zorlin::Cable> cables;
    auto unpatched = false;
    for (const auto& assignment : properties)
    {
        if (assignment == "cables=none")
            unpatched = true;
        else if (assignment.startsWith ("cable="))
        {
            if (! parseCable (p, assignment.fromFirstOccurrenceOf ("=", false, false), cables))
                return 2;
        }
        else
        {
            setProperty (p.apvts.state, assignment);
        }
    }

    // Without cables given, an oscillator straight into the output: sounds
    // with no note played. "cables=none" leaves the patch without any.
    if (cables.empty() && ! unpatched)
        cables.push_back ({ p.indexForKey ("osc1"), 0, p.outIndex, 0, 0 });
    if (p.graph.commit (cables) != (int) cables.size())
    {
        std::cerr << "a cable was refused\n";
        return 2;
    }
    p.writeCablesToState();
    if (asPatch)
    {
        const auto xml = p.createPatchXml();
        file.getParentDirectory().createDirectory();
        return xml != nullptr && xml->writeTo (file) ? 0 : 1;
    }
    return saveState (p, file) ? 0 : 1;
}

// The knobs of one module that ANIMATE may move, joined by commas as
// "knobHeld" stores them.
int printKnobs (const juce::String& key)
{
    ZorlinProcessor p;
    juce::StringArray ids;
    for (const auto& id : zorlin::animation::animatableIds (p))
        if (p.ownerKeyForParam (id) == key)
            ids.add (id);
    std::cout << ids.joinIntoString (",") << "\n";
    return ids.isEmpty() ? 1 : 0;
}

// A factory row as the app would save it after loading it, marked as opened
// so that the editor keeps it instead of rolling a first-run patch.
int writeFactorySettings (int row, const juce::File& file, const juce::StringArray& properties)
{
    ZorlinProcessor p;
    if (row < 0 || row >= p.getNumPrograms())
    {
        std::cerr << "no factory row " << row << "\n";
        return 1;
    }
    p.applyPreset (row);
    p.apvts.state.setProperty ("opened", true, nullptr);
    p.apvts.state.setProperty ("zoom", 1, nullptr);
    for (const auto& assignment : properties)
        setProperty (p.apvts.state, assignment);
    return saveState (p, file) ? 0 : 1;
}

// The default patch saved with a root element of another program's name.
int writeForeignSettings (const juce::File& file)
{
    ZorlinProcessor p;
    auto xml = p.createPatchXml();
    xml->setTagName ("FOREIGN");
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);

    file.getParentDirectory().createDirectory();
    juce::PropertiesFile settings (file, {});
    settings.setValue ("filterState", state.toBase64Encoding());
    return settings.save() ? 0 : 1;
}

std::unique_ptr<juce::XmlElement> savedState (const juce::File& file)
{
    juce::PropertiesFile settings (file, {});
    juce::MemoryBlock state;
    if (! zorlin::settingsFile::decodeState (settings.getValue ("filterState"), state))
        return nullptr;
    return zorlin::patchXml::fromBinary (state.getData(), (int) state.getSize());
}

int check (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        std::cerr << file.getFullPathName() << " is missing\n";
        return 1;
    }
    if (const auto problem = zorlin::settingsFile::problemWith (file); problem.isNotEmpty())
    {
        std::cerr << file.getFullPathName() << ": " << problem << "\n";
        return 1;
    }
    if (savedState (file) == nullptr)
    {
        std::cerr << file.getFullPathName() << " holds no saved state\n";
        return 1;
    }
    return 0;
}

int printProperty (const juce::File& file, const juce::String& name)
{
    // Only the checked file is opened by JUCE's reader.
    if (zorlin::settingsFile::problemWith (file).isNotEmpty())
        return 1;
    auto xml = savedState (file);
    if (xml == nullptr)
        return 1;
    const auto* element = xml.get();
    auto key = name;
    if (key.containsChar ('.'))
    {
        element = xml->getChildByName (key.upToFirstOccurrenceOf (".", false, false));
        key = key.fromFirstOccurrenceOf (".", false, false);
    }
    if (element == nullptr || ! element->hasAttribute (key))
        return 1;
    std::cout << element->getStringAttribute (key) << "\n";
    return 0;
}

// The whole saved patch as XML text, for comparing what a run left.
int printPatch (const juce::File& file)
{
    if (zorlin::settingsFile::problemWith (file).isNotEmpty())
        return 1;
    const auto xml = savedState (file);
    if (xml == nullptr)
        return 1;
    std::cout << xml->toString() << "\n";
    return 0;
}

// The assistant's history as its panel reads it.
int printHistory (const juce::File& folder)
{
    const zorlin::AiPromptHistory history (folder);
    for (const auto& run : history.entries())
        std::cout << run.id << " " << run.status << "|" << run.summary << "\n";
    const auto draft = history.draft();
    std::cout << "draft " << draft.status << "|" << draft.summary << "\n";
    return 0;
}

int checkFirstRun (const juce::File& file)
{
    if (zorlin::settingsFile::problemWith (file).isNotEmpty())
        return 1;
    auto xml = savedState (file);
    if (xml == nullptr)
        return 1;

    const auto name = xml->getStringAttribute ("patchName");
    const auto words = juce::StringArray::fromTokens (name, " ", "");
    const auto listed = [] (const auto& list, const juce::String& word)
    { return std::any_of (list.begin(), list.end(), [&word] (const char* w) { return word == w; }); };
    const auto* cables = xml->getChildByName ("CABLES");

    std::cout << name << "\n";
    if (! xml->getBoolAttribute ("opened"))
        std::cerr << "not marked as opened\n";
    else if (words.size() != 2 || ! listed (zorlin::nameAdjectives, words[0]) || ! listed (zorlin::nameNouns, words[1]))
        std::cerr << "\"" << name << "\" is no adjective and noun of the name lists\n";
    else if (cables == nullptr || cables->getNumChildElements() == 0)
        std::cerr << "no cables\n";
    else
        return 0;
    return 1;
}

// Waits for a save of `file` to begin (the checked writer makes its hidden
// temporary file beside it, then renames it over the file), then kills the
// process at a random moment up to maxMs later. Temporary files that stand
// before the wait (left by an earlier kill) do not count. Prints "mid-save"
// when the save's temporary file still stood after the kill, "after-save"
// when the rename had happened.
int killInSave (int pid, const juce::File& file, int maxMs, unsigned seed)
{
    const auto folder = file.getParentDirectory();
    const auto temporaries = [&]
    {
        juce::Array<juce::File> found;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            if (zorlin::fileWrite::isTemporaryFor (file, f.getFileName()))
                found.add (f);
        return found;
    };
    const auto earlier = temporaries();
    const auto saving = [&]
    {
        for (const auto& f : temporaries())
            if (! earlier.contains (f))
                return true;
        return false;
    };

    // The app saves a few seconds after it starts; a machine whose every
    // core is busy can take many times that to start it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (90);
    while (! saving())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill (pid, SIGKILL);
            std::cerr << "no save began within 90 s\n";
            return 1;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    std::mt19937 random (seed);
    std::this_thread::sleep_for (std::chrono::microseconds (std::uniform_int_distribution<int> (0, maxMs * 1000) (random)));
    ::kill (pid, SIGKILL);
    std::cout << (saving() ? "mid-save" : "after-save") << "\n";
    return 0;
}

juce::Image loadImage (const juce::String& path)
{
    auto image = juce::ImageFileFormat::loadFrom (juce::File (path));
    if (! image.isValid())
        std::cerr << "cannot read " << path << "\n";
    return image;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

// The top-left corner of the first 12 x 6 block of one colour, row by row:
// a lone pixel of that colour elsewhere does not count, and the block is
// small enough to sit above the toolbar's title.
int findCorner (const juce::String& path, const juce::String& hex)
{
    const auto image = loadImage (path);
    if (! image.isValid())
        return 1;
    const auto colour = juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) hex.getHexValue32()));
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto block = [&] (int x0, int y0)
    {
        for (int y = y0; y < y0 + 6; ++y)
            for (int x = x0; x < x0 + 12; ++x)
                if (! near (pixels.getPixelColour (x, y), colour, 2))
                    return false;
        return true;
    };
    for (int y = 0; y + 6 <= image.getHeight(); ++y)
        for (int x = 0; x + 12 <= image.getWidth(); ++x)
            if (near (pixels.getPixelColour (x, y), colour, 2) && block (x, y))
            {
                std::cout << x << " " << y << "\n";
                return 0;
            }
    std::cerr << "no " << hex << " block in " << path << "\n";
    return 1;
}

int printPixel (const juce::String& path, int x, int y)
{
    const auto image = loadImage (path);
    if (! image.isValid() || ! image.getBounds().contains (x, y))
        return 1;
    const auto c = image.getPixelAt (x, y);
    std::cout << juce::String::toHexString ((int) (c.getARGB() & 0xffffffu)).paddedLeft ('0', 6) << "\n";
    return 0;
}

std::unique_ptr<juce::AudioFormatReader> openRecording (const juce::File& wav, juce::AudioFormatManager& formats)
{
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
    if (reader == nullptr)
        std::cerr << "cannot read " << wav.getFullPathName() << "\n";
    return reader;
}

// The part of a recording from `from` to `to` seconds, every channel.
std::vector<std::vector<float>> readWindow (const juce::File& wav, double from, double to, double& sampleRate)
{
    juce::AudioFormatManager formats;
    auto reader = openRecording (wav, formats);
    if (reader == nullptr)
        return {};
    sampleRate = reader->sampleRate;
    const auto start = juce::jlimit<juce::int64> (0, reader->lengthInSamples, (juce::int64) (from * sampleRate));
    const auto end = juce::jlimit<juce::int64> (start, reader->lengthInSamples, (juce::int64) (to * sampleRate));
    const auto length = (int) (end - start);
    if (length <= 0)
    {
        std::cerr << "the recording is " << reader->lengthInSamples / sampleRate << " s long\n";
        return {};
    }
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    reader->read (&buffer, 0, length, start, true, true);
    std::vector<std::vector<float>> channels;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + length);
    return channels;
}

double dBFS (double rms) { return 20.0 * std::log10 (juce::jmax (1.0e-12, rms)); }

// Both channels play `hz` (within 1 %) at -40 dBFS or louder.
int tone (const juce::File& wav, double from, double to, double hz)
{
    double sampleRate = 0.0;
    const auto channels = readWindow (wav, from, to, sampleRate);
    if (channels.size() < 2)
        return 1;
    int failures = 0;
    for (size_t c = 0; c < channels.size(); ++c)
    {
        const auto level = dBFS (testing_support::rms (channels[c]));
        const auto pitch = testing_support::dominantFrequency (channels[c], sampleRate, 0, channels[c].size(), 50.0, 5000.0);
        std::cout << from << "-" << to << " s, channel " << c << ": " << level << " dBFS, pitch " << pitch << " Hz\n";
        if (level < -40.0 || std::abs (pitch - hz) > hz * 0.01)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}

// Every channel below `limit` dBFS.
int quiet (const juce::File& wav, double from, double to, double limit)
{
    double sampleRate = 0.0;
    const auto channels = readWindow (wav, from, to, sampleRate);
    if (channels.empty())
        return 1;
    int failures = 0;
    for (size_t c = 0; c < channels.size(); ++c)
    {
        const auto level = dBFS (testing_support::rms (channels[c]));
        std::cout << from << "-" << to << " s, channel " << c << ": " << level << " dBFS\n";
        if (level >= limit)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}

// Where a recording first reaches `limit` dBFS, in 10 ms blocks: the moment
// a gesture was heard, which the checks measure their windows from.
int onset (const juce::File& wav, double limit)
{
    double sampleRate = 0.0;
    const auto channels = readWindow (wav, 0.0, 1.0e6, sampleRate);
    if (channels.empty())
        return 1;
    const auto block = juce::jmax<size_t> (1, (size_t) (sampleRate / 100.0));
    for (size_t start = 0; start + block <= channels[0].size(); start += block)
        for (const auto& channel : channels)
        {
            if (dBFS (testing_support::rms (channel, start, start + block)) >= limit)
            {
                std::cout << (double) start / sampleRate << "\n";
                return 0;
            }
        }
    std::cerr << "the recording never reaches " << limit << " dBFS\n";
    return 1;
}

int printLength (const juce::File& wav)
{
    juce::AudioFormatManager formats;
    auto reader = openRecording (wav, formats);
    if (reader == nullptr || reader->sampleRate <= 0.0)
        return 1;
    std::cout << (double) reader->lengthInSamples / reader->sampleRate << "\n";
    return 0;
}

int measure (const juce::File& wav, double expectedHz)
{
    juce::AudioFormatManager formats;
    auto reader = openRecording (wav, formats);
    if (reader == nullptr)
        return 1;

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
// Each frequency must stand out of the recording's spectrum (both channels
// summed): the energy within 1.5 Hz of it at least ten times the average
// energy of the same width in the 20 Hz on either side, beyond 4 Hz away.
int peaks (const juce::File& wav, const std::vector<double>& frequencies)
{
    juce::AudioFormatManager formats;
    auto reader = openRecording (wav, formats);
    if (reader == nullptr)
        return 1;

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    reader->read (&buffer, 0, length, 0, true, true);

    std::vector<float> mix ((size_t) length, 0.0f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            mix[(size_t) i] += buffer.getSample (c, i);

    const auto level = testing_support::rms (mix);
    std::cout << "recording: " << length / reader->sampleRate << " s, rms " << level << "\n";
    if (level < 0.001)
        return 1;

    const auto spectrum = testing_support::magnitudeSpectrum (mix, 0, mix.size());
    size_t n = 1;
    while (n * 2 <= mix.size())
        n *= 2;

    int failures = 0;
    for (const auto hz : frequencies)
    {
        const auto sr = reader->sampleRate;
        const auto at = testing_support::bandEnergy (spectrum, sr, n, hz - 1.5, hz + 1.5);
        const auto around = testing_support::bandEnergy (spectrum, sr, n, hz - 24.0, hz - 4.0)
                          + testing_support::bandEnergy (spectrum, sr, n, hz + 4.0, hz + 24.0);
        const auto ratio = at / juce::jmax (1.0e-30, around * 3.0 / 40.0);
        std::cout << hz << " Hz: " << 10.0 * std::log10 (juce::jmax (1.0e-30, ratio)) << " dB above its surroundings\n";
        if (ratio < 10.0)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto extra = [&] (int first)
    {
        juce::StringArray properties;
        for (int i = first; i < argc; ++i)
            properties.add (argv[i]);
        return properties;
    };
    if (argc >= 3 && juce::String (argv[1]) == "write")
        return writeSettings (juce::File (juce::String (argv[2])), extra (3));
    if (argc == 3 && juce::String (argv[1]) == "knobs")
        return printKnobs (argv[2]);
    if (argc >= 3 && juce::String (argv[1]) == "write-patch")
        return writeSettings (juce::File (juce::String (argv[2])), extra (3), true);
    if (argc >= 4 && juce::String (argv[1]) == "write-factory")
        return writeFactorySettings (juce::String (argv[2]).getIntValue(), juce::File (juce::String (argv[3])), extra (4));
    if (argc == 3 && juce::String (argv[1]) == "write-foreign")
        return writeForeignSettings (juce::File (juce::String (argv[2])));
    if (argc == 3 && juce::String (argv[1]) == "check")
        return check (juce::File (juce::String (argv[2])));
    if (argc == 4 && juce::String (argv[1]) == "get")
        return printProperty (juce::File (juce::String (argv[2])), argv[3]);
    if (argc == 3 && juce::String (argv[1]) == "patch")
        return printPatch (juce::File (juce::String (argv[2])));
    if (argc == 3 && juce::String (argv[1]) == "history")
        return printHistory (juce::File (juce::String (argv[2])));
    if (argc == 3 && juce::String (argv[1]) == "first-run")
        return checkFirstRun (juce::File (juce::String (argv[2])));
    if (argc == 6 && juce::String (argv[1]) == "kill-in-save")
        return killInSave (juce::String (argv[2]).getIntValue(), juce::File (juce::String (argv[3])),
                           juce::String (argv[4]).getIntValue(), (unsigned) juce::String (argv[5]).getLargeIntValue());
    if (argc == 4 && juce::String (argv[1]) == "corner")
        return findCorner (argv[2], argv[3]);
    if (argc == 5 && juce::String (argv[1]) == "pixel")
        return printPixel (argv[2], juce::String (argv[3]).getIntValue(), juce::String (argv[4]).getIntValue());
    if (argc >= 4 && juce::String (argv[1]) == "peaks")
    {
        std::vector<double> frequencies;
        for (int i = 3; i < argc; ++i)
            frequencies.push_back (juce::String (argv[i]).getDoubleValue());
        return peaks (juce::File (juce::String (argv[2])), frequencies);
    }
    if (argc == 6 && (juce::String (argv[1]) == "tone" || juce::String (argv[1]) == "quiet"))
    {
        const juce::File wav { juce::String (argv[2]) };
        const auto from = juce::String (argv[3]).getDoubleValue(), to = juce::String (argv[4]).getDoubleValue();
        const auto value = juce::String (argv[5]).getDoubleValue();
        return juce::String (argv[1]) == "tone" ? tone (wav, from, to, value) : quiet (wav, from, to, value);
    }
    if (argc == 4 && juce::String (argv[1]) == "onset")
        return onset (juce::File (juce::String (argv[2])), juce::String (argv[3]).getDoubleValue());
    if (argc == 3 && juce::String (argv[1]) == "length")
        return printLength (juce::File (juce::String (argv[2])));
    if (argc == 4 && juce::String (argv[1]) == "measure")
        return measure (juce::File (juce::String (argv[2])), juce::String (argv[3]).getDoubleValue());

    std::cerr << "usage: tidewell_state_tool write <settings> [key=value...] | write-factory <row> <settings> [key=value...]"
                 " | write-foreign <settings> | check <settings> | get <settings> <key> | patch <settings> | first-run <settings> | kill-in-save <pid> <settings> <max ms> <seed>"
                 " | measure <wav> <Hz> | peaks <wav> <Hz>... | tone <wav> <from> <to> <Hz> | quiet <wav> <from> <to> <dBFS>"
                 " | onset <wav> <dBFS> | length <wav> | corner <png> <rrggbb> | pixel <png> <x> <y>\n";
    return 2;
}
