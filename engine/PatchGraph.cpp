#include "engine/PatchGraph.h"

#include "modules/dsp/BlockSum.h"
#include "modules/dsp/InstructionSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace zorlin
{

PatchGraph::~PatchGraph()
{
    // Modules go highest index first, the reverse of their creation.
    while (! modules.empty())
        modules.pop_back();
}

//==============================================================================
namespace
{
    // Writes every page a module's port blocks lie on, keeping their samples,
    // so the audio pass never meets one the system has yet to provide. Only
    // the pages the ports use: a module's block is mapped larger than that.
    void touchPortPages (Module& m) noexcept
    {
        constexpr size_t floatsPerPage = 4096 / sizeof (float);
        for (auto* list : { &m.inputs, &m.outputs })
            for (auto& port : *list)
            {
                const auto n = port.buffer.size();
                volatile float* v = port.buffer.data();
                for (size_t i = 0; i < n; i += floatsPerPage)
                    v[i] = v[i];
                if (n > 0)
                    v[n - 1] = v[n - 1];
            }
    }
} // namespace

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
    auto before = placed;
    std::fill (placed.begin(), placed.end(), (uint8_t) 0);

    for (auto i : indices)
        if (i >= 0 && i < getNumModules())
            placed[(size_t) i] = 1;

    // Every patch load tells the rack again; a rack that stayed as it was
    // keeps the installed pass rather than building the same one anew.
    if (placed != before)
        commitCopy();
}

void PatchGraph::commitCopy()
{
    install (cables);
}

void PatchGraph::prepareModules (double sampleRate, int blockSize)
{
    const juce::ScopedLock edit (editLock);
    {
        const juce::SpinLock::ScopedLockType audio (audioLock);
        preparing = true;
    }

    // Preparing resizes every buffer and resets every module: long enough to
    // cost the device several blocks if the audio thread spun on audioLock
    // meanwhile. Held off by the flag, it plays silence and returns.
    // The modules the patch plays have their buffers' pages written now;
    // the others stay as untouched zero pages until they are placed.
    for (size_t m = 0; m < modules.size(); ++m)
    {
        modules[m]->prepare (sampleRate, blockSize);
        if (active[m])
        {
            touchPortPages (*modules[m]);
            modules[m]->touchMemory();
        }
    }

    const juce::SpinLock::ScopedLockType audio (audioLock);
    preparing = false;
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
    install (std::move (next));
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
    install (std::move (next));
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
    install (std::move (next));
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
    install (std::move (next));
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
            install (std::move (next));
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
            install (std::move (next));
            return;
        }
    }
}

int PatchGraph::removeCablesOf (int module)
{
    const juce::ScopedLock edit (editLock);
    auto next = cables;
    next.erase (std::remove_if (next.begin(), next.end(),
                                [module] (const Cable& c) { return c.srcModule == module || c.dstModule == module; }),
                next.end());

    const auto removed = (int) (cables.size() - next.size());
    if (removed > 0)
        install (std::move (next));
    return removed;
}

void PatchGraph::clearCables()
{
    const juce::ScopedLock edit (editLock);
    install ({});
}

int PatchGraph::commit (std::vector<Cable> newCables)
{
    // Checked before the lock, like a single added cable; the endpoint set
    // keeps a long list from being compared with itself cable by cable.
    std::vector<Cable> accepted;
    accepted.reserve (newCables.size());
    std::set<std::array<int, 4>> endpoints;
    for (auto c : newCables)
    {
        if (! isValidCable (c) || ! endpoints.insert ({ c.srcModule, c.srcPort, c.dstModule, c.dstPort }).second)
            continue;
        c.colourSlot = c.effectiveColour();
        accepted.push_back (c);
    }

    const auto count = (int) accepted.size();
    const juce::ScopedLock edit (editLock);
    install (std::move (accepted));
    return count;
}

//==============================================================================
std::vector<Cable> PatchGraph::View::cables() const
{
    const juce::SpinLock::ScopedLockType audio (graph->audioLock);
    return graph->cables;
}

std::optional<PatchGraph::MeterReading> PatchGraph::View::meter (int cablePosition) const noexcept
{
    if (cablePosition < 0 || cablePosition >= meteredCables)
        return std::nullopt;

    const auto& m = graph->meters[(size_t) cablePosition];
    constexpr auto relaxed = std::memory_order_relaxed;
    MeterReading r;
    r.srcPeak = m.srcPeak.load (relaxed);
    r.srcLast = m.srcLast.load (relaxed);
    r.dstPeak = m.dstPeak.load (relaxed);
    r.dstLast = m.dstLast.load (relaxed);
    r.activity = m.activity.load (relaxed);
    r.pulseCount = m.pulseCount.load (relaxed);
    const bool sameScope = m.dstScopeIsSource.load (std::memory_order_acquire);
    for (size_t j = 0; j < (size_t) scopePoints; ++j)
        r.srcScope[j] = m.srcScope[j].load (relaxed);
    if (sameScope)
        r.dstScope = r.srcScope;
    else
        for (size_t j = 0; j < (size_t) scopePoints; ++j)
            r.dstScope[j] = m.dstScope[j].load (relaxed);
    return r;
}

