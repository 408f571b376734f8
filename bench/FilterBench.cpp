/*
 * Builds each filter-type module over the parameter tree of one shared processor, sets a few of
 * its parameters, fills its inputs once before timing, then times process over those same inputs
 * block after block. Each benchmark passes its own key, and setParam ids carry that key as a
 * prefix, so a benchmark's settings land only on ids of its key. perSample turns the iteration
 * count into a cost per sample.
 */
#include "engine/PluginProcessor.h"
#include "modules/Conflux.h"
#include "modules/Prism.h"
#include "modules/Rozezir.h"
#include "modules/Spectra.h"
#include "modules/VectorField.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// Cost per sample of the filters, the filter bank, the mixer and the router,
// rendering 512-sample blocks at 48 kHz with every audio input fed and the
// control voltages moving (the expensive paths).

namespace
{
constexpr int block = 512;
constexpr double rate = 48000.0;

// One processor supplies the parameter tree with the real layout.
ZorlinProcessor& host()
{
    // Built on the first call and kept for the whole process, so every module in this file reads
    // the same parameter tree.
    static ZorlinProcessor processor;
    return processor;
}

void setParam (const juce::String& id, float value)
{
    // An id the tree lacks is skipped without error; convertTo0to1 maps the value from the
    // parameter's own range to the normalised 0..1 the host setter takes.
    if (auto* p = host().apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Fills an input with noise, a slow sine (for CVs) or a constant.
void fillNoise (zorlin::PortBuffer& b, float amp, uint32_t seed)
{
    for (auto& x : b)
    {
        // The seed is a copy, so the same seed always gives the same noise; the top 24 bits of the
        // state, divided by 2^23 and less 1, span -1 up to just under 1, scaled by amp.
        seed = seed * 1664525u + 1013904223u;
        x = amp * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }
}

void fillSine (zorlin::PortBuffer& b, float amp, double hz, int offset)
{
    // offset shifts the phase by whole samples so ports at the same frequency don't move in step;
    // at 3 Hz one cycle spans 16,000 samples, so a 512-sample block sees about a thirtieth of it.
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = amp * (float) std::sin (2.0 * M_PI * hz * (double) (offset + (int) i) / rate);
}

void perSample (benchmark::State& state)
{
    // kIsRate divides the value by elapsed seconds and kInvert flips it, giving seconds times 1e9
    // over samples rendered: 1,000 iterations in 0.01 s report 0.01 / 512,000e-9, about 19.5 ns
    // per sample.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * block * 1e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename T>
std::unique_ptr<T> make (const char* key)
{
    auto m = std::make_unique<T> (host().apvts, key);
    // Prepared before it is returned, so the caller can call process at once.
    m->prepare (rate, block);
    return m;
}
} // namespace

static void BM_PrismThreeFiltersCvMoving (benchmark::State& state)
{
    auto m = make<zorlin::Prism> ("fltA");
    for (int n = 1; n <= 3; ++n)
    {
        setParam ("fltA" + juce::String (n) + ".q", 6.0f);
        setParam ("fltA" + juce::String (n) + ".morph", 2.5f * (float) n);
    }
    // These range loops take the port enumerators from the named first to the named last as
    // consecutive.
    for (int i = zorlin::Prism::In1; i <= zorlin::Prism::In3; ++i)
        fillNoise (m->inputs[(size_t) i].buffer, 5.0f, 11u + (uint32_t) i);
    for (int i = zorlin::Prism::Cv1; i <= zorlin::Prism::Cv3; ++i)
        fillSine (m->inputs[(size_t) i].buffer, 2.0f, 3.0, i * 100);

    for (auto _ : state)
    {
        m->process (block);
        benchmark::DoNotOptimize (m->outputs[0].buffer.data());
    }
    perSample (state);
}
BENCHMARK (BM_PrismThreeFiltersCvMoving);

// Static cutoff: the tangent is computed once per change.
static void BM_RozezirTwoFiltersStatic (benchmark::State& state)
{
    auto m = make<zorlin::Rozezir> ("casA");
    // Only the two modes and the two audio inputs are set here; no control input is filled.
    setParam ("casA1.mode", 0.0f);
    setParam ("casA2.mode", 2.0f);
    fillNoise (m->inputs[zorlin::Rozezir::InA].buffer, 5.0f, 3u);
    fillNoise (m->inputs[zorlin::Rozezir::InB].buffer, 5.0f, 4u);

    for (auto _ : state)
    {
        m->process (block);
        benchmark::DoNotOptimize (m->outputs[0].buffer.data());
    }
    perSample (state);
}
BENCHMARK (BM_RozezirTwoFiltersStatic);

// Moving cutoff and resonance CVs: tangent and feedback every sample.
static void BM_RozezirTwoFiltersCvMoving (benchmark::State& state)
{
    auto m = make<zorlin::Rozezir> ("casB");
    fillNoise (m->inputs[zorlin::Rozezir::InA].buffer, 5.0f, 3u);
    fillNoise (m->inputs[zorlin::Rozezir::InB].buffer, 5.0f, 4u);
    // Every port from CutoffA through DriveB gets a 2 Hz sine of amplitude 3, offset 37 samples
    // per port index.
    for (int i = zorlin::Rozezir::CutoffA; i <= zorlin::Rozezir::DriveB; ++i)
        fillSine (m->inputs[(size_t) i].buffer, 3.0f, 2.0, i * 37);

    for (auto _ : state)
    {
        m->process (block);
        benchmark::DoNotOptimize (m->outputs[0].buffer.data());
    }
    perSample (state);
}
BENCHMARK (BM_RozezirTwoFiltersCvMoving);

static void BM_SpectraVocoding (benchmark::State& state)
{
    auto m = make<zorlin::Spectra> ("spcA");
    setParam ("spcA.response", 6.0f);
    fillNoise (m->inputs[zorlin::Spectra::Carrier].buffer, 5.0f, 5u);
    fillNoise (m->inputs[zorlin::Spectra::Mod].buffer, 5.0f, 6u);
    fillSine (m->inputs[zorlin::Spectra::TiltCv].buffer, 3.0f, 1.0, 0);

    for (auto _ : state)
    {
        m->process (block);
        benchmark::DoNotOptimize (m->outputs[0].buffer.data());
    }
    perSample (state);
}
BENCHMARK (BM_SpectraVocoding);

// Nothing patched: the quiet block is one scan of the inputs.
static void BM_SpectraQuiet (benchmark::State& state)
{
    auto m = make<zorlin::Spectra> ("spcB");
    for (auto _ : state)
    {
        m->process (block);
        benchmark::DoNotOptimize (m->outputs[0].buffer.data());
    }
    perSample (state);
}
BENCHMARK (BM_SpectraQuiet);

static void BM_ConfluxSixChannelsPanCvs (benchmark::State& state)
{
    auto m = make<zorlin::Conflux> ("mixA");
    for (int i = zorlin::Conflux::In1; i <= zorlin::Conflux::In6; ++i)
        fillNoise (m->inputs[(size_t) i].buffer, 5.0f, 20u + (uint32_t) i);
    fillSine (m->inputs[zorlin::Conflux::PanCv1].buffer, 5.0f, 0.5, 0);
    fillSine (m->inputs[zorlin::Conflux::PanCv2].buffer, 5.0f, 0.3, 0);

    for (auto _ : state)
    {
        m->process (block);
        benchmark::DoNotOptimize (m->outputs[0].buffer.data());
    }
    perSample (state);
}
BENCHMARK (BM_ConfluxSixChannelsPanCvs);

static void BM_VectorFieldFourOrbits (benchmark::State& state)
{
    auto m = make<zorlin::VectorField> ("rtrA");
    // Rates of 0.5, 1.0, 1.5 and 2.0 for the four orbits.
    for (int n = 1; n <= 4; ++n)
        setParam ("rtrA" + juce::String (n) + ".rate", 0.5f * (float) n);
    for (int i = zorlin::VectorField::In1; i <= zorlin::VectorField::In4; ++i)
        fillNoise (m->inputs[(size_t) i].buffer, 5.0f, 40u + (uint32_t) i);
    for (int i = zorlin::VectorField::XCv1; i <= zorlin::VectorField::YCv4; ++i)
        fillSine (m->inputs[(size_t) i].buffer, 2.0f, 0.2, i * 11);

    for (auto _ : state)
    {
        m->process (block);
        benchmark::DoNotOptimize (m->outputs[0].buffer.data());
    }
    perSample (state);
}
BENCHMARK (BM_VectorFieldFourOrbits);
