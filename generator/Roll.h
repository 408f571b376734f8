#pragma once

#include "engine/DraftKeys.h"
#include "engine/DraftKnobs.h"
#include "engine/PatchDraft.h"
#include "engine/PatchView.h"
#include "engine/PluginProcessor.h"
#include "generator/KnobLocks.h"
#include "generator/MusicTables.h"
#include "generator/Phrase.h"
#include "generator/Recipes.h"
#include "generator/UtilityPatching.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

// The working state of one RANDOM or REPATCH roll and the few operations
// every phase of it shares. A roll is a pure function of its seed, its
// options, the bags stored in the patch and the rack: every choice is a draw
// from `rng` (or the tempo's own generator), in a fixed order, and a step
// that finds nothing to do still makes the draws around it, so one skipped
// module never shifts the rest of the patch.
namespace zorlin::roll
{

// One jack by graph index and port number.
struct Jack
{
    int module = -1;
    int port = -1;

    bool operator== (const Jack& o) const noexcept { return module == o.module && port == o.port; }
    bool operator!= (const Jack& o) const noexcept { return ! (*this == o); }
};

// A sound source of the patch and the jacks its chain starts from.
struct Voice
{
    int module = -1;
    int output = 0;
    int pitchInput = -1;   // -1: takes no pitch
    int modInput = -1;     // -1: takes no modulation
};

// A channel of a four-channel module that a voice took: its key ("lpgB3"),
// and the same as graph index and 0-based channel.
struct ChannelUse
{
    int voice = 0;         // position in `voices`
    juce::String key;
    int module = -1;
    int channel = 0;
};

// The occupied slots of the case. A set, not one flag per slot: a stored
// case size can be any number, and the rack holds a few dozen modules.
struct Slots
{
    int size = 1;
    std::set<int> used;

    int freeCount() const noexcept { return size - (int) used.size(); }
    bool fits (juce::int64 slot, int width) const;
    // The lowest slot where `width` slots are free in one six-slot row; -1.
    int firstFit (int width) const;
    void mark (juce::int64 slot, int width);
};

struct Roll
{
    Roll (ZorlinProcessor& processor, int seed, bool repatch);

    ZorlinProcessor& processor;
    // What the roll makes of the patch, applied as one change when the roll
    // is done: every phase reads the cables and the case through view(), the
    // knobs through `knobs` and the keys through `state`, each as the draft
    // leaves them, and the live patch stays as it was until then.
    PatchDraft draft;
    DraftKeys keys;
    juce::ValueTree state;
    DraftKnobs knobs;
    int seed;
    juce::Random rng;
    bool repatch;
    KnobLocks locks;
    // The utility bays' types as the roll found them.
    utilityPatching::Snapshot utilityBays;

    // Frame: options, direction, style, tempo, rhythm and key.
    float melodicChance = 0.7f;
    bool rpAllOsc = false, rpAllModules = false;
    int direction = 0;
    bool melodic = false, rhythmic = false;
    int palette = 2;
    float tempo = 0.0f;
    int rhythmKit = 0, rhythmScene = 0, rhythmColour = 0;
    int sceneLayers = 3, sceneShift = 0;
    bool noiseAllowed = true;
    int voiceCharacter = 0;
    bool useMidi = true, reverbAllowed = true, delayAllowed = true;
    const Recipe* recipe = nullptr;
    float stack = 0.0f;
    std::map<std::pair<int, int>, int> inputCount;

    // Rack options, read by the frame and used by the rack phases.
    bool caseVary = false;
    double patchMin = 0.12, patchMax = 1.0;
    bool densityRandom = false;
    double repatchDensity = 0.6;
    double caseMin = 0.55, caseMax = 1.0;

    // Rack.
    int caseSize = 1;
    Slots slotUsed;
    ZorlinProcessor::Placements rack;
    std::map<juce::String, std::vector<int>> placedByType;
    float density = 0.0f;
    juce::String densityLabel;
    int fillTarget = 1;

    // Module setup.
    std::array<int, 4> lpgChannelOrder { 0, 1, 2, 3 };
    std::array<int, 4> envChannelOrder { 0, 1, 2, 3 };
    std::array<int, 3> filterInputOrder { 0, 1, 2 };
    std::vector<Jack> pitchSources, gateSources, modulationSources;

