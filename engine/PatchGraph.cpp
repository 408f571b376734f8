#include "engine/PatchGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zorlin
{

PatchGraph::~PatchGraph()
{
    // Modules go highest index first, the reverse of their creation.
    while (! modules.empty())
        modules.pop_back();
}

//==============================================================================
int PatchGraph::addModule (std::unique_ptr<Module> module)
{
    const juce::ScopedLock edit (editLock);
    int index = 0;
    {
        const juce::SpinLock::ScopedLockType audio (audioLock);
        index = (int) modules.size();
        modules.push_back (std::move (module));
        alwaysOn.push_back (0);
        placed.push_back (0);
        active.push_back (1);
    }
    commitCopy();
    return index;
}

void PatchGraph::setAlwaysOn (int index)
{
    const juce::ScopedLock edit (editLock);
    if (index < 0 || index >= getNumModules())
        return;

    alwaysOn[(size_t) index] = 1;
    commitCopy();
}

void PatchGraph::setPlacedHints (const std::vector<int>& indices)
{
    const juce::ScopedLock edit (editLock);
    std::fill (placed.begin(), placed.end(), (uint8_t) 0);

    for (auto i : indices)
        if (i >= 0 && i < getNumModules())
            placed[(size_t) i] = 1;

    commitCopy();
}

void PatchGraph::commitCopy()
{
    commit (cables);
}

//==============================================================================
bool PatchGraph::isValidCable (const Cable& c) const
{
    const auto count = getNumModules();
    if (c.srcModule < 0 || c.srcModule >= count || c.dstModule < 0 || c.dstModule >= count)
        return false;

    const auto& src = *modules[(size_t) c.srcModule];
    const auto& dst = *modules[(size_t) c.dstModule];

    if (c.srcPort < 0 || c.srcPort >= (int) src.outputs.size())
        return false;
    if (c.dstPort < 0 || c.dstPort >= (int) dst.inputs.size())
        return false;

    const bool srcAudio = src.outputs[(size_t) c.srcPort].kind == Port::Kind::Audio;
    const bool dstAudio = dst.inputs[(size_t) c.dstPort].kind == Port::Kind::Audio;
    return srcAudio == dstAudio;
}

bool PatchGraph::containsEndpoints (const std::vector<Cable>& list, const Cable& c) const noexcept
{
    return std::any_of (list.begin(), list.end(), [&] (const Cable& x) { return x.sameEndpoints (c); });
}

bool PatchGraph::addCable (const Cable& cable)
{
    if (! isValidCable (cable))
        return false;

    const juce::ScopedLock edit (editLock);
    if (containsEndpoints (cables, cable))
        return false;

    auto next = cables;
    auto stored = cable;
    stored.colourSlot = cable.effectiveColour();
    next.push_back (stored);
    commit (std::move (next));
    return true;
}

bool PatchGraph::removeCable (const Cable& cable)
{
    const juce::ScopedLock edit (editLock);
    auto it = std::find_if (cables.begin(), cables.end(), [&] (const Cable& x) { return x.sameEndpoints (cable); });
    if (it == cables.end())
        return false;

    auto next = cables;
    next.erase (next.begin() + (it - cables.begin()));
    commit (std::move (next));
    return true;
}

bool PatchGraph::replaceCable (const Cable& oldCable, const Cable& newCable)
{
    if (! isValidCable (newCable))
        return false;

    const juce::ScopedLock edit (editLock);
    auto it = std::find_if (cables.begin(), cables.end(), [&] (const Cable& x) { return x.sameEndpoints (oldCable); });
    if (it == cables.end())
        return false;

    if (oldCable.sameEndpoints (newCable))
        return true;

    if (containsEndpoints (cables, newCable))
        return false;

    auto next = cables;
    auto& entry = next[(size_t) (it - cables.begin())];
    entry.srcModule = newCable.srcModule;
    entry.srcPort = newCable.srcPort;
    entry.dstModule = newCable.dstModule;
    entry.dstPort = newCable.dstPort;
    commit (std::move (next));
    return true;
}

bool PatchGraph::setCableColour (const Cable& cable, int colourSlot)
{
    if (colourSlot < 0 || colourSlot > 5)
        return false;

    const juce::ScopedLock edit (editLock);
    auto it = std::find_if (cables.begin(), cables.end(), [&] (const Cable& x) { return x.sameEndpoints (cable); });
    if (it == cables.end() || it->effectiveColour() == colourSlot)
        return false;

    auto next = cables;
    next[(size_t) (it - cables.begin())].colourSlot = colourSlot;
    commit (std::move (next));
    return true;
}

void PatchGraph::removeLastCableInto (int module, int inputPort)
{
    const juce::ScopedLock edit (editLock);
    for (int i = (int) cables.size(); --i >= 0;)
    {
        if (cables[(size_t) i].dstModule == module && cables[(size_t) i].dstPort == inputPort)
        {
            auto next = cables;
            next.erase (next.begin() + i);
            commit (std::move (next));
            return;
        }
    }
}

void PatchGraph::removeLastCableFrom (int module, int outputPort)
{
    const juce::ScopedLock edit (editLock);
    for (int i = (int) cables.size(); --i >= 0;)
    {
        if (cables[(size_t) i].srcModule == module && cables[(size_t) i].srcPort == outputPort)
        {
            auto next = cables;
            next.erase (next.begin() + i);
            commit (std::move (next));
            return;
        }
    }
}

void PatchGraph::clearCables()
{
    const juce::ScopedLock edit (editLock);
    commit ({});
}

std::vector<Cable> PatchGraph::getCablesCopy() const
{
    const juce::SpinLock::ScopedLockType audio (audioLock);
    return cables;
}

//==============================================================================
std::vector<int> PatchGraph::computeOrder (const std::vector<Cable>& list) const
{
    const auto n = getNumModules();
    std::vector<int> incoming ((size_t) n, 0);

    auto inRange = [n] (int i) { return i >= 0 && i < n; };

    for (const auto& c : list)
        if (c.srcModule != c.dstModule && inRange (c.dstModule) && inRange (c.srcModule))
            ++incoming[(size_t) c.dstModule];

    std::vector<int> result;
    result.reserve ((size_t) n);
    std::vector<uint8_t> done ((size_t) n, 0);

    // Passes in index order: a module freed by a lower index joins the same
    // pass, one freed by a higher index waits for the next pass.
    bool progress = true;
    while (progress && (int) result.size() < n)
    {
        progress = false;
        for (int m = 0; m < n; ++m)
        {
            if (done[(size_t) m] || incoming[(size_t) m] != 0)
                continue;

            done[(size_t) m] = 1;
            result.push_back (m);
            progress = true;

            for (const auto& c : list)
                if (c.srcModule == m && c.dstModule != m && inRange (c.dstModule))
                    --incoming[(size_t) c.dstModule];
        }
    }

    // Feedback loops and whatever they feed run last, in index order.
    for (int m = 0; m < n; ++m)
        if (! done[(size_t) m])
            result.push_back (m);

    return result;
}

void PatchGraph::commit (std::vector<Cable> newCables)
{
    const auto n = getNumModules();
    auto newOrder = computeOrder (newCables);

    std::vector<uint8_t> newActive ((size_t) n, 0);
    for (int m = 0; m < n; ++m)
        newActive[(size_t) m] = (alwaysOn[(size_t) m] || placed[(size_t) m]) ? 1 : 0;

    for (const auto& c : newCables)
    {
        if (c.srcModule >= 0 && c.srcModule < n) newActive[(size_t) c.srcModule] = 1;
        if (c.dstModule >= 0 && c.dstModule < n) newActive[(size_t) c.dstModule] = 1;
    }

    // Inputs grouped by destination, each group in cable-list order so sums
    // come out exactly as a scan of the list would give them.
    std::vector<int> newStart ((size_t) n + 1, 0);
    for (const auto& c : newCables)
        if (c.dstModule >= 0 && c.dstModule < n)
            ++newStart[(size_t) c.dstModule + 1];
    for (int m = 0; m < n; ++m)
        newStart[(size_t) m + 1] += newStart[(size_t) m];

    std::vector<int> newInputs ((size_t) newStart[(size_t) n], 0);
    {
        auto fill = newStart;
        for (int i = 0; i < (int) newCables.size(); ++i)
        {
            const auto d = newCables[(size_t) i].dstModule;
            if (d >= 0 && d < n)
                newInputs[(size_t) fill[(size_t) d]++] = i;
        }
    }

    {
        const juce::SpinLock::ScopedLockType audio (audioLock);

        for (int m = 0; m < n && m < (int) active.size(); ++m)
            if (active[(size_t) m] && ! newActive[(size_t) m])
                for (auto& port : modules[(size_t) m]->outputs)
                    std::fill (port.buffer.begin(), port.buffer.end(), 0.0f);

        std::swap (cables, newCables);
        std::swap (order, newOrder);
        std::swap (active, newActive);
        std::swap (inputsStart, newStart);
        std::swap (inputCables, newInputs);
    }
    // The previous lists are freed here, on the editing thread.
}

//==============================================================================
void PatchGraph::process (int numSamples) noexcept
{
    const juce::SpinLock::ScopedLockType audio (audioLock);

    const auto n = (int) modules.size();
    if ((int) inputsStart.size() != n + 1)
        return;

    for (const auto m : order)
    {
        if (! active[(size_t) m])
            continue;

        auto& module = *modules[(size_t) m];

        for (auto& port : module.inputs)
            std::fill (port.buffer.begin(), port.buffer.end(), 0.0f);

        for (int k = inputsStart[(size_t) m]; k < inputsStart[(size_t) m + 1]; ++k)
        {
            const auto& c = cables[(size_t) inputCables[(size_t) k]];
            const auto& src = modules[(size_t) c.srcModule]->outputs[(size_t) c.srcPort].buffer;
            auto& dst = module.inputs[(size_t) c.dstPort].buffer;
            const auto len = std::min ({ (int) src.size(), numSamples, (int) dst.size() });

            juce::FloatVectorOperations::add (dst.data(), src.data(), len);
        }

        module.process (numSamples);
    }

    if (numSamples > 0)
        updateMeters (numSamples);
}

namespace
{
    struct SourceStats
    {
        float peak = 0.0f, sumDiff = 0.0f, sumAbs = 0.0f;
        uint32_t risingEdges = 0;
    };

   #if defined (__GNUC__) || defined (__clang__)
    // Four lanes at once through the compilers' portable vector types (SSE on
    // Intel, NEON on Apple silicon). The meters run on every cable every
    // block, so they must cost little next to the modules themselves.
    using Floats4 = float __attribute__ ((vector_size (16)));
    using Ints4 = int32_t __attribute__ ((vector_size (16)));

    inline Floats4 load4 (const float* p) noexcept
    {
        Floats4 v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    inline Floats4 abs4 (Floats4 v) noexcept
    {
        Ints4 bits;
        std::memcpy (&bits, &v, sizeof (v));
        bits &= 0x7fffffff;
        std::memcpy (&v, &bits, sizeof (v));
        return v;
    }

    SourceStats measureSource (const float* x, int m, float previous) noexcept
    {
        SourceStats s;
        Floats4 peak {}, sumAbs {}, sumDiff {};
        Ints4 edges {};
        const Floats4 five { 5.0f, 5.0f, 5.0f, 5.0f };

        auto scalar = [&] (float prev, float v) noexcept
        {
            const float a = std::abs (v);
            s.peak = std::max (s.peak, a);
            s.sumAbs += a;
            s.sumDiff += std::abs (v - prev);
            s.risingEdges += (prev < 5.0f && v >= 5.0f) ? 1u : 0u;
        };

        scalar (previous, x[0]);
        int k = 1;
        for (; k + 4 <= m; k += 4)
        {
            const auto v = load4 (x + k);
            const auto prev = load4 (x + k - 1);
            const auto a = abs4 (v);
            peak = a > peak ? a : peak;
            sumAbs += a;
            sumDiff += abs4 (v - prev);
            edges -= (prev < five) & (v >= five); // true lanes are -1
        }
        for (; k < m; ++k)
            scalar (x[k - 1], x[k]);

        for (int lane = 0; lane < 4; ++lane)
        {
            s.peak = std::max (s.peak, peak[lane]);
            s.sumAbs += sumAbs[lane];
            s.sumDiff += sumDiff[lane];
            s.risingEdges += (uint32_t) edges[lane];
        }
        return s;
    }
   #else
    SourceStats measureSource (const float* x, int m, float previous) noexcept
    {
        SourceStats s;
        float prev = previous;
        for (int k = 0; k < m; ++k)
        {
            const float v = x[k], a = std::abs (v);
            s.peak = std::max (s.peak, a);
            s.sumAbs += a;
            s.sumDiff += std::abs (v - prev);
            s.risingEdges += (prev < 5.0f && v >= 5.0f) ? 1u : 0u;
            prev = v;
        }
        return s;
    }
   #endif
} // namespace

void PatchGraph::updateMeters (int numSamples) noexcept
{
    const auto count = std::min ((int) cables.size(), meteredCables);

    for (int i = 0; i < count; ++i)
    {
        const auto& c = cables[(size_t) i];
        const auto& srcPort = modules[(size_t) c.srcModule]->outputs[(size_t) c.srcPort];
        const auto& x = srcPort.buffer;
        auto& meter = meters[(size_t) i];

        const auto m = std::min ((int) x.size(), numSamples);
        if (m <= 0)
            continue;

        const auto stats = measureSource (x.data(), m, meter.prevSample);

        meter.prevSample = x[(size_t) m - 1];
        meter.srcPeak.store (stats.peak, std::memory_order_relaxed);
        meter.srcLast.store (x[(size_t) m - 1], std::memory_order_relaxed);

        const auto& y = modules[(size_t) c.dstModule]->inputs[(size_t) c.dstPort].buffer;
        const auto md = std::min ((int) y.size(), numSamples);
        if (md > 0)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (y.data(), md);
            meter.dstPeak.store (std::max (std::abs (range.getStart()), std::abs (range.getEnd())), std::memory_order_relaxed);
            meter.dstLast.store (y[(size_t) md - 1], std::memory_order_relaxed);
            for (int j = 0; j < scopePoints; ++j)
                meter.dstScope[(size_t) j].store (y[(size_t) std::min (j * md / scopePoints, md - 1)], std::memory_order_relaxed);
        }
        else
        {
            meter.dstPeak.store (0.0f, std::memory_order_relaxed);
            meter.dstLast.store (0.0f, std::memory_order_relaxed);
            for (auto& s : meter.dstScope)
                s.store (0.0f, std::memory_order_relaxed);
        }

        meter.activity.store (juce::jlimit (0.0f, 1.0f, 1.5f * stats.sumDiff / (stats.sumAbs + 0.000001f)), std::memory_order_relaxed);

        if (stats.risingEdges != 0 && srcPort.kind == Port::Kind::Pulse)
            meter.pulseCount.fetch_add (stats.risingEdges, std::memory_order_relaxed);

        for (int j = 0; j < scopePoints; ++j)
            meter.srcScope[(size_t) j].store (x[(size_t) std::min (j * m / scopePoints, m - 1)], std::memory_order_relaxed);
    }
}

} // namespace zorlin
