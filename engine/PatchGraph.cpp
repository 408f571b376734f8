#include "engine/PatchGraph.h"

#include "modules/dsp/BlockSum.h"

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

    auto newWiring = buildWiring (newCables);

    {
        const juce::SpinLock::ScopedLockType audio (audioLock);

        for (int m = 0; m < n && m < (int) active.size(); ++m)
            if (active[(size_t) m] && ! newActive[(size_t) m])
                for (auto& port : modules[(size_t) m]->outputs)
                    std::fill (port.buffer.begin(), port.buffer.end(), 0.0f);

        std::swap (cables, newCables);
        std::swap (order, newOrder);
        std::swap (active, newActive);
        wiring.swap (newWiring);
    }
    // The previous lists are freed here, on the editing thread.
}

//==============================================================================
void PatchGraph::Wiring::swap (Wiring& other) noexcept
{
    feedStart.swap (other.feedStart);
    feeds.swap (other.feeds);
    sources.swap (other.sources);
    meterSlots.swap (other.meterSlots);
    meterSources.swap (other.meterSources);
    meterDestinations.swap (other.meterDestinations);
}

PatchGraph::Wiring PatchGraph::buildWiring (const std::vector<Cable>& list) const
{
    const auto n = getNumModules();
    auto connects = [&] (const Cable& c)
    {
        return c.srcModule >= 0 && c.srcModule < n && c.dstModule >= 0 && c.dstModule < n
            && c.srcPort >= 0 && c.srcPort < (int) modules[(size_t) c.srcModule]->outputs.size()
            && c.dstPort >= 0 && c.dstPort < (int) modules[(size_t) c.dstModule]->inputs.size();
    };
    auto sourceOf = [&] (const Cable& c) -> const Port* { return &modules[(size_t) c.srcModule]->outputs[(size_t) c.srcPort]; };

    Wiring w;
    w.feedStart.reserve ((size_t) n + 1);
    for (int m = 0; m < n; ++m)
    {
        w.feedStart.push_back ((int) w.feeds.size());
        for (auto& port : modules[(size_t) m]->inputs)
            w.feeds.push_back ({ &port, 0, 0 });
    }
    w.feedStart.push_back ((int) w.feeds.size());

    auto feedOf = [&] (const Cable& c) -> InputFeed& { return w.feeds[(size_t) (w.feedStart[(size_t) c.dstModule] + c.dstPort)]; };

    for (const auto& c : list)
        if (connects (c))
            ++feedOf (c).numSources;

    int total = 0;
    for (auto& f : w.feeds)
    {
        f.firstSource = total;
        total += f.numSources;
        f.numSources = 0;
    }

    // Each input's sources in cable-list order: the sum is then exactly the one
    // a scan of the list would give.
    w.sources.resize ((size_t) total, nullptr);
    for (const auto& c : list)
    {
        if (! connects (c))
            continue;
        auto& f = feedOf (c);
        w.sources[(size_t) (f.firstSource + f.numSources++)] = sourceOf (c);
    }

    auto indexIn = [] (std::vector<const Port*>& ports, const Port* p)
    {
        auto it = std::find (ports.begin(), ports.end(), p);
        if (it != ports.end())
            return (int) (it - ports.begin());
        ports.push_back (p);
        return (int) ports.size() - 1;
    };

    const auto metered = std::min ((int) list.size(), meteredCables);
    w.meterSlots.resize ((size_t) metered);
    w.meterSources.reserve ((size_t) metered);
    w.meterDestinations.reserve ((size_t) metered);
    for (int i = 0; i < metered; ++i)
    {
        const auto& c = list[(size_t) i];
        if (! connects (c))
            continue;
        w.meterSlots[(size_t) i].source = indexIn (w.meterSources, sourceOf (c));
        w.meterSlots[(size_t) i].destination = indexIn (w.meterDestinations, &modules[(size_t) c.dstModule]->inputs[(size_t) c.dstPort]);
    }
    return w;
}

//==============================================================================
void PatchGraph::process (int numSamples) noexcept
{
    const juce::SpinLock::ScopedLockType audio (audioLock);

    const auto n = (int) modules.size();
    if ((int) wiring.feedStart.size() != n + 1)
        return;

    for (const auto m : order)
    {
        if (! active[(size_t) m])
            continue;

        sumInputs (m, numSamples);
        modules[(size_t) m]->process (numSamples);
    }

    if (numSamples > 0)
        updateMeters (numSamples);
}

void PatchGraph::sumInputs (int module, int numSamples) noexcept
{
    const auto* sources = wiring.sources.data();
    const auto end = wiring.feedStart[(size_t) module + 1];

    for (int f = wiring.feedStart[(size_t) module]; f < end; ++f)
    {
        const auto& feed = wiring.feeds[(size_t) f];
        auto& buffer = feed.input->buffer;
        float* d = buffer.data();
        const auto size = (int) buffer.size();
        const auto* src = sources + feed.firstSource;
        const auto k = feed.numSources;
        const auto len = juce::jlimit (0, size, numSamples);

        bool whole = k > 0;
        for (int s = 0; s < k; ++s)
            whole = whole && (int) src[s]->buffer.size() >= len;

        if (! whole)
        {
            // Unpatched, or a source shorter than this input (a module that
            // has not been prepared yet): clear, then add what each source has.
            std::fill (buffer.begin(), buffer.end(), 0.0f);
            for (int s = 0; s < k; ++s)
                blocksum::add (d, src[s]->buffer.data(), std::min ((int) src[s]->buffer.size(), len));
            continue;
        }

        if (k == 1)
            blocksum::first (d, src[0]->buffer.data(), len);
        else
            blocksum::first (d, src[0]->buffer.data(), src[1]->buffer.data(), len);

        int s = 2;
        for (; s + 1 < k; s += 2)
            blocksum::add (d, src[s]->buffer.data(), src[s + 1]->buffer.data(), len);
        if (s < k)
            blocksum::add (d, src[s]->buffer.data(), len);

        std::fill (d + len, d + size, 0.0f);
    }
}

