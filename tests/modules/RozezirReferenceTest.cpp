// The ladders' renders over a table of settings and signals, held against
// renders recorded before their arithmetic was rearranged: each filter alone
// (the rack's usual case), both side by side, every mode, the glide under a
// moving cutoff, resonance up to its ceiling and the drive into saturation.

#include "modules/Rozezir.h"
#include "tests/modules/ReferenceRender.h"
#include "tests/support/Harness.h"
#include "tests/support/InstructionSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using testing_support::ModuleRig;
using zorlin::Rozezir;

namespace
{
constexpr int length = 2048;

enum class Signal { Saw, Noise, SawAndNoise };

float signalAt (Signal s, int i, float volts)
{
    // A 110 Hz saw (harmonics all the way up to Nyquist) and a hashed noise.
    const float saw = 2.0f * std::fmod ((float) i * 110.0f / 48000.0f, 1.0f) - 1.0f;
    auto h = (uint32_t) i * 0x9E3779B1u;
    h ^= h >> 15; h *= 0x2C1B3C6Du; h ^= h >> 12;
    const float noise = (float) (h >> 8) / 16777215.0f * 2.0f - 1.0f;
    switch (s)
    {
        case Signal::Saw:   return volts * saw;
        case Signal::Noise: return volts * noise;
        case Signal::SawAndNoise:
        default:            return volts * (0.7f * saw + 0.3f * noise);
    }
}

struct Setting
{
    int mode;
    float cutoff, resonance, drive, level, depth;
    Signal signal;
    float volts;
    float cutoffSwing;   // volts of a 30 Hz triangle on the cutoff CV
    float resonanceCv, driveCv;
};

struct Case
{
    const char* label;
    uint32_t outputs;   // which filters run: 1 = A, 2 = B, 3 = both
    Setting a, b;
};

const Case cases[] {
    { "A alone: LP, CV sweep",            1, { Rozezir::LowPass, 800.0f, 2.0f, 1.0f, 8.0f, 0.6f, Signal::Saw, 5.0f, 3.0f, 0.0f, 0.0f }, {} },
    { "A alone: LP near ceiling, noise",  1, { Rozezir::LowPass, 3000.0f, 9.5f, 0.0f, 10.0f, 0.3f, Signal::Noise, 2.0f, 0.0f, 0.3f, 0.0f }, {} },
    { "A alone: BP, hot drive",           1, { Rozezir::BandPass, 1200.0f, 5.0f, 6.0f, 6.0f, 1.0f, Signal::Saw, 8.0f, 1.5f, 0.0f, 2.0f }, {} },
    { "B alone: HP, drive CV",            2, {}, { Rozezir::HighPass, 200.0f, 3.0f, 2.0f, 8.0f, -0.5f, Signal::SawAndNoise, 5.0f, 2.0f, 0.0f, -1.0f } },
    { "B alone: notch, full drive",       2, {}, { Rozezir::Notch, 5000.0f, 7.0f, 10.0f, 5.0f, 1.0f, Signal::Saw, 10.0f, 4.0f, 1.0f, 5.0f } },
    { "A alone: cutoff pinned at the top", 1, { Rozezir::LowPass, 18000.0f, 10.0f, 3.0f, 7.0f, 1.0f, Signal::Noise, 5.0f, 8.0f, 0.0f, 0.0f }, {} },
    { "both: LP sweep and HP",            3, { Rozezir::LowPass, 600.0f, 8.0f, 1.0f, 8.0f, 0.8f, Signal::Saw, 5.0f, 3.0f, 0.0f, 0.0f },
                                             { Rozezir::HighPass, 2500.0f, 4.0f, 4.0f, 8.0f, -0.4f, Signal::Noise, 4.0f, 2.0f, 0.5f, 1.0f } },
    { "both: BP and notch, slow",         3, { Rozezir::BandPass, 300.0f, 6.0f, 0.0f, 10.0f, 0.0f, Signal::SawAndNoise, 3.0f, 0.0f, 0.0f, 0.0f },
                                             { Rozezir::Notch, 900.0f, 9.0f, 8.0f, 9.0f, 1.0f, Signal::Saw, 6.0f, 1.0f, -2.0f, 3.0f } },
};

float triangle (int i)
{
    const float t = std::fmod ((float) i * 30.0f / 48000.0f, 1.0f);
    return 4.0f * std::abs (t - 0.5f) - 1.0f;
}

std::vector<std::vector<float>> renderCases (std::vector<std::string>& labels, int blockLength = 256)
{
    std::vector<std::vector<float>> renders;
    for (const auto& c : cases)
    {
        ModuleRig<Rozezir> rig (48000.0, blockLength, "casA");
        const Setting* settings[2] { &c.a, &c.b };
        for (int f = 0; f < 2; ++f)
        {
            const auto p = "casA" + juce::String (f + 1) + ".";
            const auto& s = *settings[f];
            rig.set (p + "cutoff", s.cutoff);
            rig.set (p + "resonance", s.resonance);
            rig.set (p + "drive", s.drive);
            rig.set (p + "level", s.level);
            rig.set (p + "cv", s.depth);
            rig.set (p + "mode", (float) s.mode);
        }
        rig.module->setOutputsInUse (c.outputs);

        const auto out = rig.render (length, [&] (int port, int i) {
            const int f = port % 2; // A's jacks are even, B's odd
            const auto& s = *settings[f];
            switch (port / 2)
            {
                case 0:  return signalAt (s.signal, i, s.volts);
                case 1:  return s.cutoffSwing * triangle (i);
                case 2:  return s.resonanceCv;
                default: return s.driveCv;
            }
        });

        for (int f = 0; f < 2; ++f)
            if ((c.outputs & (1u << f)) != 0)
            {
                renders.push_back (out[(size_t) (Rozezir::OutA + f)]);
                labels.push_back (std::string (c.label) + (f == 0 ? " (out A)" : " (out B)"));
            }
    }

    return renders;
}

// On each build of the per-sample loops the CPU can run: the baseline and
// the vector one must both stay on the recorded renders.
TEST (RozezirReference, RendersStayWithinMinus90dBOfTheRecordedOnes)
{
    // A recording is made once, from the first set.
    testing_support::forEachInstructionSet ([]
    {
        std::vector<std::string> labels;
        const auto renders = renderCases (labels);
        reference_render::check ("rozezir", renders, labels);
    }, reference_render::recording());
}
// Blocks that end anywhere: within the passes that take four or eight
// samples at once, within the parts the ladder runs in, a sample at a time.
// What the filter plays must not depend on where a block ends.
TEST (RozezirReference, RendersInBlocksOfAnyLengthStayOnTheRecordedOnes)
{
    if (reference_render::recording())
        GTEST_SKIP() << "recording";
    testing_support::forEachInstructionSet ([]
    {
        for (int blockLength : { 1, 5, 37, 100 })
        {
            SCOPED_TRACE ("blocks of " + std::to_string (blockLength));
            std::vector<std::string> labels;
            const auto renders = renderCases (labels, blockLength);
            reference_render::check ("rozezir", renders, labels);
        }
    });
}
} // namespace
