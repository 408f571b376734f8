#include "engine/PluginProcessor.h"

#include "engine/ModuleTypes.h"
#include "modules/Bridge.h"
#include "modules/Bulkhead.h"
#include "modules/Conflux.h"
#include "modules/ContactPlate.h"
#include "modules/Doppler.h"
#include "modules/FlightComputer.h"
#include "modules/FlightPath.h"
#include "modules/IrisGate.h"
#include "modules/MemoryCore.h"
#include "modules/Orbit.h"
#include "modules/Prism.h"
#include "modules/Pulsar.h"
#include "modules/Riraz.h"
#include "modules/Rozezir.h"
#include "modules/Spectra.h"
#include "modules/ThrusterArray.h"
#include "modules/TimeRift.h"
#include "modules/Translator.h"
#include "modules/UncertaintyDrive.h"
#include "modules/VectorField.h"
#include "modules/VoidChamber.h"
#include "modules/WarpCore.h"
#include "modules/WaveformReactor.h"
#include "modules/Zavaded.h"

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace
{
    [[noreturn]] void creationFailed (const juce::String& why)
    {
        // The graph indices of every saved cable depend on the creation order:
        // a processor built any other way would load patches wired wrongly.
        std::fputs (("Tidewell: cannot build the rack: " + why + "\n").toRawUTF8(), stderr);
        std::fflush (stderr);
        std::abort();
    }

    // The graph indices of the modules of class T, in pool order.
    template <typename T, size_t N>
    void attachIndices (std::array<int, N>& indices)
    {
        const auto* type = zorlin::findModuleType (typeid (T));
        if (type == nullptr || type->instances != (int) N)
            creationFailed (juce::String ("a typed module array does not match its type's pool: ") + typeid (T).name());

        for (size_t i = 0; i < N; ++i)
            indices[i] = type->graphIndex ((int) i);
    }

    // The same with the modules themselves; the registry made every module at
    // these indices as a T.
    template <typename T, size_t N>
    void attachPool (zorlin::PatchGraph& graph, std::array<T*, N>& modules, std::array<int, N>& indices)
    {
        attachIndices<T> (indices);
        for (size_t i = 0; i < N; ++i)
            modules[i] = static_cast<T*> (graph.getModule (indices[i]));
    }

    template <typename T>
    void attachSingle (zorlin::PatchGraph& graph, T*& module, int& index)
    {
        std::array<T*, 1> m {};
        std::array<int, 1> i {};
        attachPool (graph, m, i);
        module = m[0];
        index = i[0];
    }
} // namespace

ZorlinProcessor::ZorlinProcessor() : ZorlinProcessor (zorlin::MidiDevices::system()) {}

ZorlinProcessor::ZorlinProcessor (zorlin::MidiDevices& midiDevices)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      connections (signals, midiDevices),
      apvts (*this, nullptr, stateType, createLayout())
{
    // The tree's own flush timer never runs: on the message thread moved
    // knobs are written by treeFlush, which rests while nothing moves. An
    // offline processor built on a worker thread (renders, conversions) must
    // not be touched by message-thread timers at all while that thread uses
    // it; its tree is written when its state is read.
    stopTreeFlushTimer();

    addListener (this);
    apvts.state.addListener (&treeChanges);
    createModules();
    buildKeyMap();
    graph.setAlwaysOn (midiIndex);
    graph.setAlwaysOn (outIndex);
    installDefaultPatch();
    ensureCabinetDefaults();
    refreshPlacedHints();

    // The tree's first write, of every knob, as the tree's own timer would.
    if (isOnMessageThread())
        treeFlush.startTimer (treeFlushMs);
}

ZorlinProcessor::~ZorlinProcessor()
{
    removeListener (this);
    apvts.state.removeListener (&treeChanges);
    cancelPendingUpdate();
    // The animator goes before the morpher; both stop their timers.
    animator.reset();
    morpher.reset();
}

void ZorlinProcessor::createModules()
{
    using namespace zorlin;

    // Every type in registry order, every instance in pool order: the graph
    // index of instance i of a type is its row's first index plus i.
    const ModuleContext context { apvts, &signals };
    for (auto& type : moduleTypes())
    {
        for (int i = 0; i < type.instances; ++i)
        {
            const auto key = type.instanceKey (i);
            auto module = type.make (context, key);
            if (module == nullptr)
                creationFailed ("the factory of \"" + juce::String (type.key) + "\" made no module for " + key);
            if (graph.addModule (std::move (module)) != type.graphIndex (i))
                creationFailed (key + " did not land at its graph index");
        }
    }

    // Typed access for code that reaches a given instance of a given type.
    attachSingle (graph, midiModule, midiIndex);
    attachSingle (graph, outModule, outIndex);
    attachPool (graph, oscModules, oscIndices);
    attachPool (graph, envModules, envIndices);
    attachPool (graph, lpgModules, lpgIndices);
    attachPool (graph, dlyModules, dlyIndices);
    attachPool (graph, revModules, revIndices);
    attachPool (graph, souModules, souIndices);
    attachPool (graph, seqModules, seqIndices);
    attachPool (graph, kbdModules, kbdIndices);
    attachPool (graph, mixModules, mixIndices);
    attachPool (graph, rtrModules, rtrIndices);
    attachPool (graph, loopModules, loopIndices);
    attachPool (graph, twsModules, twsIndices);
    attachPool (graph, shfModules, shfIndices);
    attachPool (graph, fltModules, fltIndices);
    attachPool (graph, penModules, penIndices);
    attachPool (graph, mmModules, mmIndices);
    attachPool (graph, prgModules, prgIndices);
    attachPool (graph, rotModules, rotIndices);
    attachPool (graph, spcModules, spcIndices);
    attachIndices<Riraz> (atlIndices);
    attachIndices<Zavaded> (pdxIndices);
    attachIndices<Rozezir> (casIndices);
}