PatchGraph::ModuleFlags PatchGraph::View::flags (int module) const
{
    // The flags change only under editLock, so a reader there sees each edit
    // whole without holding up the audio pass.
    const juce::ScopedLock edit (graph->editLock);
    if (module < 0 || module >= graph->getNumModules())
        return {};

    const auto i = (size_t) module;
    return { graph->active[i] != 0, graph->alwaysOn[i] != 0, graph->placed[i] != 0 };
}

std::vector<int> PatchGraph::View::processingOrder() const
{
    const juce::ScopedLock edit (graph->editLock);
    return graph->order;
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

void PatchGraph::install (std::vector<Cable> newCables)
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

    // Which outputs each module's cables take, worked out here and stored in
    // the swap below, so a module never sees a mask of one patch and the
    // cables of another.
    std::vector<uint32_t> newUsed ((size_t) n, 0);
    for (const auto& c : newCables)
        if (c.srcModule >= 0 && c.srcModule < n && c.srcPort >= 0 && c.srcPort < 32)
            newUsed[(size_t) c.srcModule] |= 1u << c.srcPort;

    // A module about to play for the first time has its pages written here,
    // while the audio pass still leaves it alone.
    for (int m = 0; m < n; ++m)
        if (newActive[(size_t) m] && ! (m < (int) active.size() && active[(size_t) m]))
        {
            touchPortPages (*modules[(size_t) m]);
            modules[(size_t) m]->touchMemory();
        }

    {
        const juce::SpinLock::ScopedLockType audio (audioLock);

        for (int m = 0; m < n; ++m)
            modules[(size_t) m]->setOutputsInUse (newUsed[(size_t) m]);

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
    sourceLeaders.swap (other.sourceLeaders);
    destinationLeaders.swap (other.destinationLeaders);
    destinationAliases.swap (other.destinationAliases);
    meteredStart.swap (other.meteredStart);
    meteredPorts.swap (other.meteredPorts);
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
    size_t inputCount = 0;
    for (const auto& m : modules)
        inputCount += m->inputs.size();
    w.feeds.reserve (inputCount);
    for (int m = 0; m < n; ++m)
    {
        w.feedStart.push_back ((int) w.feeds.size());
        for (auto& port : modules[(size_t) m]->inputs)
            w.feeds.push_back ({ &port, 0, 0, false });
    }
    w.feedStart.push_back ((int) w.feeds.size());

    auto feedOf = [&] (const Cable& c) -> InputFeed& { return w.feeds[(size_t) (w.feedStart[(size_t) c.dstModule] + c.dstPort)]; };

    for (const auto& c : list)
    {
        if (! connects (c))
            continue;
        auto& f = feedOf (c);
        f.shared = ++f.numSources == 1 && c.srcModule != c.dstModule;
    }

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

    // Distinct ports in order of their first cable, which becomes the port's
    // leader; each port also remembers its module.
    std::vector<int> sourceModules, destinationModules;
    auto indexIn = [] (std::vector<const Port*>& ports, std::vector<int>& leaders, std::vector<int>& owners,
                       const Port* p, int slot, int module)
    {
        auto it = std::find (ports.begin(), ports.end(), p);
        if (it != ports.end())
            return (int) (it - ports.begin());
        ports.push_back (p);
        leaders.push_back (slot);
        owners.push_back (module);
        return (int) ports.size() - 1;
    };

    const auto metered = std::min ((int) list.size(), meteredCables);
    w.meterSlots.resize ((size_t) metered);
    for (int i = 0; i < metered; ++i)
    {
        const auto& c = list[(size_t) i];
        if (! connects (c))
            continue;
        w.meterSlots[(size_t) i].source = indexIn (w.meterSources, w.sourceLeaders, sourceModules,
                                                   sourceOf (c), i, c.srcModule);
        w.meterSlots[(size_t) i].destination = indexIn (w.meterDestinations, w.destinationLeaders, destinationModules,
                                                        &modules[(size_t) c.dstModule]->inputs[(size_t) c.dstPort], i, c.dstModule);
    }

    // A destination fed by its one cable in place reads exactly what that
    // cable's source measured, once the source has run this block.
    w.destinationAliases.assign (w.meterDestinations.size(), -1);
    for (size_t g = 0; g < w.meterDestinations.size(); ++g)
    {
        const auto leader = w.destinationLeaders[g];
        const auto& c = list[(size_t) leader];
        if (feedOf (c).shared)
            w.destinationAliases[g] = w.meterSlots[(size_t) leader].source;
    }

    // Every metered port listed under its module.
    w.meteredStart.assign ((size_t) n + 1, 0);
    for (auto m : sourceModules)      ++w.meteredStart[(size_t) m + 1];
    for (auto m : destinationModules) ++w.meteredStart[(size_t) m + 1];
    for (int m = 0; m < n; ++m)
        w.meteredStart[(size_t) m + 1] += w.meteredStart[(size_t) m];

    w.meteredPorts.resize ((size_t) w.meteredStart[(size_t) n]);
    auto fill = w.meteredStart;
    for (int g = 0; g < (int) sourceModules.size(); ++g)
        w.meteredPorts[(size_t) fill[(size_t) sourceModules[(size_t) g]]++] = { g, true };
    for (int g = 0; g < (int) destinationModules.size(); ++g)
        w.meteredPorts[(size_t) fill[(size_t) destinationModules[(size_t) g]]++] = { g, false };
    return w;
}

//==============================================================================
TIDEWELL_INLINE_BODY void PatchGraph::sumInputs (int module, int numSamples) noexcept
{
    const auto* sources = wiring.sources.data();
    const auto end = wiring.feedStart[(size_t) module + 1];

    for (int f = wiring.feedStart[(size_t) module]; f < end; ++f)
    {
        auto& feed = wiring.feeds[(size_t) f];
        auto& buffer = feed.input->buffer;
        const auto k = feed.numSources;
        if (k == 0)
        {
            if (! feed.cleared)
            {
                std::fill (buffer.begin(), buffer.end(), 0.0f);
                feed.input->feed = nullptr;
                feed.cleared = true;
            }
            continue;
        }

        const auto* src = sources + feed.firstSource;
        if (feed.shared && src[0]->buffer.size() == buffer.size() && ! buffer.empty())
        {
            // Nothing writes the source again before this module has run.
            feed.input->feed = src[0]->buffer.data();
            continue;
        }

        feed.input->feed = nullptr;
        float* d = buffer.data();
        const auto size = (int) buffer.size();
        const auto len = juce::jlimit (0, size, numSamples);

        bool whole = true;
        for (int s = 0; s < k; ++s)
            whole = whole && (int) src[s]->buffer.size() >= len;

        if (! whole)
        {
            // A source shorter than this input (a module that has not been
            // prepared yet): clear, then add what each source has.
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

TIDEWELL_INLINE_BODY void PatchGraph::measureSource (int group, int numSamples) noexcept
{
    const auto& port = *wiring.meterSources[(size_t) group];
    auto& block = sourceBlocks[(size_t) group];
    const auto m = std::min ((int) port.buffer.size(), numSamples);
    block.length = std::max (m, 0);
    if (m <= 0)
        return;

    block.pulse = port.kind == Port::Kind::Pulse;
    block.stats.measure (port.buffer.data(), m, block.pulse);
    gatherScope (meters[(size_t) wiring.sourceLeaders[(size_t) group]].srcScope, port.buffer.data(), m);
}

TIDEWELL_INLINE_BODY void PatchGraph::measureDestination (int group, int numSamples) noexcept
{
    const auto& port = *wiring.meterDestinations[(size_t) group];
    const float* y = port.read();
    auto& block = destinationBlocks[(size_t) group];
    const auto md = std::min ((int) port.buffer.size(), numSamples);
    block.length = std::max (md, 0);
    block.scopeWrittenBy = -1;
    block.sameAsSource = false;
    if (md <= 0)
        return;

    // Read in place from a source measured already this block (it ran
    // before this module): the same samples, so the same peak, last sample
    // and scope. A feedback cable's source runs later and is measured apart.
    const auto alias = wiring.destinationAliases[(size_t) group];
    if (alias >= 0)
    {
        const auto& source = sourceBlocks[(size_t) alias];
        if (source.length == md && y == wiring.meterSources[(size_t) alias]->buffer.data())
        {
            block.peak = source.stats.peak;
            block.last = source.stats.last;
            block.sameAsSource = true;
            return;
        }
    }

    block.peak = blockPeak (y, md);
    block.last = y[md - 1];

    // The first cable's meter is written this block only if its source has
    // samples; otherwise the first cable that is written gathers the scope.
    const auto leader = wiring.destinationLeaders[(size_t) group];
    const auto leaderSource = wiring.meterSlots[(size_t) leader].source;
    if (! wiring.meterSources[(size_t) leaderSource]->buffer.empty())
    {
        gatherScope (meters[(size_t) leader].dstScope, y, md);
        block.scopeWrittenBy = leader;
    }
}

TIDEWELL_INLINE_BODY void PatchGraph::updateMeters (int numSamples) noexcept
{
    const auto count = std::min ((int) wiring.meterSlots.size(), meteredCables);

    // Ports of modules the pass did not run (none, while every cable's ends
    // are active) are measured now.
    for (int g = 0; g < (int) wiring.meterSources.size(); ++g)
        if (sourceBlocks[(size_t) g].length == notMeasured)
            measureSource (g, numSamples);
    for (int g = 0; g < (int) wiring.meterDestinations.size(); ++g)
        if (destinationBlocks[(size_t) g].length == notMeasured)
            measureDestination (g, numSamples);

    // The step sums first, in a loop of their own: each is a chain of
    // dependent adds and a division, and kept apart from the stores below
    // the chains of many cables overlap.
    for (int i = 0; i < count; ++i)
    {
        const auto source = wiring.meterSlots[(size_t) i].source;
        if (source < 0 || sourceBlocks[(size_t) source].length <= 0)
            continue;
        const auto& stats = sourceBlocks[(size_t) source].stats;
        activities[(size_t) i] = juce::jlimit (0.0f, 1.0f, 1.5f * stats.sumDiff (previousSamples[(size_t) i]) / (stats.sumAbs + 0.000001f));
    }

    for (int i = 0; i < count; ++i)
    {
        const auto slot = wiring.meterSlots[(size_t) i];
        if (slot.source < 0)
            continue;

        const auto& source = sourceBlocks[(size_t) slot.source];
        const auto& stats = source.stats;
        if (source.length <= 0)
            continue;

        auto& meter = meters[(size_t) i];
        const auto previous = previousSamples[(size_t) i];
        previousSamples[(size_t) i] = stats.last;
        meter.srcPeak.store (stats.peak, std::memory_order_relaxed);
        meter.srcLast.store (stats.last, std::memory_order_relaxed);

        auto& destination = destinationBlocks[(size_t) slot.destination];
        bool sameScope = false;
        if (destination.length > 0)
        {
            meter.dstPeak.store (destination.peak, std::memory_order_relaxed);
            meter.dstLast.store (destination.last, std::memory_order_relaxed);
            if (destination.sameAsSource)
            {
                sameScope = true;
            }
            else if (destination.scopeWrittenBy < 0)
            {
                gatherScope (meter.dstScope, wiring.meterDestinations[(size_t) slot.destination]->read(), destination.length);
                destination.scopeWrittenBy = i;
            }
            else if (destination.scopeWrittenBy != i)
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

        meter.activity.store (activities[(size_t) i], std::memory_order_relaxed);

        if (source.pulse)
            if (const auto edges = stats.edgesAfter (previous); edges != 0)
                meter.pulseCount.fetch_add (edges, std::memory_order_relaxed);

        const auto leader = wiring.sourceLeaders[(size_t) slot.source];
        if (leader != i)
            copyScope (meter.srcScope, meters[(size_t) leader].srcScope);

        if (sameScope || meter.dstScopeIsSource.load (std::memory_order_relaxed))
            meter.dstScopeIsSource.store (sameScope, std::memory_order_release);
    }
}

//==============================================================================
TIDEWELL_INLINE_BODY void PatchGraph::runPassBody (int numSamples) noexcept
{
    const auto n = (int) modules.size();
    if ((int) wiring.feedStart.size() != n + 1)
        return;

    const bool metering = numSamples > 0 && ! wiring.meterSlots.empty();
    if (metering)
    {
        for (size_t g = 0; g < wiring.meterSources.size(); ++g)
            sourceBlocks[g].length = notMeasured;
        for (size_t g = 0; g < wiring.meterDestinations.size(); ++g)
            destinationBlocks[g].length = notMeasured;
    }

    for (const auto m : order)
    {
        if (! active[(size_t) m])
            continue;

        sumInputs (m, numSamples);
        modules[(size_t) m]->process (numSamples);

        // Nothing writes a module's outputs or inputs again this block, so
        // measuring them now reads what the meters would read at the end.
        if (metering)
        {
            for (int k = wiring.meteredStart[(size_t) m]; k < wiring.meteredStart[(size_t) m + 1]; ++k)
            {
                const auto port = wiring.meteredPorts[(size_t) k];
                if (port.isSource)
                    measureSource (port.group, numSamples);
                else
                    measureDestination (port.group, numSamples);
            }
        }
    }

    if (metering)
        updateMeters (numSamples);
}

void PatchGraph::runPass (int numSamples) noexcept
{
   #if TIDEWELL_HAS_VECTOR_BUILD
    if (isa::vector())
    {
        runPassVector (numSamples);
        return;
    }
   #endif
    runPassBody (numSamples);
}

#if TIDEWELL_HAS_VECTOR_BUILD
TIDEWELL_VECTOR_TARGET void PatchGraph::runPassVector (int numSamples) noexcept
{
    runPassBody (numSamples);
}
#endif

} // namespace zorlin
