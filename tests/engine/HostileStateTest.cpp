// Patches from outside the program, written to break the loader: inputs the
// fuzzer found, inputs that target JUCE's XML reader, and huge but valid files.
// Each must load as a clear refusal that changes nothing, or as a sane patch.
// How long each takes is measured in bench/HostileInputBench.cpp.

#include "engine/PatchXml.h"
#include "engine/PluginProcessor.h"
#include "modules/MemoryCore.h"
#include "tests/support/HostileInputs.h"

#include <gtest/gtest.h>

namespace
{
using hostile_inputs::hostState;
using hostile_inputs::repeat;

struct HostileState : ::testing::Test
{
    ZorlinProcessor processor;

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Read from a buffer of exactly the input's size, as a host hands it over.
    bool restore (const std::vector<char>& bytes)
    {
        std::unique_ptr<char[]> exact (new char[bytes.size()]);
        std::copy (bytes.begin(), bytes.end(), exact.get());
        return processor.restoreState (exact.get(), (int) bytes.size());
    }

    bool loadText (const std::string& text)
    {
        auto xml = zorlin::patchXml::parse (text.data(), text.size());
        return xml != nullptr && processor.loadStateFromXml (*xml);
    }
};
} // namespace

TEST_F (HostileState, InputsThatBreakTheXmlReaderAreRefusedAndChangeNothing)
{
    struct Case { std::string text; const char* why; };
    const Case cases[] {
        // Found by the fuzzer: a truncated UTF-8 character at the end of the
        // text makes JUCE's reader step over the string's terminator.
        { "<PARAMS a=\"\xff", "a truncated character inside a quoted value" },
        { "<PARAMS>\xff", "a truncated character in element text" },
        { "<PARAMS>&#x", "an unterminated character reference at the very end" },
        { "<PARAMS a=\"\xed\xa0\x80\"/>", "an encoded surrogate" },
        { "<PARAMS a=\"\xc0\xaf\"/>", "an overlong encoding" },
        // Found by the fuzzer: JUCE's reader skips the instruction, meets
        // text, steps back to before the instruction and starts again.
        { "<PARAMS><CABLES><?x?>a</CABLES></PARAMS>", "a processing instruction before text in an element" },
        // A DTD makes JUCE expand entities, whose text it parses as elements.
        { "<!DOCTYPE PARAMS [<!ENTITY a \"&a;&a;\">]><PARAMS>&a;</PARAMS>", "a self-referencing entity" },
        { "<PARAMS>&<PARAMS>&<PARAMS>;</PARAMS>", "an unknown entity holding elements" },
        { "<PARAMS a=\"&#0;\"/>", "a NUL character reference" },
        { "<PARAMS a=\"&#xD800;\"/>", "a reference to a surrogate, which is no character" },
        // JUCE's reader recurses once per level: this overflows the stack.
        { "<PARAMS>" + repeat ("<a>", 100000) + repeat ("</a>", 100000) + "</PARAMS>", "100,000 nested elements" },
        { "<PARAMS>" + repeat ("<a>", 100000), "100,000 unclosed elements" },
        { "<PARAMS>" + repeat ("<a>", 64) + repeat ("</a>", 64) + "</PARAMS>", "one level deeper than a patch may be" },
        { "<PARAMS></CABLES>", "a close tag that does not match" },
        { "<PARAMS/><PARAMS/>", "a second root" },
    };

    processor.apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.4f);
    const auto before = state();

    for (const auto& c : cases)
    {
        EXPECT_FALSE (restore (hostState (c.text))) << "host state: " << c.why;
        EXPECT_FALSE (loadText (c.text)) << "patch text: " << c.why;
        EXPECT_EQ (state(), before) << c.why;
    }
}

