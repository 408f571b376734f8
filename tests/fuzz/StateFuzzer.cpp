// libFuzzer target for everything that loads a patch from outside the
// program: the host's binary state, patch XML text and the loop recorder's
// event text, each loaded into a processor. The first input byte picks the
// way in, the rest is its input. ReaderFuzzer.cpp fuzzes the XML reader
// alone, far faster.
//
// Besides "does not crash", every accepted patch must survive being saved and
// loaded again unchanged: a patch that loads but cannot be saved faithfully is
// a patch the musician loses on the next save. That check writes and reads
// the whole state (thousands of parameters) per input, a hundred times what
// a small load costs, so it runs in a target of its own built with
// TIDEWELL_FUZZ_ROUNDTRIP (tidewell_fuzz_roundtrip), as does the check that
// the state's two readers agree; tidewell_fuzz spends its time in the loader.

#include "tests/fuzz/FuzzInput.h"

#include "engine/PatchXml.h"
#include "engine/PluginProcessor.h"
#include "modules/MemoryCore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
struct Session : private juce::AudioProcessorListener
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZorlinProcessor processor;
    int initialProgram = 0;
    bool dirty = false;
    // The parameters moved since the last reset, by index; `moved` says
    // which are listed. Sized once, so noting one allocates nothing.
    std::vector<int> movedList;
    std::vector<char> moved;
    int resets = 0;
    // What a block renders into, made once: an input's allocations are the
    // loader's own.
    juce::AudioBuffer<float> audio { 2, blockSize };
    juce::MidiBuffer midi;

    Session()
    {
        processor.prepareToPlay (48000.0, blockSize);
        initialProgram = processor.getCurrentProgram();
        const auto count = (size_t) processor.getParameters().size();
        movedList.reserve (count);
        moved.assign (count, 0);
        processor.addListener (this);

        // Whatever the loader builds once and keeps (its index of the
        // parameters, its records of child order) is built here, so that an
        // input's allocations are its own and libFuzzer's leak check, which
        // runs whenever an input allocates more than it frees, is not set
        // off by the first loads.
        for (int i = 0; i < 2; ++i)
        {
            auto xml = processor.createPatchXml();
            processor.loadStateFromXml (*xml);
        }
        dirty = true;
    }

    static constexpr int blockSize = 64;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (index >= 0 && (size_t) index < moved.size() && moved[(size_t) index] == 0)
        {
            moved[(size_t) index] = 1;
            movedList.push_back (index);
        }
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Construction costs far more than a load, so one processor serves every
    // input. A load replaces the tree, the cables, the rack and the loops;
    // what it keeps from before is the value of every parameter the file
    // does not name, and the program when the file has none. Putting those
    // back makes each run independent of the inputs before it, at a fraction
    // of the cost of loading the default patch again. Only the parameters
    // that told the processor they moved are looked at; every so often all
    // of them are, and one left away from its default ends the run, since
    // inputs would then depend on the ones before.
    void reset()
    {
        if (! dirty)
            return;
        const auto& params = processor.getParameters();
        while (! movedList.empty())
        {
            const auto index = movedList.back();
            movedList.pop_back();
            // Still marked while it moves back, so it is not listed again.
            auto* p = params[index];
            if (p->getValue() != p->getDefaultValue())
                p->setValueNotifyingHost (p->getDefaultValue());
            moved[(size_t) index] = 0;
        }
        if (++resets % 256 == 0)
        {
            for (auto* p : params)
            {
                if (p->getValue() == p->getDefaultValue())
                    continue;
                // One that cannot stand at its default exactly stays near it.
                const auto before = p->getValue();
                p->setValueNotifyingHost (p->getDefaultValue());
                if (p->getValue() != before)
                    fail ("a parameter moved without telling the processor, so the reset missed it");
            }
            movedList.clear();
            std::fill (moved.begin(), moved.end(), 0);
        }
        processor.currentProgram = initialProgram;
        dirty = false;
    }

    [[noreturn]] static void fail (const char* what)
    {
        std::fprintf (stderr, "tidewell fuzz: %s\n", what);
        std::abort();
    }

    // The loop text reaches the decoder from the state tree, where it is
    // always a valid string; JUCE's UTF-8 decoder may look a few bytes past
    // a truncated character, so it reads from a zero-padded copy here.
    static juce::String textOf (const tidewell_fuzz::Input& input)
    {
        std::vector<char> padded (input.data, input.data + input.size);
        padded.resize (input.size + 4, 0);
        return juce::String::fromUTF8 (padded.data(), (int) input.size);
    }

    // What a loaded patch must stand: a block renders. In the slower target
    // also: saving it as host state and as a file gives data that reads
    // again, the reloaded patch saves the same, and the cabinet edits work
    // on it (each rebuilds the module graph, three times what a load costs,
    // so they are no tax on the loader's target either).
    void exercisePatch()
    {
#if TIDEWELL_FUZZ_ROUNDTRIP
        checkRoundTrip();
#endif
        render();
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (audio.getSample (c, i)))
                    fail ("a loaded patch renders a non-finite sample");