    // Voices and wiring.
    bool hasSequencer = false;
    std::vector<Voice> voices;
    std::vector<const music::DrumVoice*> drumFor;
    int wiredCount = 0;
    std::vector<ChannelUse> lpgChannels, envChannels;
    std::vector<Jack> voiceEnds, mainDestinations, sendDestinations;
    bool hasSendEnd = false;   // a voice end feeds the effect sends

    // Finish and programs.
    int branches = 0;
    music::Phrase composition;
    int rhythmForm = 0;
    bool formEnabled = false;
    std::set<int> pulsarVoices;   // voice positions whose envelope a pulsar triggers

    //==============================================================================
    // A knob by parameter id, in its own units. In a REPATCH a continuous
    // knob in `locks` keeps its value; a RANDOM writes through the locks (only
    // the steps that take `locks` themselves honour them). Unknown ids do
    // nothing.
    void setParam (const juce::String& id, float value);

    // The key of instance i of a module type; empty for a type a roll never
    // places (the preset computer, unknown types).
    static juce::String instanceKey (const juce::String& type, int i);

    // Graph index of the k-th placed instance of a type; -1 when there is none.
    int instanceIndex (const juce::String& type, int k) const;

    // The roll's one way to add a cable. A refused cable (bad jacks, audio
    // against control, a repeat, the REPATCH per-input limit, the cable
    // budget) is simply not made; the caller goes on as if it were.
    void connect (int srcModule, int srcPort, int dstModule, int dstPort);
    void connect (Jack from, Jack to) { connect (from.module, from.port, to.module, to.port); }

    // Places one more module of the type in the first free fitting slot, or
    // refuses. A REPATCH always refuses, without drawing.
    bool addModule (juce::String type);

    // Where a module sits in the signal flow, for the REPATCH flow order.
    static int flowRank (const juce::String& key);

    // The type part of a module key: "seq2" -> "seq", "envA" -> "env".
    static juce::String typeOf (const juce::String& key);

    // Graph indices of every placed instance of a type, in `placedByType` order.
    std::vector<int> placedModules (const juce::String& type) const;
    int placedCount (const juce::String& type) const;
    bool isPlaced (const juce::String& type) const { return placedCount (type) > 0; }
    juce::String keyOf (int module) const { return processor.keyForIndex (module); }

    // The patch as the roll has made it so far.
    PatchView view() const { return PatchView (processor, &draft); }

private:
    KnobLocks noLocks;
};

// Fisher-Yates from the back: for i from n-1 down to 1, swap i with
// rng.nextInt (i + 1). Fewer than two entries make no draw.
template <typename Container>
void shuffle (Container& items, juce::Random& rng)
{
    for (int i = (int) items.size() - 1; i >= 1; --i)
        std::swap (items[(size_t) i], items[(size_t) rng.nextInt (i + 1)]);
}

// The phases of a roll, in their order.
void openRoll (Roll& roll);       // locks, clearing, options, direction, style, tempo, rhythm, key, recipe
void buildRack (Roll& roll);      // case size, placements, module choice, density, fill
void setUpModules (Roll& roll);   // presets and programs, knob variation, orders, sources, loop recorders
void wireVoices (Roll& roll);     // voices, chains, modulation, destinations, sends
void setMasterLevel (Roll& roll, int branches);
juce::String finishRoll (Roll& roll);

// The musical programs, in the order the finish calls them.
void startSequencers (Roll& roll);    // RANDOM: every sequencer and clock runs
void writeScalePrograms (Roll& roll); // directed: the placed sequencers in the key
void writeComposition (Roll& roll);   // directed: rows, timbres, clocks, envelopes, effects, levels
void writeSendLevels (Roll& roll);    // every run: effect returns

// Puts a pulsar output in front of the trigger of the envelope shaping the
// voice at `position`; with `reroute` the old triggers clock the pulsar's
// ratchet input instead.
void insertPulsar (Roll& roll, int position, int penInstance, int penOutput, bool reroute);

} // namespace zorlin::roll
