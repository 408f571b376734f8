// The musician's bars of RANDOM: for each sound direction and a run of
// seeds, a RANDOM from the default state of a fresh offline processor, then
// 24 s played offline as the assistant plays a candidate (48 kHz, 512-sample
// blocks, no MIDI). Prints the figures per direction, then the same with
// "randomMidi" on (figures only), and exits 1 when a bar fails.
//
//   tidewell_roll_bars [--seeds N] [--first S] [--quick] [--no-midi]
//
//   --seeds N   seeds S..S+N-1 per direction (default 300 from 1)
//   --quick     only the bars that must hold for every roll: no invalid
//               sample and every quantised row in the roll's key (the share
//               bars need many seeds to mean anything)
//   --no-midi   skip the "randomMidi" pass

#include "ai/Render.h"
#include "engine/PluginProcessor.h"
#include "generator/KnobLocks.h"

#include <cmath>
#include <iomanip>
#include <iostream>

namespace
{
struct Figures
{
    int rolls = 0, invalid = 0, clipped = 0, audible = 0, earlySound = 0, stereo = 0, outOfKey = 0;
    double seconds = 0.0;
};

// True when every quantised sequencer row in the case plays the roll's key.
bool inKey (ZorlinProcessor& p)
{
    const auto root = (int) p.apvts.state.getProperty ("soundRoot", 0);
    const auto scale = (int) p.apvts.state.getProperty ("soundScale", 11);
    const auto value = [&p] (const juce::String& id)
    {
        const auto* v = p.apvts.getRawParameterValue (id);
        return v != nullptr ? v->load() : -1.0f;
    };

    for (const auto& [key, slot] : p.getPlacements())
    {
        juce::StringArray rows;
        if (key.startsWith ("seq"))
            rows = { key + "A", key + "B" };
        else if (key.startsWith ("rot"))
            rows = { key };
        for (const auto& row : rows)
            if (value (row + ".quant") >= 0.5f
                && ((int) std::lround (value (row + ".root")) != root || (int) std::lround (value (row + ".scale")) != scale))
                return false;
    }
    return true;
}

double windowRms (const juce::AudioBuffer<float>& audio, int start, int length)
{
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
    {
        const auto* x = audio.getReadPointer (c, start);
        for (int i = 0; i < length; ++i)
            sum += (double) x[i] * x[i];
    }
    return std::sqrt (sum / (2.0 * length));
}

double channelRms (const juce::AudioBuffer<float>& audio, int channel)
{
    double sum = 0.0;
    const auto* x = audio.getReadPointer (channel);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / audio.getNumSamples());
}

// The first 100 ms window with rms >= 0.001 starts by 2 s.
bool soundsEarly (const juce::AudioBuffer<float>& audio)
{
    constexpr int window = 4800;
    for (int start = 0; start <= 96000 && start + window <= audio.getNumSamples(); start += window)
        if (windowRms (audio, start, window) >= 0.001)
            return true;
    return false;
}

Figures measure (int direction, int firstSeed, int seeds, bool midi, bool quick)
{
    Figures f;
    for (int seed = firstSeed; seed < firstSeed + seeds; ++seed)
    {
        zorlin::knobOptOut::setAll (true, {});
        ZorlinProcessor p;
        p.apvts.state.setProperty ("soundDirection", direction, nullptr);
        p.apvts.state.setProperty ("randomMidi", midi, nullptr);
        p.randomizePatch (seed, false);
        ++f.rolls;

        const bool melodic = direction == 1 || direction == 3;
        if (melodic && ! inKey (p))
        {
            ++f.outOfKey;
            std::cout << "  direction " << direction << " seed " << seed << ": a quantised row out of key\n";
        }

        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto r = zorlin::ai::render (p, false, {});
        f.seconds += (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        if (r.message == "The candidate produced invalid audio.")
        {
            ++f.invalid;
            std::cout << "  direction " << direction << " seed " << seed << ": invalid sample\n";
            continue;
        }
        if (quick)
            continue;

        f.clipped += r.peak > 0.99 ? 1 : 0;
        const bool audible = r.rms >= 0.001 && r.peak <= 0.99 && r.rms <= 0.32;
        if (! audible)
            continue;
        ++f.audible;
        f.earlySound += soundsEarly (r.audio) ? 1 : 0;
        f.stereo += channelRms (r.audio, 0) >= 0.0005 && channelRms (r.audio, 1) >= 0.0005 ? 1 : 0;
    }
    return f;
}

double share (int part, int whole) { return whole > 0 ? 100.0 * part / whole : 100.0; }

// Prints one direction's figures; false when a bar fails (only when judged).
bool report (int direction, const Figures& f, bool judged, bool quick)
{
    const auto name = juce::StringArray { "Explore", "Melodic", "Rhythmic", "Melodic + Rhythmic" }[direction];
    std::cout << std::fixed << std::setprecision (1) << "  " << name << ": " << f.rolls << " rolls";
    if (! quick)
        std::cout << ", audible " << share (f.audible, f.rolls) << " %, clipped " << share (f.clipped, f.rolls)
                  << " %, sound by 2 s " << share (f.earlySound, f.audible) << " % of audible, stereo "
                  << share (f.stereo, f.audible) << " % of audible";
    std::cout << ", invalid " << f.invalid << ", out of key " << f.outOfKey << ", render " << std::setprecision (2)
              << f.seconds / juce::jmax (1, f.rolls) << " s a roll\n";

    if (! judged)
        return true;
    bool ok = f.invalid == 0 && f.outOfKey == 0;
    if (! quick)
        ok = ok && share (f.audible, f.rolls) >= (direction == 0 ? 90.0 : 95.0) && share (f.clipped, f.rolls) <= 2.0
             && share (f.earlySound, f.audible) >= 90.0 && share (f.stereo, f.audible) >= 90.0;
    if (! ok)
        std::cout << "  " << name << ": a bar fails\n";
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    int seeds = 300, first = 1;
    bool quick = false, midiPass = true;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--seeds" && i + 1 < argc)
            seeds = juce::jmax (1, juce::String (argv[++i]).getIntValue());
        else if (arg == "--first" && i + 1 < argc)
            first = juce::String (argv[++i]).getIntValue();
        else if (arg == "--quick")
            quick = true;
        else if (arg == "--no-midi")
            midiPass = false;
        else
        {
            std::cerr << "usage: tidewell_roll_bars [--seeds N] [--first S] [--quick] [--no-midi]\n";
            return 2;
        }
    }

    bool ok = true;
    std::cout << "RANDOM, seeds " << first << ".." << first + seeds - 1 << ", \"randomMidi\" off:\n";
    for (int direction = 0; direction <= 3; ++direction)
        ok = report (direction, measure (direction, first, seeds, false, quick), true, quick) && ok;

    if (midiPass)
    {
        std::cout << "RANDOM with \"randomMidi\" on (no MIDI is played; figures only):\n";
        for (int direction = 0; direction <= 3; ++direction)
            report (direction, measure (direction, first, seeds, true, quick), false, quick);
    }

    std::cout << (ok ? "every bar holds\n" : "a bar fails\n");
    return ok ? 0 : 1;
}
