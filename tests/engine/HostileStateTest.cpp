// Patches from outside the program, written to break the loader: inputs the
// fuzzer found, inputs that target JUCE's XML reader, and huge but valid files.
// Each must load as a clear refusal that changes nothing, or as a sane patch,
// and quickly.

#include "engine/PatchXml.h"
#include "engine/PluginProcessor.h"
#include "modules/MemoryCore.h"

#include <gtest/gtest.h>

namespace
{
// The host's binary state: JUCE's header (magic, text length) and the text.
std::vector<char> hostState (const std::string& text)
{
    std::vector<char> bytes { 'V', 'C', '2', '!' };
    const auto length = (juce::uint32) text.size();
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back ((char) ((length >> shift) & 0xff));
    bytes.insert (bytes.end(), text.begin(), text.end());
    return bytes;
}

std::string repeat (const std::string& s, int times)
{
    std::string out;
    out.reserve (s.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

double millisecondsFor (const std::function<void()>& f)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    f();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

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

TEST_F (HostileState, HugeValidFilesLoadQuickly)
{
    // Every cable the graph accepts, up to a count, in graph order.
    auto validCables = [this] (int count)
    {
        std::string out;
        auto& g = processor.graph;
        for (int s = 0; s < g.getNumModules() && count > 0; ++s)
            for (int d = 0; d < g.getNumModules() && count > 0; ++d)
                for (int sp = 0; sp < (int) g.getModule (s)->outputs.size() && count > 0; ++sp)
                    for (int dp = 0; dp < (int) g.getModule (d)->inputs.size() && count > 0; ++dp)
                        if (g.isValidCable ({ s, sp, d, dp, 0 }))
                        {
                            out += "<CABLE sk=\"" + processor.keyForIndex (s).toStdString() + "\" sp=\"" + std::to_string (sp)
                                 + "\" dk=\"" + processor.keyForIndex (d).toStdString() + "\" dp=\"" + std::to_string (dp) + "\"/>";
                            --count;
                        }
        return out;
    };

    struct Case
    {
        const char* what;
        std::string children;
        std::function<void()> check;
    };
    const Case cases[] {
        { "a cabinet list of 200,000 entries",
          "<CABINET size=\"2147483647\" modules=\"" + repeat ("seq@99999,osc1,kbd@5,", 66667) + "\"/>",
          [this] { EXPECT_FALSE (processor.getPlacements().empty()); } },
        { "100,000 distinct valid cables and 10,000 duplicates",
          "<CABLES>" + validCables (100000) + repeat ("<CABLE sk=\"osc1\" sp=\"0\" dk=\"out\" dp=\"0\"/>", 10000) + "</CABLES>",
          [this]
          {
              EXPECT_EQ (processor.getCables().size(), 100000u);
              // Checked on its own: a duplicate search over the whole list
              // per cable costs seconds here, lost among parsing in a load.
              EXPECT_LT (millisecondsFor ([this] { processor.rebuildCablesFromState(); }), 1000.0);
          } },
        { "100,000 children the loader does not know",
          repeat ("<JUNK id=\"nothing\" note=\"kept as it is\"/>", 100000),
          [this] { EXPECT_GT (processor.apvts.state.getNumChildren(), 100000); } },
        { "100,000 PARAMs for the same knob",
          repeat ("<PARAM id=\"osc1.timbre\" value=\"7.5\"/>", 100000),
          [this] { EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("osc1.timbre")->load(), 7.5f); } },
        { "a loop of a million events",
          "<LOOPS><LOOP key=\"loopA\" ev=\"" + repeat ("0:0.1000:1,22050:0.1000:0,", 500000) + "\"/></LOOPS>",
          [this] { EXPECT_EQ (processor.loopModules[0]->publishedCount.load(), zorlin::MemoryCore::maxEvents / 2); } },
        { "100,000 loops naming the same recorder",
          "<LOOPS>" + repeat ("<LOOP key=\"loopB\" ev=\"5:1:1,\"/>", 100000) + "</LOOPS>",
          [this] { EXPECT_EQ (processor.loopModules[1]->publishedCount.load(), 1); } },
    };

    for (const auto& c : cases)
    {
        const auto text = "<PARAMS>" + c.children + "</PARAMS>";
        bool loaded = false;
        const auto loadMs = millisecondsFor ([&] { loaded = loadText (text); });
        ASSERT_TRUE (loaded) << c.what;
        c.check();

        juce::MemoryBlock saved;
        const auto saveMs = millisecondsFor ([&] { processor.getStateInformation (saved); });
        std::cout << c.what << ": load " << loadMs << " ms, save " << saveMs << " ms\n";
        EXPECT_LT (loadMs, 3000.0) << c.what;
        EXPECT_LT (saveMs, 3000.0) << c.what;
    }
}


TEST_F (HostileState, FloodsAndHugeCountsAreRefusedQuicklyAndChangeNothing)
{
    // Nine levels of ten references each: a billion "lol"s if expanded.
    std::string laughs = "<!DOCTYPE PARAMS [<!ENTITY lol0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY lol" + std::to_string (i) + " \"" + repeat ("&lol" + std::to_string (i - 1) + ";", 10) + "\">";
    laughs += "]><PARAMS a=\"&lol9;\">&lol9;</PARAMS>";

    auto distinctTags = [] (int count)
    {
        std::string out = "<PARAMS>";
        for (int i = 0; i < count; ++i)
            out += "<t" + std::to_string (i) + "/>";
        return out + "</PARAMS>";
    };
    auto attributesOnOneElement = [] (int count)
    {
        std::string out = "<PARAMS";
        for (int i = 0; i < count; ++i)
            out += " a" + std::to_string (i) + "=\"1\"";
        return out + "/>";
    };

    struct Case { std::string text; const char* why; };
    const Case cases[] {
        { laughs, "a billion laughs" },
        { "<!DOCTYPE PARAMS [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><PARAMS n=\"1\">&x;</PARAMS>", "an external entity" },
        { "<!DOCTYPE PARAMS SYSTEM \"http://127.0.0.1:9/patch.dtd\"><PARAMS/>", "an external DTD" },
        { "<!DOCTYPE PARAMS [<!ENTITY % p \"<!ENTITY q 'x'>\"> %p;]><PARAMS>&q;</PARAMS>", "a parameter entity" },
        { "<PARAMS>" + repeat ("<PARAM id=\"osc1.timbre\" value=\"1\"/>", 200000) + "</PARAMS>", "200,000 elements" },
        { "<PARAMS patchName=\"" + std::string (64u << 20, 'a') + "\"/>", "a 64 MB attribute" },
        // A reader that compares each new name or attribute with all before
        // it takes minutes over these.
        { distinctTags (1000000), "1,000,000 distinct tag names" },
        { attributesOnOneElement (300000), "300,000 attributes on one element" },
        // JUCE's base64 decoder allocates whatever the size before the '.'
        // claims.
        { "<PARAMS base64:blob=\"-1.AAAA\"/>", "a binary size of -1" },
        { "<PARAMS base64:blob=\"4294967295.AAAA\"/>", "a binary size of 4 GB" },
        { "<PARAMS base64:blob=\"2000000000.AAAA\"/>", "a binary size far beyond its data" },
    };

    processor.apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.4f);
    const auto before = state();

    for (const auto& c : cases)
    {
        const auto bytes = hostState (c.text);
        bool loaded = true;
        EXPECT_LT (millisecondsFor ([&] { loaded = restore (bytes); }), 1000.0) << "host state: " << c.why;
        EXPECT_FALSE (loaded) << "host state: " << c.why;
        EXPECT_LT (millisecondsFor ([&] { loaded = loadText (c.text); }), 1000.0) << "patch text: " << c.why;
        EXPECT_FALSE (loaded) << "patch text: " << c.why;
        EXPECT_EQ (state(), before) << c.why;
    }
}
