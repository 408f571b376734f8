#pragma once

#include "engine/Module.h"
#include "modules/dsp/CableMeter.h"
#include "modules/dsp/InstructionSet.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace zorlin
{

// A patch cable: two endpoints by graph index and port, and a colour slot.
// Two cables are the same cable when their four endpoints match; the colour
// is not part of the identity.
struct Cable
{
    int srcModule;
    int srcPort;
    int dstModule;
    int dstPort;
    int colourSlot;

    bool sameEndpoints (const Cable& o) const noexcept
    {
        return srcModule == o.srcModule && srcPort == o.srcPort
            && dstModule == o.dstModule && dstPort == o.dstPort;
    }

    // A colour outside 0..5 falls back to one derived from the endpoints, so
    // an uncoloured patch still shows distinguishable cables.
    int effectiveColour() const noexcept
    {
        if (colourSlot >= 0 && colourSlot <= 5)
            return colourSlot;

        const auto h = (long long) srcModule * 31 + (long long) srcPort * 7
                     + (long long) dstModule * 13 + (long long) dstPort;
        return (int) (((h % 6) + 6) % 6);
    }
};

// The running patch: every module, the cables between their ports, the order
// in which modules run and which of them run at all. Edits build new lists on
// the message thread and swap them in under audioLock, so the audio pass never
// sees a half-edited patch and never waits longer than a pointer swap.
//
// The graph keeps both of its locks to itself: every edit takes editLock for
// its whole length and audioLock only for the swap, and readers go through a
// View, which copies or loads values and hands out no reference into the
// graph. editLock is always taken before audioLock.
class PatchGraph
{
public:
    static constexpr int meteredCables = 192;
    static constexpr int scopePoints = 64;

    PatchGraph() = default;
    ~PatchGraph();

    PatchGraph (const PatchGraph&) = delete;
    PatchGraph& operator= (const PatchGraph&) = delete;

    //==============================================================================
    // Message thread (or the constructing thread).
    int addModule (std::unique_ptr<Module> module);
    void setAlwaysOn (int index);
    void setPlacedHints (const std::vector<int>& indices);

    // Prepares every module for a new rate and block size. The audio pass is
    // held off while the modules change (it plays nothing and returns at once)
    // instead of spinning on audioLock for the length of the preparation.
    void prepareModules (double sampleRate, int blockSize);

    bool isValidCable (const Cable& cable) const;
    bool addCable (const Cable& cable);
    bool removeCable (const Cable& cable);
    bool replaceCable (const Cable& oldCable, const Cable& newCable);
    bool setCableColour (const Cable& cable, int colourSlot);
    void removeLastCableInto (int module, int inputPort);
    void removeLastCableFrom (int module, int outputPort);
    // Removes every cable from or to one module; the number removed.
    int removeCablesOf (int module);
    void clearCables();

    // Installs a complete cable list as one change: the audio pass plays
    // either the old list or the whole new one. Each cable passes the checks
    // of addCable: invalid cables and repeats of endpoints already listed are
    // left out, colours outside 0..5 take their endpoint colour. Returns the
    // number of cables installed.
    int commit (std::vector<Cable> newCables);

    std::vector<int> computeOrder (const std::vector<Cable>& list) const;

    int getNumModules() const noexcept { return (int) modules.size(); }
    Module* getModule (int index) const noexcept
    {
        return index >= 0 && index < (int) modules.size() ? modules[(size_t) index].get() : nullptr;
    }

    //==============================================================================
    // Audio thread: runs every active module once, in order, under audioLock.
    void process (int numSamples) noexcept { process (numSamples, [] {}, [] {}); }

    // The same with what the caller does to modules right before and after
    // the pass (MIDI in, MIDI out, the output copy) under the same hold, so a
    // re-preparation never falls between them. False, with nothing run and
    // neither callback called, while the modules are being prepared.
    template <typename Before, typename After>
    bool process (int numSamples, Before&& before, After&& after) noexcept
    {
        const juce::SpinLock::ScopedLockType audio (audioLock);
        if (preparing)
            return false;

        before();
        runPass (numSamples);
        after();
        return true;
    }

    //==============================================================================
    // One cable's meters, as the audio pass left them after a block.
    struct MeterReading
    {
        float srcPeak = 0.0f, srcLast = 0.0f;   // the source output's block peak and last sample
        float dstPeak = 0.0f, dstLast = 0.0f;   // the same of the destination input (every cable into it)
        float activity = 0.0f;                  // 0 for a still signal, near 1 for one that changes every sample
        uint32_t pulseCount = 0;                // rises through 5 V from a pulse output so far; take differences
        std::array<float, scopePoints> srcScope {}, dstScope {};
    };

    struct ModuleFlags
    {
        bool active = false, alwaysOn = false, placed = false;
    };

    // Reading the graph from any thread but the audio thread. The cable list
    // is a copy taken under audioLock; meters are loaded one word at a time
    // without a lock and may mix two blocks.
    class View
    {
    public:
        std::vector<Cable> cables() const;
        // Meters exist for cable positions 0..191; beyond them, nothing.
        std::optional<MeterReading> meter (int cablePosition) const noexcept;
        ModuleFlags flags (int module) const;
        std::vector<int> processingOrder() const;

    private:
        friend class PatchGraph;
        explicit View (const PatchGraph& g) noexcept : graph (&g) {}
        const PatchGraph* graph;
    };

    View view() const noexcept { return View (*this); }

private:
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<Cable> cables;
    std::vector<int> order;
    std::vector<uint8_t> alwaysOn, placed, active;

    // Meters of the first 192 cables, written once per block by the audio pass
    // and read lock-free through the view.
    struct Meter
    {
        std::atomic<float> srcPeak { 0.0f }, srcLast { 0.0f };
        std::atomic<float> dstPeak { 0.0f }, dstLast { 0.0f };
        std::atomic<float> activity { 0.0f };
        std::array<std::atomic<float>, scopePoints> srcScope {};
        std::array<std::atomic<float>, scopePoints> dstScope {};
        std::atomic<uint32_t> pulseCount { 0 };
        // The destination reads the source's very samples (one cable into
        // the input, read in place): its scope is the source's, and dstScope
        // is left as it was. Stored after the scopes, with release.
        std::atomic<bool> dstScopeIsSource { false };
    };
    std::array<Meter, meteredCables> meters;

    // audioLock: held by the audio pass for its whole length and by every swap
    // or copy of the lists. editLock: serialises edits.
    mutable juce::SpinLock audioLock;
    mutable juce::CriticalSection editLock;
    // Set under audioLock while prepareModules works on the modules.
    bool preparing = false;

    // What the audio pass needs from the cable list, worked out at commit time
    // on the editing thread and swapped in with it, so the pass follows port
    // pointers instead of searching the list.
    struct InputFeed
    {
        Port* input = nullptr;
        int firstSource = 0, numSources = 0;   // range in sources, in cable-list order
        // One cable from another module: the input reads the source's buffer
        // in place instead of a copy. A module feeding itself keeps the copy,
        // since it writes that buffer while it reads the input.
        bool shared = false;
        // An input without a cable holds zeros once cleared: modules only
        // read their inputs and preparing fills them with zeros, so it is
        // cleared once per installed list instead of every block (audio
        // thread only).
        bool cleared = false;
    };

    // A metered cable names its source output and its destination input by
    // their position among the distinct ports the meters read: cables that
    // share a port share its measurement.
    struct MeterSlot
    {
        int source = -1, destination = -1;
    };

    // A metered port of one module, measured right after that module ran,
    // while its block is still in the cache.
    struct MeteredPort
    {
        int group = 0;
        bool isSource = false;
    };

    struct Wiring
    {
        std::vector<int> feedStart;             // per module, then one past the last: range in feeds
        std::vector<InputFeed> feeds;           // every input of every module, in port order
        std::vector<const Port*> sources;       // the outputs each feed sums
        std::vector<MeterSlot> meterSlots;      // per metered cable position
        std::vector<const Port*> meterSources, meterDestinations;
        std::vector<int> sourceLeaders, destinationLeaders; // per port: the first cable that meters it
        // Per destination port: the source port whose buffer it reads in
        // place when one cable feeds it, else -1.
        std::vector<int> destinationAliases;
        std::vector<int> meteredStart;          // per module, then one past the last: range in meteredPorts
        std::vector<MeteredPort> meteredPorts;

        void swap (Wiring& other) noexcept;
    };
    Wiring wiring;

    // Audio thread scratch for one block's meters, one entry per distinct port.
    // A block's scope is written once, into the meter of the port's first
    // cable; the port's other cables copy it from there.
    static constexpr int notMeasured = -1;
    struct SourceBlock
    {
        SourceBlockStats stats;
        int length = notMeasured;   // 0 when the output holds no samples
        bool pulse = false;
    };
    struct DestinationBlock
    {
        int length = notMeasured;
        float peak = 0.0f, last = 0.0f;
        int scopeWrittenBy = -1;
        // This block's samples are those its alias source measured.
        bool sameAsSource = false;
    };
    std::array<SourceBlock, meteredCables> sourceBlocks;
    std::array<DestinationBlock, meteredCables> destinationBlocks;

    // Per metered cable position, kept apart from the meters the editor reads
    // so the per-block pass walks a few small arrays: the last source sample
    // the meter saw, and this block's activity.
    std::array<float, meteredCables> previousSamples {};
    std::array<float, meteredCables> activities {};

    Wiring buildWiring (const std::vector<Cable>& list) const;
    // Swaps a checked list in; the caller holds editLock.
    void install (std::vector<Cable> newCables);
    // The pass over every module with the graph's sums and meters, built
    // for the baseline and for AVX2 + FMA.
    void runPass (int numSamples) noexcept;
    void runPassBody (int numSamples) noexcept;
   #if TIDEWELL_HAS_VECTOR_BUILD
    TIDEWELL_VECTOR_TARGET void runPassVector (int numSamples) noexcept;
   #endif
    void sumInputs (int module, int numSamples) noexcept;
    void measureSource (int group, int numSamples) noexcept;
    void measureDestination (int group, int numSamples) noexcept;
    void updateMeters (int numSamples) noexcept;
    bool containsEndpoints (const std::vector<Cable>& list, const Cable& c) const noexcept;
    void commitCopy();
};

} // namespace zorlin