namespace
{
    using Scope = std::array<std::atomic<float>, PatchGraph::scopePoints>;

    // Point j shows sample floor (j * m / 64): the whole block, evenly spaced.
    // The scopes are most of a meter's stores, so these loops are unrolled:
    // each point is then one load and one store.
    void gatherScope (Scope& scope, const float* x, int m) noexcept
    {
        if (m % PatchGraph::scopePoints == 0)
        {
            const auto step = m / PatchGraph::scopePoints;
           #pragma GCC unroll 16
            for (int j = 0; j < PatchGraph::scopePoints; ++j)
                scope[(size_t) j].store (x[j * step], std::memory_order_relaxed);
        }
        else
        {
            for (int j = 0; j < PatchGraph::scopePoints; ++j)
                scope[(size_t) j].store (x[std::min ((int) ((unsigned) j * (unsigned) m / PatchGraph::scopePoints), m - 1)],
                                         std::memory_order_relaxed);
        }
    }

    void copyScope (Scope& to, const Scope& from) noexcept
    {
       #pragma GCC unroll 64
        for (size_t j = 0; j < to.size(); ++j)
            to[j].store (from[j].load (std::memory_order_relaxed), std::memory_order_relaxed);
    }
} // namespace

void PatchGraph::updateMeters (int numSamples) noexcept
{
    const auto count = std::min ((int) wiring.meterSlots.size(), meteredCables);
    if (count == 0)
        return;

    // Every distinct output and input the meters read, measured once.
    const auto numSources = std::min ((int) wiring.meterSources.size(), meteredCables);
    for (int g = 0; g < numSources; ++g)
    {
        const auto& port = *wiring.meterSources[(size_t) g];
        auto& block = sourceBlocks[(size_t) g];
        const auto m = std::min ((int) port.buffer.size(), numSamples);
        block.scopeWrittenBy = -1;
        if (m > 0)
            block.stats.measure (port.buffer.data(), m, port.kind == Port::Kind::Pulse);
        else
            block.stats.length = 0;
    }

    const auto numDestinations = std::min ((int) wiring.meterDestinations.size(), meteredCables);
    for (int g = 0; g < numDestinations; ++g)
    {
        const auto& y = wiring.meterDestinations[(size_t) g]->buffer;
        auto& block = destinationBlocks[(size_t) g];
        const auto md = std::min ((int) y.size(), numSamples);
        block.scopeWrittenBy = -1;
        block.length = std::max (md, 0);
        if (md > 0)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (y.data(), md);
            block.peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
            block.last = y[(size_t) md - 1];
        }
    }

    for (int i = 0; i < count; ++i)
    {
        const auto slot = wiring.meterSlots[(size_t) i];
        if (slot.source < 0)
            continue;

        auto& source = sourceBlocks[(size_t) slot.source];
        const auto& stats = source.stats;
        if (stats.length <= 0)
            continue;

        auto& meter = meters[(size_t) i];
        const auto& srcPort = *wiring.meterSources[(size_t) slot.source];
        const auto previous = meter.prevSample;
        const auto sumDiff = stats.sumDiff (previous);

        meter.prevSample = stats.last;
        meter.srcPeak.store (stats.peak, std::memory_order_relaxed);
        meter.srcLast.store (stats.last, std::memory_order_relaxed);

        auto& destination = destinationBlocks[(size_t) slot.destination];
        if (destination.length > 0)
        {
            meter.dstPeak.store (destination.peak, std::memory_order_relaxed);
            meter.dstLast.store (destination.last, std::memory_order_relaxed);
            if (destination.scopeWrittenBy < 0)
            {
                gatherScope (meter.dstScope, wiring.meterDestinations[(size_t) slot.destination]->buffer.data(), destination.length);
                destination.scopeWrittenBy = i;
            }
            else
            {
                copyScope (meter.dstScope, meters[(size_t) destination.scopeWrittenBy].dstScope);
            }
        }
        else
        {
            meter.dstPeak.store (0.0f, std::memory_order_relaxed);
            meter.dstLast.store (0.0f, std::memory_order_relaxed);
            for (auto& s : meter.dstScope)
                s.store (0.0f, std::memory_order_relaxed);
        }

        meter.activity.store (juce::jlimit (0.0f, 1.0f, 1.5f * sumDiff / (stats.sumAbs + 0.000001f)), std::memory_order_relaxed);

        if (srcPort.kind == Port::Kind::Pulse)
            if (const auto edges = stats.edgesAfter (previous); edges != 0)
                meter.pulseCount.fetch_add (edges, std::memory_order_relaxed);

        if (source.scopeWrittenBy < 0)
        {
            gatherScope (meter.srcScope, srcPort.buffer.data(), stats.length);
            source.scopeWrittenBy = i;
        }
        else
        {
            copyScope (meter.srcScope, meters[(size_t) source.scopeWrittenBy].srcScope);
        }
    }
}

} // namespace zorlin
