/*
 * Implements the test rigs declared in Harness.h: a ParameterHost holding the real parameter
 * layout, offline rendering of a whole ZorlinProcessor and measurements on rendered sample
 * vectors. The measurement functions share one range rule, in which a zero end means the end of
 * the vector. magnitudeSpectrum runs a Hann-windowed radix-2 FFT whose output feeds
 * dominantFrequency and bandEnergy. renderProcessorWithMidi splits a MIDI buffer timed from the
 * start of the render into per-block buffers.
 */
#include "tests/support/Harness.h"

#include <algorithm>

namespace testing_support
{

// The tree has no undo manager and takes its parameters from the processor's own createLayout, so
// ids match the real rack.
ParameterHost::ParameterHost()
    : state (*this, nullptr, "PARAMS", ZorlinProcessor::createLayout())
{
}

void ParameterHost::set (const juce::String& id, float value)
{
    auto* p = state.getParameter (id);
    // An unknown id asserts in debug builds and is ignored in release builds.
    jassert (p != nullptr);
    if (p != nullptr)
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

float ParameterHost::get (const juce::String& id)
{
    auto* raw = state.getRawParameterValue (id);
    // An unknown id reads as 0 rather than failing.
    return raw != nullptr ? raw->load() : 0.0f;
}

//==============================================================================
namespace
{
    // A `to` of 0 or past the end means the end, and `from` is pulled back to `to`; for 100
    // samples, from 120 and to 0 give the empty range [100, 100).
    void bounds (const std::vector<float>& x, size_t& from, size_t& to)
    {
        if (to == 0 || to > x.size())
            to = x.size();
        from = std::min (from, to);
    }
} // namespace

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    bounds (x, from, to);
    // An empty range returns 0 instead of dividing by zero.
    if (to == from)
        return 0.0;
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (double) x[i] * x[i];
    return std::sqrt (s / (double) (to - from));
}

float peak (const std::vector<float>& x, size_t from, size_t to)
{
    bounds (x, from, to);
    float p = 0.0f;
    for (size_t i = from; i < to; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

size_t lastSounding (const std::vector<float>& a, const std::vector<float>& b)
{
    // Only indices present in both vectors are checked; the result is 0 both when nothing sounds
    // and when only sample 0 does.
    size_t last = 0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (a[i] != 0.0f || b[i] != 0.0f)
            last = i;
    return last;
}

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

std::vector<double> magnitudeSpectrum (const std::vector<float>& x, size_t from, size_t n)
{
    // Picks the largest power of two not above n that still fits in x after from; n = 1000 gives
    // 512.
    size_t size = 1;
    while (size * 2 <= n && from + size * 2 <= x.size())
        size *= 2;

    std::vector<std::complex<double>> a (size);
    for (size_t i = 0; i < size; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) size);
        a[i] = { (double) x[from + i] * w, 0.0 };
    }

    // Iterative radix-2 FFT.
    for (size_t i = 1, j = 0; i < size; ++i)
    {
        // j tracks the bit-reversed index of i by a reversed increment: set high bits are cleared
        // until a clear one is found and set. Swapping only when i < j moves each pair once.
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    // Butterfly stages double len from 2 up to size; wl is the unit step e^(-2πi/len) that
    // advances the twiddle w.
    for (size_t len = 2; len <= size; len <<= 1)
    {
        const double ang = -2.0 * juce::MathConstants<double>::pi / (double) len;
        const std::complex<double> wl (std::cos (ang), std::sin (ang));
        for (size_t i = 0; i < size; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }

    // Only bins from DC to Nyquist are kept, as unnormalised magnitudes.
    std::vector<double> mag (size / 2 + 1);
    for (size_t k = 0; k < mag.size(); ++k)
        mag[k] = std::abs (a[k]);
    return mag;
}

double dominantFrequency (const std::vector<float>& x, double sampleRate, size_t from, size_t n,
                          double minHz, double maxHz)
{
    // n = 0 means the rest of x from `from`.
    if (n == 0)
        n = x.size() - std::min (from, x.size());
    const auto mag = magnitudeSpectrum (x, from, n);
    // The FFT length is recovered from the bin count; under 4 there is no peak with a neighbour on
    // each side.
    const auto size = (mag.size() - 1) * 2;
    if (size < 4)
        return 0.0;

    const auto binHz = sampleRate / (double) size;
    // lo of at least 1 and hi of at most the last bin but one keep best - 1 and best + 1 in range.
    // At 48 kHz with 4096 points a bin is about 11.72 Hz, so 20 Hz to 20 kHz searches bins 1 to
    // 1707.
    const auto lo = (size_t) std::max (1.0, std::floor (minHz / binHz));
    const auto hi = (size_t) std::min ((double) mag.size() - 2, std::ceil (maxHz / binHz));

    size_t best = lo;
    for (size_t k = lo; k <= hi; ++k)
        if (mag[k] > mag[best])
            best = k;

    // Fits a parabola through the log magnitudes of the peak and its neighbours; the tiny offset
    // keeps log off zero, and the vertex offset, in bins, moves the estimate between bins.
    const double a = std::log (mag[best - 1] + 1e-30), b = std::log (mag[best] + 1e-30), c = std::log (mag[best + 1] + 1e-30);
    const double denom = a - 2.0 * b + c;
    const double offset = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
    return ((double) best + offset) * binHz;
}

double bandEnergy (const std::vector<double>& spectrum, double sampleRate, size_t n, double loHz, double hiHz)
{
    // n must be the FFT length behind the spectrum for bins to map to hertz; the band is
    // half-open, [loHz, hiHz).
    const auto binHz = sampleRate / (double) n;
    double e = 0.0;
    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        const auto f = (double) k * binHz;
        if (f >= loHz && f < hiHz)
            e += spectrum[k] * spectrum[k];
    }
    return e;
}

Render renderProcessor (ZorlinProcessor& p, int numSamples, int blockSize, const juce::MidiBuffer* firstBlockMidi)
{
    juce::MidiBuffer events;
    if (firstBlockMidi != nullptr)
        for (const auto m : *firstBlockMidi)
            events.addEvent (m.getMessage(), juce::jmin (m.samplePosition, blockSize - 1));
    return renderProcessorWithMidi (p, numSamples, events, blockSize);
}

Render renderProcessorWithMidi (ZorlinProcessor& p, int numSamples, const juce::MidiBuffer& events, int blockSize)
{
    Render r;
    r.left.reserve ((size_t) numSamples);
    r.right.reserve ((size_t) numSamples);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples; done += blockSize)
    {
        midi.clear();
        // Each block scans the whole event list and keeps events that fall in it, shifted to
        // block-relative positions.
        for (const auto m : events)
            if (m.samplePosition >= done && m.samplePosition < done + blockSize)
                midi.addEvent (m.getMessage(), m.samplePosition - done);

        p.processBlock (buffer, midi);
        // The last block is processed at full length, but only its first n samples are kept: 1000
        // samples in 512-sample blocks keep 488 from the second block.
        const int n = std::min (blockSize, numSamples - done);
        r.left.insert (r.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        r.right.insert (r.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }
    return r;
}

} // namespace testing_support
