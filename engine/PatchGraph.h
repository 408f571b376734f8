#pragma once

#include "engine/Module.h"
#include "modules/dsp/CableMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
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

    bool isValidCable (const Cable& cable) const;
    bool addCable (const Cable& cable);
    bool removeCable (const Cable& cable);
    bool replaceCable (const Cable& oldCable, const Cable& newCable);
    bool setCableColour (const Cable& cable, int colourSlot);
    void removeLastCableInto (int module, int inputPort);
    void removeLastCableFrom (int module, int outputPort);
    void clearCables();

    // Installs a complete cable list. The caller holds editLock; the list holds
    // only valid cables.
    void commit (std::vector<Cable> newCables);

    std::vector<int> computeOrder (const std::vector<Cable>& list) const;

    // A copy taken under audioLock, safe from any thread but the audio thread.
    std::vector<Cable> getCablesCopy() const;

    int getNumModules() const noexcept { return (int) modules.size(); }
    Module* getModule (int index) const noexcept
    {
        return index >= 0 && index < (int) modules.size() ? modules[(size_t) index].get() : nullptr;
    }

    //==============================================================================
    // Audio thread: runs every active module once, in order, under audioLock.
    void process (int numSamples) noexcept;
    // The same for a caller that already holds audioLock, because it reads
    // or feeds modules around the pass (MIDI in and out, the output copy)
    // and a re-preparation must not run in between.
    void processLocked (int numSamples) noexcept;

    //==============================================================================
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<Cable> cables;
    std::vector<int> order;
    std::vector<uint8_t> alwaysOn, placed, active;

    // Meters of the first 192 cables, written once per block by the audio pass
    // and read lock-free by the editor.
    struct Meter
    {
        std::atomic<float> srcPeak { 0.0f }, srcLast { 0.0f };
        std::atomic<float> dstPeak { 0.0f }, dstLast { 0.0f };
        std::atomic<float> activity { 0.0f };
        std::array<std::atomic<float>, scopePoints> srcScope {};
        std::array<std::atomic<float>, scopePoints> dstScope {};
        std::atomic<uint32_t> pulseCount { 0 };
    };
    std::array<Meter, meteredCables> meters;

    juce::SpinLock audioLock;
    juce::CriticalSection editLock;

private:
    // What the audio pass needs from the cable list, worked out at commit time
    // on the editing thread and swapped in with it, so the pass follows port
    // pointers instead of searching the list.
    struct InputFeed
    {
        Port* input = nullptr;
        int firstSource = 0, numSources = 0;   // range in sources, in cable-list order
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
    };
    std::array<SourceBlock, meteredCables> sourceBlocks;
    std::array<DestinationBlock, meteredCables> destinationBlocks;

    // Per metered cable position, kept apart from the meters the editor reads
    // so the per-block pass walks a few small arrays: the last source sample
    // the meter saw, and this block's activity.
    std::array<float, meteredCables> previousSamples {};
    std::array<float, meteredCables> activities {};

    Wiring buildWiring (const std::vector<Cable>& list) const;
    void sumInputs (int module, int numSamples) noexcept;
    void measureSource (int group, int numSamples) noexcept;
    void measureDestination (int group, int numSamples) noexcept;
    void updateMeters (int numSamples) noexcept;
    bool containsEndpoints (const std::vector<Cable>& list, const Cable& c) const noexcept;
    void commitCopy();
};

} // namespace zorlin
