#include "engine/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "generator/Morpher.h"
#include "library/Presets.h"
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

namespace
{
    template <typename T>
    struct TypeTag
    {
        using type = T;
    };
} // namespace

ZorlinProcessor::ZorlinProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createLayout())
{
    // An offline processor built on a worker thread (renders, conversions)
    // must not be touched by message-thread timers while that thread uses it:
    // the tree's flush timer would write into the state the worker is editing.
    if (! isOnMessageThread())
        stopTreeFlushTimer();

    addListener (this);
    createModules();
    buildKeyMap();
    graph.setAlwaysOn (midiIndex);
    graph.setAlwaysOn (outIndex);
    installDefaultPatch();
    ensureCabinetDefaults();
    refreshPlacedHints();
}

ZorlinProcessor::~ZorlinProcessor()
{
    removeListener (this);
    cancelPendingUpdate();
    // The animator goes before the morpher; both stop their timers.
    animator.reset();
    morpher.reset();
}

void ZorlinProcessor::createModules()
{
    using namespace zorlin;

    auto add = [this] (auto module)
    {
        auto* raw = module.get();
        const int index = graph.addModule (std::move (module));
        return std::make_pair (raw, index);
    };

    // Fills one typed pool in creation order; the graph index of instance i is
    // the pool's first index plus i.
    auto pool = [&] (auto& modulesArray, auto& indexArray, auto prefix, auto make)
    {
        for (size_t i = 0; i < modulesArray.size(); ++i)
        {
            auto [raw, index] = add (make (prefix ((int) i)));
            modulesArray[i] = raw;
            indexArray[i] = index;
        }
    };

    auto withKey = [this] (auto tag)
    {
        using T = typename decltype (tag)::type;
        return [this] (const juce::String& key) { return std::make_unique<T> (apvts, key); };
    };

    auto installTempo = [this] (auto& modulesArray)
    {
        for (auto* m : modulesArray)
            m->tempoRatio = &signals.tempoRatio;
    };

    {
        auto [raw, index] = add (std::make_unique<Translator> (signals));
        midiModule = raw;
        midiIndex = index;
    }

    pool (oscModules, oscIndices, oscPrefix, withKey (TypeTag<WaveformReactor>{}));
    pool (envModules, envIndices, envPrefix, withKey (TypeTag<ThrusterArray>{}));
    installTempo (envModules);
    pool (lpgModules, lpgIndices, lpgPrefix, withKey (TypeTag<IrisGate>{}));
    pool (dlyModules, dlyIndices, dlyPrefix, withKey (TypeTag<TimeRift>{}));
    pool (revModules, revIndices, revPrefix, withKey (TypeTag<VoidChamber>{}));
    pool (souModules, souIndices, souPrefix, withKey (TypeTag<UncertaintyDrive>{}));
    pool (seqModules, seqIndices, seqPrefix, withKey (TypeTag<FlightPath>{}));
    installTempo (seqModules);
    pool (kbdModules, kbdIndices, kbdPrefix, withKey (TypeTag<ContactPlate>{}));
    pool (mixModules, mixIndices, mixPrefix, withKey (TypeTag<Conflux>{}));
    pool (rtrModules, rtrIndices, rtrPrefix, withKey (TypeTag<VectorField>{}));
    pool (loopModules, loopIndices, loopPrefix, withKey (TypeTag<MemoryCore>{}));
    pool (twsModules, twsIndices, twsPrefix, withKey (TypeTag<WarpCore>{}));
    pool (shfModules, shfIndices, shfPrefix, withKey (TypeTag<Doppler>{}));
    pool (fltModules, fltIndices, fltPrefix, withKey (TypeTag<Prism>{}));
    pool (penModules, penIndices, penPrefix, withKey (TypeTag<Pulsar>{}));
    installTempo (penModules);
    pool (mmModules, mmIndices, mmPrefix, withKey (TypeTag<Bulkhead>{}));
    pool (prgModules, prgIndices, prgPrefix, withKey (TypeTag<FlightComputer>{}));
    pool (rotModules, rotIndices, rotPrefix, withKey (TypeTag<Orbit>{}));
    installTempo (rotModules);
    pool (spcModules, spcIndices, spcPrefix, withKey (TypeTag<Spectra>{}));

    {
        auto [raw, index] = add (std::make_unique<Bridge> (apvts));
        outModule = raw;
        outIndex = index;
    }

    // The last three types have no typed pointer array: only their indices.
    auto indexOnly = [&] (auto& indexArray, auto prefix, auto make)
    {
        for (size_t i = 0; i < indexArray.size(); ++i)
            indexArray[i] = add (make (prefix ((int) i))).second;
    };

    indexOnly (atlIndices, atlPrefix, withKey (TypeTag<Riraz>{}));
    indexOnly (pdxIndices, pdxPrefix, withKey (TypeTag<Zavaded>{}));
    indexOnly (casIndices, casPrefix, withKey (TypeTag<Rozezir>{}));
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

void ZorlinProcessor::flushParameterValues()
{
    // The flush itself is private too. The tree's timer callback is that
    // flush and a restart of the timer, which runs anyway; a tree whose
    // timer was stopped flushes through copyState() instead, whose copy is
    // thrown away, rather than start a timer its thread must not have.
    auto& timer = *(juce::Timer*) &apvts;
    if (timer.isTimerRunning())
        timer.timerCallback();
    else
        apvts.copyState();
}

//==============================================================================
juce::AudioProcessorEditor* ZorlinProcessor::createEditor()
{
    return new ZorlinEditor (*this);
}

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

    const juce::SpinLock::ScopedLockType audio (graph.audioLock);
    for (auto& module : graph.modules)
        module->prepare (sampleRate, maximumExpectedSamplesPerBlock);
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

    {
        // Everything that touches a module, not only the pass: clearing the
        // system prepares every module again under this lock from the
        // message thread, and must not do so between the pass and the MIDI
        // or audio read from its results.
        const juce::SpinLock::ScopedLockType audio (graph.audioLock);
        handleMidiInput (midi, numSamples);
        graph.processLocked (n);
        midiModule->outputMidi (midi, n);
        copyOutput (buffer, n);
    }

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
int ZorlinProcessor::getNumPrograms()
{
    return (int) presets::factory().size();
}

void ZorlinProcessor::setCurrentProgram (int index)
{
    if (index != currentProgram)
        applyPreset (index);
}

const juce::String ZorlinProcessor::getProgramName (int index)
{
    const auto& list = presets::factory();
    if (index < 0 || index >= (int) list.size())
        return {};
    return list[(size_t) index].category + " / " + list[(size_t) index].name;
}

//==============================================================================
void ZorlinProcessor::stopPatchMorph()
{
    if (morpher != nullptr)
        morpher->stop();
}

void ZorlinProcessor::reanchorAnimation()
{
    if (animator != nullptr)
        animator->reanchor();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZorlinProcessor();
}
