#pragma once

#include "engine/ClockFollower.h"
#include "engine/ConnectionSignals.h"
#include "engine/Connections.h"
#include "engine/PatchDraft.h"
#include "engine/PatchFollower.h"
#include "engine/PatchGraph.h"
#include "engine/KnobMoves.h"
#include "engine/PatchHistory.h"
#include "engine/PatchXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <vector>

namespace zorlin
{
class Translator;
class WaveformReactor;
class ThrusterArray;
class IrisGate;
class TimeRift;
class VoidChamber;
class UncertaintyDrive;
class FlightPath;
class ContactPlate;
class Conflux;
class VectorField;
class MemoryCore;
class WarpCore;
class Doppler;
class Prism;
class Pulsar;
class Bulkhead;
class FlightComputer;
class Orbit;
class Spectra;
class Bridge;
struct KnobLocks;

// A deleter that the code making an object hands over with it, so an owner
// can hold and destroy an object of a type it has only declared.
template <typename T>
struct MadeElsewhere
{
    void (*destroy) (T*) = nullptr;
    void operator() (T* t) const
    {
        if (destroy != nullptr)
            destroy (t);
    }
};
} // namespace zorlin

// The audio processor and owner of the live patch: parameters, graph, every
// module, keys, history, connections and the generator's timers. Offline
// instances (renders, conversions) are built the same way, so constructing one
// opens no device and starts no thread.
class ZorlinProcessor : public juce::AudioProcessor,
                        public juce::AsyncUpdater,
                        public juce::AudioProcessorListener
{
public:
    class Morpher;
    class Animator;

    using ModuleValues = std::vector<std::pair<juce::String, float>>;

    ZorlinProcessor();
    // The connections open their MIDI devices through `midiDevices`; the
    // default is the machine's own.
    explicit ZorlinProcessor (zorlin::MidiDevices& midiDevices);
    ~ZorlinProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tidewell"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    int getNumPrograms() override;
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override;
    void handleAsyncUpdate() override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // Module keys (built once at construction).
    void buildKeyMap();
    int indexForKey (const juce::String& key) const;
    juce::String keyForIndex (int index) const;
    juce::String ownerKeyForParam (const juce::String& parameterId) const;
    ModuleValues captureModule (const juce::String& key) const;
    void applyModule (const juce::String& key, const ModuleValues& values);
    void resetModule (const juce::String& key);

    static juce::String oscPrefix (int i);
    static juce::String envPrefix (int i);
    static juce::String lpgPrefix (int i);
    static juce::String dlyPrefix (int i);
    static juce::String revPrefix (int i);
    static juce::String souPrefix (int i);
    static juce::String seqPrefix (int i);
    static juce::String kbdPrefix (int i);
    static juce::String mixPrefix (int i);
    static juce::String rtrPrefix (int i);
    static juce::String loopPrefix (int i);
    static juce::String twsPrefix (int i);
    static juce::String shfPrefix (int i);
    static juce::String fltPrefix (int i);
    static juce::String penPrefix (int i);
    static juce::String mmPrefix (int i);
    static juce::String prgPrefix (int i);
    static juce::String rotPrefix (int i);
    static juce::String spcPrefix (int i);
    static juce::String atlPrefix (int i);
    static juce::String pdxPrefix (int i);
    static juce::String casPrefix (int i);

    //==============================================================================
    std::vector<zorlin::Cable> getCables() const { return graph.view().cables(); }

    // Factory patches (library/FactoryLoad.cpp). applyPreset makes row
    // `index` the live patch; an index outside the list changes nothing.
    void applyPreset (int index);
    // A two-word name for a new patch (two draws); reads nothing of the processor.
    static juce::String generatePatchName (juce::Random& random);
    // The cables of a built-in rack (layouts 1..6; any other gives layout 0's).
    void installPresetCables (int layout);
    // The modules of a built-in rack (0..6), keeping the case size.
    void setCabinetForLayout (int layout);
    // Plays a 48 kHz preview in place of the live output, looped; false for a
    // preview without channels.
    bool auditionPatchAudio (const juce::AudioBuffer<float>& preview);
    void stopAudition();

    // The preset computer's program slots (message thread). A slot's
    // reference is "prgSlot<n>" in the state tree: empty (a random patch on
    // its first visit), "f:<factory index>" or "l:<patch file path>"; it is
    // stored without an undo step of its own. stopPatchMorph ends a glide
    // where it stands and takes a pending slot change as seen.
    juce::String slotRef (int slot) const;
    void setSlotRef (int slot, const juce::String& ref);
    void stopPatchMorph();
    // An open editor looks for slot changes on its own tick: it says so with
    // setSlotChangesWatched (true when it opens, false when it closes) and
    // calls watchSlotChanges every tick. Meanwhile the morpher's timer runs
    // only while a glide does.
    void setSlotChangesWatched (bool byEditor);
    void watchSlotChanges();

    // Knob motion (message thread). ANIMATE starts and stops with
    // setAnimating, which stores "animOn"; the animation follows a new patch
    // (reanchor), new settings (rebuild), a new knob selection or a changed
    // case (sync) and a new speed (applyAnimSpeed).
    void setAnimating (bool on);
    void reanchorAnimation();
    void rebuildAnimation();
    void syncAnimationSelection();
    void applyAnimSpeed();

    // REKNOB: new knob values for the modules in the case from the seed,
    // keeping the rack, the cables and the levels; returns "patchName".
    juce::String reknobPatch (int seed);
    // Moves every knob the keys own (by id prefix) and the locks leave free
    // by up to amount, pitches by musical steps when melodic: exactly one
    // draw of rng per moved knob, in parameter order.
    void perturbKnobs (juce::Random& rng, const juce::StringArray& keys, float amount, bool melodic,
                       const zorlin::KnobLocks& locks);
    // Pulls knobs into musical relations with the tempo, the cables and each
    // other, amount of the way (a probability for sequencer steps), and
    // names the patch's character as "smartIdea".
    void applySmartRelationships (int seed, float amount, bool reknob, const zorlin::KnobLocks& locks);

    // The generator's entry points (message thread). randomizePatch builds a
    // new rack and patch, or rewires the present rack when repatch is set,
    // from the seed and the generator keys; its text is a report for the user.
    juce::String randomizePatch (int seed, bool repatch);

    //==============================================================================
    // Patch state: the whole patch as the "PARAMS" tree and its XML.
    std::unique_ptr<juce::XmlElement> createPatchXml();
    // A copy of the patch state as createPatchXml writes it, the caller's alone.
    juce::ValueTree copyPatchState();
    // The same state as a snapshot, whose toTree() is that copy: it shares
    // nothing the state can change, so another thread may read it, and it is
    // taken without copying every parameter's child.
    zorlin::PatchSnapshot snapshotPatchState();
    // Replaces the whole patch. Refuses (false, nothing changed) anything that
    // is not a patch: another root element, or a parameter value that is not
    // a finite number. Each knob goes from its old value to its new one
    // without a value between. The knobs `standing` holds keep their values,
    // and where the patch would have put each of them is reported to it.
    bool loadStateFromXml (const juce::XmlElement& xml, zorlin::StandingKnobs* standing = nullptr);
    // The host state: false when the data is not a readable patch.
    bool restoreState (const void* data, int sizeInBytes);
    // Whether restoreState would take this host state, judged without a
    // processor: the same reader and limits, the same refusals.
    static bool isRestorableState (const void* data, int sizeInBytes);
    // Whether every state saved after loading `tree` stays within what the
    // state reader takes: the parameters the tree lacks filled in, the
    // cables, recorders and cabinet as a save rewrites them, and what a
    // favourite adds. Every load refuses a tree that fails (with the reason
    // in `why`), so the program never writes a state it would refuse to read.
    static bool fitsWhenSaved (const juce::ValueTree& tree, juce::String* why = nullptr);
    // The type of the state tree and the root of every patch.
    static constexpr const char* stateType = "PARAMS";
    // A patch from a file (a library file, a slot's patch, a saved state the
    // user picked): loaded as loadStateFromXml does, except that this
    // machine's MIDI and OSC connection settings stay as they are, so a file
    // never sends traffic to its author's devices or hosts. The file's io*
    // keys in `xml` are replaced by the live ones before the load.
    bool loadPatchFile (juce::XmlElement& xml, zorlin::StandingKnobs* standing = nullptr);
    // A saved host state read from a file, by the same rule.
    bool loadSavedState (const void* data, int sizeInBytes);
    // Saves the patch as a new file in the library's "My Patches" under a
    // generated name; the file, or File() when nothing was written, with the
    // reason in `problem`.
    juce::File quickSavePatch (juce::Random& random, const juce::File& root, juce::String* problem = nullptr);
    void writeCablesToState();
    void rebuildCablesFromState();
    void writeLoopsToState();
    void readLoopsFromState();
    void installDefaultPatch();

    //==============================================================================
    // Rack cabinet.
    using Placements = std::vector<std::pair<juce::String, int>>;
    void ensureCabinetDefaults();
    int getCaseSize();
    void setCaseSize (int slots);
    static int moduleWidth (const juce::String& key);
    Placements getPlacements();
    // The CABINET "modules" text ("key@slot" entries, or bare keys) as the
    // case of n slots places it: an entry that does not fit its slot takes
    // the first free one.
    static Placements resolvePlacements (const juce::String& text, int64_t n);
    static juce::String placementsText (const Placements& placements);
    juce::StringArray getPlacedModules();
    void writePlacements (const Placements& placements);
    void refreshPlacedHints();
    void placeModuleAt (const juce::String& key, int requestedSlot);
    void removeFromCase (const juce::String& key);
    void toggleModulePlacement (const juce::String& key);
    void clearSystem();
    void syncCabinet();
    void notifyCabinetChanged();

    static constexpr const char* defaultCabinetModules = "midi,osc1,osc2,osc3,envA,envB,lpgA,lpgB,fltA,spcA,dlyA,revA,souA,out,seq,kbd,rotA";

    //==============================================================================
    // Patch edits and undo history (message thread).
    void beginPatchEdit();
    void endPatchEdit();
    void performPatchChange (const std::function<void()>& change);
    // Makes the draft the live patch, in one fixed order: the cables in one
    // commit, the reset requests, the knobs, the case, the cable mirror, the
    // state keys, the program; then the followers, and last each change
    // notice once. A draft naming a module, port or knob that does not exist
    // is refused whole, with the reason, and nothing changes. Each knob is
    // written once, with the value the draft leaves it at, so the audio
    // thread reads either its old value or its new one. The knobs `standing`
    // holds are not written; where the draft would have put each of them is
    // reported to it. Opens no undo step of its own: a gesture wraps it in
    // performPatchChange.
    juce::Result apply (const zorlin::PatchDraft& draft, zorlin::StandingKnobs* standing = nullptr);
    // Followers hear of every applied draft (see PatchFollower); each
    // removes itself before it goes.
    void addPatchFollower (zorlin::PatchFollower* follower);
    void removePatchFollower (zorlin::PatchFollower* follower);
    bool stepPatchHistory (int direction);
    void notifyPatchChanged();
    // Abandons every open bracket without recording, e.g. when the editor goes
    // away in the middle of a knob drag.
    void abandonPatchEdits();

    // True when the graph took the cable (or had one with those ends to remove).
    bool addCableAndPersist (const zorlin::Cable& cable);
    void setCableColourAndPersist (const zorlin::Cable& cable, int colourSlot);
    bool moveCableAndPersist (const zorlin::Cable& oldCable, const zorlin::Cable& newCable);
    bool removeCableAndPersist (const zorlin::Cable& cable);
    void removeLastCableAtAndPersist (int module, int port, bool input);

    //==============================================================================
    // Members, in construction order.
    std::array<int, 24> atlIndices {};
    std::array<int, 12> pdxIndices {};
    std::array<int, 24> casIndices {};

    zorlin::ConnectionSignals signals;
    zorlin::ClockFollower clockFollower;

    zorlin::Connections connections;

    std::function<void()> onPatchChanged;

    juce::AudioProcessorValueTreeState apvts;

    zorlin::PatchGraph graph;

    zorlin::Translator* midiModule = nullptr;
    int midiIndex = 0;
    zorlin::Bridge* outModule = nullptr;
    int outIndex = 0;

    std::array<zorlin::WaveformReactor*, 24> oscModules {};   std::array<int, 24> oscIndices {};
    std::array<zorlin::ThrusterArray*, 24> envModules {};     std::array<int, 24> envIndices {};
    std::array<zorlin::IrisGate*, 24> lpgModules {};          std::array<int, 24> lpgIndices {};
    std::array<zorlin::TimeRift*, 24> dlyModules {};          std::array<int, 24> dlyIndices {};
    std::array<zorlin::VoidChamber*, 24> revModules {};       std::array<int, 24> revIndices {};
    std::array<zorlin::UncertaintyDrive*, 24> souModules {};  std::array<int, 24> souIndices {};
    std::array<zorlin::FlightPath*, 12> seqModules {};        std::array<int, 12> seqIndices {};
    std::array<zorlin::ContactPlate*, 12> kbdModules {};      std::array<int, 12> kbdIndices {};
    std::array<zorlin::Conflux*, 24> mixModules {};           std::array<int, 24> mixIndices {};
    std::array<zorlin::VectorField*, 12> rtrModules {};       std::array<int, 12> rtrIndices {};
    std::array<zorlin::MemoryCore*, 12> loopModules {};       std::array<int, 12> loopIndices {};
    std::array<zorlin::WarpCore*, 24> twsModules {};          std::array<int, 24> twsIndices {};
    std::array<zorlin::Doppler*, 24> shfModules {};           std::array<int, 24> shfIndices {};
    std::array<zorlin::Prism*, 24> fltModules {};             std::array<int, 24> fltIndices {};
    std::array<zorlin::Pulsar*, 24> penModules {};            std::array<int, 24> penIndices {};
    std::array<zorlin::Bulkhead*, 24> mmModules {};           std::array<int, 24> mmIndices {};
    std::array<zorlin::FlightComputer*, 24> prgModules {};    std::array<int, 24> prgIndices {};
    std::array<zorlin::Orbit*, 12> rotModules {};             std::array<int, 12> rotIndices {};
    std::array<zorlin::Spectra*, 12> spcModules {};           std::array<int, 12> spcIndices {};

    // Owned here, made and destroyed by their own layer: the deleter comes
    // with the pointer, so the processor never needs their definitions.
    std::unique_ptr<Morpher, zorlin::MadeElsewhere<Morpher>> morpher;
    std::unique_ptr<Animator, zorlin::MadeElsewhere<Animator>> animator;
    // Makes the slot morpher (the live processor's runs a timer).
    void createMorpher();

    std::function<void()> onCabinetChanged;

    std::vector<juce::String> moduleKeys;
    std::map<juce::String, int> keyToIndex;

    int preparedBlockSize = 0;
    double preparedSampleRate = 0.0;

    juce::SpinLock auditionLock;
    std::unique_ptr<juce::AudioBuffer<float>> auditionBuffer;
    double auditionPosition = 0.0;
    bool auditionPlaying = false;

    int currentProgram = 0;

    int editDepth = 0;
    zorlin::PatchSnapshot editSnapshot;
    zorlin::PatchHistory history;

    // Parameters whose change gesture is open (message thread only).
    std::set<int> openGestures;

    // A number from a file, limited to lo..hi; fallback when it is not one.
    static int readInt (const juce::var& v, int lo, int hi, int fallback);

    static bool isOnMessageThread();

    // Hands an offline processor built on the message thread to the one
    // worker thread that will use it from now on (an AI job's candidate):
    // the parameter tree's flush timer stops, the morpher and the animator
    // go, and its change notices no longer post to the message thread, so
    // no timer or callback there reaches it while the worker edits it.
    // Call on the message thread before the worker starts.
    void detachFromMessageThread();

    // Whether knobs moved lately are still being written into the tree.
    bool isWritingMovedKnobs() const { return treeFlush.isTimerRunning(); }

private:
    void createModules();
    void stopTreeFlushTimer();

    juce::Result checkDraft (const zorlin::PatchDraft& draft);
    void applyKnobs (const zorlin::PatchDraft& draft, zorlin::StandingKnobs* standing);
    // Every knob's child in the parameter tree made to read as the knob
    // stands, as the tree writes a knob it saw move (PatchState.cpp).
    void writeKnobsIntoChildren();
    std::vector<zorlin::PatchFollower*> followers;

    // Set by detachFromMessageThread before the worker starts.
    std::atomic<bool> detached { false };

    // Writes moved knobs into the parameter tree while they move. The
    // tree's own timer walks all of its thousands of parameters twice a
    // second for as long as the app is open, moved or not; this one starts
    // at the first move, writes every `treeFlushMs` while moves come, and
    // stops after a round that found none. Message thread only.
    static constexpr int treeFlushMs = 20;
    struct TreeFlush : juce::Timer
    {
        explicit TreeFlush (ZorlinProcessor& p) : processor (p) {}
        void timerCallback() override;
        ZorlinProcessor& processor;
    };
    TreeFlush treeFlush { *this };
    // A knob moved since the last write; set on any thread.
    std::atomic<bool> knobsMoved { true };

    // The state mirrors and "preset" written into the tree before it is saved.
    void refreshStateMirrors();
    // The body of a whole-patch load, for a tree read by either reader.
    bool loadStateTree (juce::ValueTree tree, zorlin::StandingKnobs* standing = nullptr);
    // What a whole-patch load does once the tree holds the new state: tempo,
    // animation, program, cables, cabinet, loops and the notices.
    void finishStateLoad();
    // `parameterOf`: the parameter each child of `tree` names, -1 for none.
    bool updateStateInPlace (const juce::ValueTree& tree, const std::vector<int>& parameterOf);

    // Where each parameter id sits, built on the first load (see PatchState.cpp).
    struct StateIndex;
    const StateIndex& stateIndex();
    std::shared_ptr<StateIndex> stateIndexTable;
    zorlin::patchXml::Writer stateWriter;

    // The whole state as the undo history keeps it, and back (PatchEdits.cpp).
    zorlin::PatchSnapshot takeSnapshot();
    bool restoreSnapshot (const zorlin::PatchSnapshot& snapshot);
    // Every knob moved since the parameter tree last wrote its children
    // written into them now, as a save does first.
    void flushParameterValues();
    std::shared_ptr<const zorlin::PatchSnapshot::Layout> snapshotLayout;

    // Counts the state tree's changes, anywhere in it, so that the last
    // snapshot taken stands for the state until the next one: the first
    // favourite check after an edit reuses the snapshot the edit took
    // instead of walking thousands of children again.
    struct TreeChanges : juce::ValueTree::Listener
    {
        uint64_t count = 0;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++count; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++count; }
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { ++count; }
        void valueTreeRedirected (juce::ValueTree&) override { ++count; }
    };
    TreeChanges treeChanges;
    zorlin::PatchSnapshot lastSnapshot;
    uint64_t lastSnapshotAt = 0;
    // The state as a snapshot, the tree's mirrors and knobs written first;
    // the one taken last when the tree has not changed since.
    zorlin::PatchSnapshot currentSnapshot();

    // The MIDI steps at the start of a block: reset request, queued and host
    // MIDI, clock follower, program change and tempo publishing.
    void handleMidiInput (juce::MidiBuffer& midi, int numSamples);
    // One incoming message: clock follower, translator, program change.
    void handleMidiMessage (const juce::MidiMessage& message, int offset);

    // The output module's pair into the device buffer (n samples).
    void copyOutput (juce::AudioBuffer<float>& buffer, int n) noexcept;

    // Replaces the first numSamples of every channel with the preview while
    // one plays; only tries the audition lock.
    void renderAudition (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // The standalone shell follows the live processor, which a reset to the
    // default state replaces by a new one, possibly at the same address.
    JUCE_DECLARE_WEAK_REFERENCEABLE (ZorlinProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorlinProcessor)
};