#if TIDEWELL_FUZZ_ROUNDTRIP
        processor.placeModuleAt ("osc5", 1000000);
        processor.removeFromCase ("osc1");
        processor.placeModuleAt ("seq3", -7);
#endif
    }

    void render()
    {
        audio.clear();
        midi.clear();
        processor.processBlock (audio, midi);
    }

    void checkRoundTrip()
    {
        auto first = processor.createPatchXml();
        if (first == nullptr)
            fail ("a loaded patch cannot be saved");
        if (zorlin::patchXml::parse (first->toString()) == nullptr)
            fail ("a saved patch file is refused by the reader");
        juce::MemoryBlock host, written;
        juce::AudioProcessor::copyXmlToBinary (*first, host);
        processor.getStateInformation (written);
        if (written != host)
            fail ("the state writer's bytes differ from JUCE's");
        if (! processor.restoreState (host.getData(), (int) host.getSize()))
            fail ("a saved patch is refused when loaded again");
        auto second = processor.createPatchXml();
        if (second == nullptr || ! first->isEquivalentTo (second.get(), false))
            fail ("saving a reloaded patch changes it");
    }

    void run (const uint8_t* data, size_t size)
    {
        const auto input = tidewell_fuzz::split (data, size);

        // A refused input changes nothing, whatever was loaded before, so the
        // default patch is put back only before an input that gets as far as
        // the loader.
        switch (input.mode)
        {
            case tidewell_fuzz::Mode::binaryState:
            {
#if TIDEWELL_FUZZ_ROUNDTRIP
                // The state read as a tree and as elements: where the element
                // reader takes it, the tree of its elements is the same (or
                // refused alike, for a binary value that does not fit).
                const auto xml = zorlin::patchXml::fromBinary (input.data, (int) input.size);
                const auto tree = zorlin::patchXml::treeFromBinary (input.data, (int) input.size);
                if (xml != nullptr)
                {
                    const auto fromElement = zorlin::xml::treeFromElement (*xml);
                    if (fromElement.isValid() != tree.isValid() || (tree.isValid() && ! tree.isEquivalentTo (fromElement)))
                        fail ("the state's tree and element readers disagree");
                }
                if (! tree.isValid())
                    break;
#endif
                reset();
                if (processor.restoreState (input.data, (int) input.size))
                {
                    dirty = true;
                    exercisePatch();
                }
                break;
            }
            case tidewell_fuzz::Mode::xmlText:
            {
                // The reader a patch file's bytes go through.
                if (auto xml = zorlin::patchXml::parse (input.data, input.size))
                {
                    reset();
                    if (processor.loadStateFromXml (*xml))
                    {
                        dirty = true;
                        exercisePatch();
                    }
                }
                break;
            }
            case tidewell_fuzz::Mode::loopEvents:
            {
                reset();
                dirty = true;
                auto* loop = processor.loopModules[0];
                loop->decode (textOf (input));

#if TIDEWELL_FUZZ_ROUNDTRIP
                // Decoding what encode wrote must give the same text back.
                const auto once = loop->encode();
                loop->decode (once);
                if (loop->encode() != once)
                    fail ("loop events change when saved and loaded again");
#endif

                // The loaded events are played from the audio thread. The
                // recorder stays in the rack from one such input to the next
                // unless a load took it out.
                if (! processor.getPlacedModules().contains ("loopA"))
                    processor.placeModuleAt ("loopA", 0);
                if (auto* play = processor.apvts.getParameter ("loopA.play"))
                    play->setValueNotifyingHost (1.0f);
                render();
                exercisePatch();
                break;
            }
        }
    }
};

Session* session = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Never destroyed: the processor outlives every input and the process
    // ends without tearing JUCE down behind libFuzzer's back.
    session = new Session();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    session->run (data, size);
    return 0;
}