bool ZorlinProcessor::isOnMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

void ZorlinProcessor::stopTreeFlushTimer()
{
    // The parameter tree keeps its flush timer as a private base; a C-style
    // cast is the one way to reach it. copyState() flushes by itself, so a
    // processor without the timer still saves every value.
    ((juce::Timer*) &apvts)->stopTimer();
}

void ZorlinProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    knobsMoved.store (true);
    if (! detached.load() && ! treeFlush.isTimerRunning() && isOnMessageThread())
        treeFlush.startTimer (treeFlushMs);
}

void ZorlinProcessor::TreeFlush::timerCallback()
{
    if (! processor.knobsMoved.load())
    {
        stopTimer();
        return;
    }
    processor.flushParameterValues();
}

void ZorlinProcessor::detachFromMessageThread()
{
    treeFlush.stopTimer();
    stopTreeFlushTimer();
    // Dropped rather than stopped: a stopped animator glides back to its
    // anchors on a timer of its own.
    animator.reset();
    morpher.reset();
    detached = true;
    cancelPendingUpdate();
}

void ZorlinProcessor::flushParameterValues()
{
    // Cleared first: a knob moved during the write below is written by the
    // next one.
    knobsMoved.store (false);

    // The flush itself is private too. On the message thread the tree's
    // timer callback is that flush, and a restart of the timer, which is
    // stopped again at once. A processor a worker uses flushes through
    // copyState() instead, whose copy is thrown away, rather than start a
    // timer its thread must not have.
    if (! detached.load() && isOnMessageThread())
    {
        auto& timer = *(juce::Timer*) &apvts;
        timer.timerCallback();
        timer.stopTimer();
    }
    else
    {
        apvts.copyState();
    }
}

//==============================================================================
bool ZorlinProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

void ZorlinProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    clockFollower.reset();
    signals.clockBpm.exchange (0.0f);
    signals.tempoRatio.exchange (1.0f);

    preparedSampleRate = sampleRate;
    preparedBlockSize = maximumExpectedSamplesPerBlock;

    graph.prepareModules (sampleRate, maximumExpectedSamplesPerBlock);
}

void ZorlinProcessor::releaseResources()
{
    signals.resetRequested.store (true);
    signals.panicRequested.store (true);
}

void ZorlinProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Audio thread: spin locks only, no allocation.
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto n = juce::jmin (numSamples, preparedBlockSize);
    buffer.clear();

    // Everything that touches a module runs inside the graph's pass, not
    // only the pass itself: clearing the system prepares every module again
    // from the message thread, and must not do so between the pass and the
    // MIDI or audio read from its results.
    const bool played = graph.process (n, [&] { handleMidiInput (midi, numSamples); },
                                          [&] { midiModule->outputMidi (midi, n); copyOutput (buffer, n); });

    // A block that fell into a re-preparation stays silent; the host's MIDI
    // must not be handed back to it as this block's output.
    if (! played)
        midi.clear();

    renderAudition (buffer, n);
}

void ZorlinProcessor::copyOutput (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (n > 0)
    {
        const auto channels = buffer.getNumChannels();
        if (channels >= 2)
        {
            buffer.copyFrom (0, 0, outModule->left.data(), n);
            buffer.copyFrom (1, 0, outModule->right.data(), n);
        }
        else if (channels == 1)
        {
            buffer.copyFrom (0, 0, outModule->left.data(), n);
            buffer.addFrom (0, 0, outModule->right.data(), n);
            buffer.applyGain (0.5f);
        }

        // The output module lets a non-finite sample through to its meters;
        // the device must never receive one (a NaN reaching a driver is a
        // loud click or a dead channel), so such a sample leaves as silence.
        for (int c = 0; c < juce::jmin (channels, 2); ++c)
        {
            auto* d = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (d[i]))
                    d[i] = 0.0f;
        }
    }
}

//==============================================================================
//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZorlinProcessor();
}