TEST_F (HostileState, WhatTheProgramWritesStillReads)
{
    // Every kind of character a name can hold, and the XML forms JUCE writes
    // or a hand-edited file may add, pass the checks unchanged.
    processor.apvts.state.setProperty ("patchName", juce::String (juce::CharPointer_UTF8 ("a<b>&\"'\t\n\x01 \xc3\xa9 \xf0\x9d\x84\x9e end")), nullptr);
    auto xml = processor.createPatchXml();
    const auto text = xml->toString();
    auto back = zorlin::patchXml::parse (text);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (xml.get(), false));

    const std::string handEdited = "<?xml version=\"1.0\"?>\n<!-- saved by hand -->\n<?editor cursor?>"
                                   "<PARAMS name=\"&amp;&LT;&#233;&#x1D11E;\"><PARAM id='osc1.timbre' value='7.5'/>"
                                   "<CABLES>  <!-- none --> </CABLES>"
                                   "<NOTE><![CDATA[ <not> &an; element ]]></NOTE>"
                                   "<DEEP>" + repeat ("<a>", 61) + repeat ("</a >", 61) + "</DEEP>"
                                   "</PARAMS >\n<!-- end -->\n";
    EXPECT_TRUE (loadText (handEdited));
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("osc1.timbre")->load(), 7.5f);
    EXPECT_TRUE (processor.getCables().empty()) << "an empty CABLES holds no cables";
    EXPECT_EQ (processor.apvts.state["name"].toString(), juce::String (juce::CharPointer_UTF8 ("&<\xc3\xa9\xf0\x9d\x84\x9e")));
}

TEST_F (HostileState, DeepTreesHandedOverInMemoryAreRefused)
{
    // Built in code, as the library or the assistant hand over patches: the
    // loader checks depth itself rather than trusting the caller's parser.
    for (const auto& [depth, loads] : { std::pair<int, bool> { zorlin::patchXml::maxDepth, true },
                                        std::pair<int, bool> { zorlin::patchXml::maxDepth + 1, false },
                                        std::pair<int, bool> { 5000, false } })
    {
        auto xml = processor.createPatchXml();
        auto* leaf = xml.get();
        for (int level = 1; level < depth; ++level)
            leaf = leaf->createNewChildElement ("NEST");
        EXPECT_EQ (zorlin::patchXml::depthOf (*xml), depth);
        EXPECT_EQ (processor.loadStateFromXml (*xml), loads) << depth << " levels";
    }
}

TEST_F (HostileState, HugeValidFilesLoadAsSanePatches)
{
    namespace hi = hostile_inputs;
    struct Case
    {
        const char* what;
        std::string children;
        std::function<void()> check;
    };
    const Case cases[] {
        { "a cabinet list of 200,000 entries", hi::hugeCabinet(),
          [this] { EXPECT_FALSE (processor.getPlacements().empty()); } },
        { "100,000 distinct valid cables and 10,000 duplicates", hi::cablesWithDuplicates (processor),
          [this]
          {
              EXPECT_EQ (processor.getCables().size(), 100000u);
              processor.rebuildCablesFromState();
              EXPECT_EQ (processor.getCables().size(), 100000u) << "rebuilt from the state alone";
          } },
        { "100,000 children the loader does not know", hi::unknownChildren(),
          [this] { EXPECT_GT (processor.apvts.state.getNumChildren(), 100000); } },
        { "100,000 PARAMs for the same knob", hi::sameKnobOverAndOver(),
          [this] { EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("osc1.timbre")->load(), 7.5f); } },
        { "a loop of a million events", hi::millionEventLoop(),
          [this] { EXPECT_EQ (processor.loopModules[0]->publishedCount.load(), zorlin::MemoryCore::maxEvents / 2); } },
        { "100,000 loops naming the same recorder", hi::loopsNamingOneRecorder(),
          [this] { EXPECT_EQ (processor.loopModules[1]->publishedCount.load(), 1); } },
    };

    for (const auto& c : cases)
    {
        const auto text = "<PARAMS>" + c.children + "</PARAMS>";
        ASSERT_TRUE (loadText (text)) << c.what;
        c.check();
    }
}


TEST_F (HostileState, FloodsAndHugeCountsAreRefusedAndChangeNothing)
{
    const auto cases = hostile_inputs::refusedFloods();

    processor.apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.4f);
    const auto before = state();

    for (const auto& c : cases)
    {
        EXPECT_FALSE (restore (hostState (c.text))) << "host state: " << c.why;
        EXPECT_FALSE (loadText (c.text)) << "patch text: " << c.why;
        EXPECT_EQ (state(), before) << c.why;
    }
}
