// The state's own writer and the expat reader stand in for JUCE's XML round
// trip on every save, load and undo step. They must give exactly what JUCE
// gives: the same bytes out, the same tree in, or a refusal where the text is
// not XML.

#include "engine/PatchXml.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
juce::MemoryBlock juceBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

juce::MemoryBlock hostState (const std::string& text)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("X"), block); // header only
    block.setSize (8);
    block.append (text.data(), text.size());
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
    block.copyFrom (&length, 4, 4);
    return block;
}

// What JUCE's own reader makes of the same bytes (only ever handed plain,
// harmless input here: it trusts what it reads).
juce::ValueTree juceTree (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// Same types, names, property names, order, value kinds and texts.
::testing::AssertionResult sameTree (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties() || a.getNumChildren() != b.getNumChildren())
        return ::testing::AssertionFailure() << a.getType().toString() << " differs in shape from " << b.getType().toString();

    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        if (name != b.getPropertyName (i) || a[name].isString() != b[name].isString() || a[name].toString() != b[name].toString())
            return ::testing::AssertionFailure() << "property " << name.toString() << ": \"" << a[name].toString()
                                                 << "\" vs \"" << b[name].toString() << "\"";
    }
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (auto r = sameTree (a.getChild (i), b.getChild (i)); ! r)
            return r;
    return ::testing::AssertionSuccess();
}

juce::MemoryBlock stateOf (ZorlinProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

TEST (StateWriter, WritesTheBytesJuceWrites)
{
    ZorlinProcessor processor;
    processor.apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.37f);
    processor.apvts.getParameter ("revA.size")->setValueNotifyingHost (0.91f);
    processor.setCaseSize (17);

    auto tree = processor.apvts.copyState();
    // Every kind of value and character a subsystem may put in the tree.
    tree.setProperty ("patchName", juce::String (juce::CharPointer_UTF8 ("a<b>&\"'\t\r\n\x01 `^ \xc3\xa9 \xf0\x9d\x84\x9e end")), nullptr);
    tree.setProperty ("count", 42, nullptr);
    tree.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("on", true, nullptr);
    tree.setProperty ("off", false, nullptr);
    tree.setProperty ("nothing", juce::var(), nullptr);
    tree.setProperty ("empty", juce::String(), nullptr);
    const double numbers[] { 0.0, -0.0, 1.0, -3.0, 0.1, 1.0 / 3.0, 2.5e-7, 1.0e-5, 123456.789, 1.0e6, 9.87654321e12,
                             -4.2e-300, 1.0e300, (double) 0.28f, std::numeric_limits<double>::infinity() };
    juce::ValueTree list ("NUMBERS");
    for (auto n : numbers)
    {
        juce::ValueTree item ("N");
        item.setProperty ("v", n, nullptr);
        list.appendChild (item, nullptr);
    }
    list.appendChild (juce::ValueTree ("EMPTY"), nullptr);
    tree.appendChild (list, nullptr);

    zorlin::patchXml::Writer writer;
    for (int round = 0; round < 2; ++round) // the second from the remembered number texts
    {
        juce::MemoryBlock ours;
        ASSERT_TRUE (writer.write (tree, ours));
        EXPECT_EQ (ours, juceBytes (tree)) << "round " << round;
    }

    // Binary data needs JUCE's base64 form: the writer declines, and the
    // processor's state still comes out as JUCE would write it.
    processor.apvts.state.setProperty ("blob", juce::MemoryBlock ("\x01\x02", 2), nullptr);
    juce::MemoryBlock declined;
    EXPECT_FALSE (writer.write (processor.apvts.state, declined));
    EXPECT_EQ (declined.getSize(), 0u);
    auto xml = processor.createPatchXml();
    juce::MemoryBlock expected;
    juce::AudioProcessor::copyXmlToBinary (*xml, expected);
    EXPECT_EQ (stateOf (processor), expected);
}

TEST (StateReader, ReadsXmlAsJuceDoesAndRefusesWhatIsNotXml)
{
    struct Case { std::string text; bool reads; const char* what; };
    const Case cases[] {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS a=\"1\"><PARAM id=\"x\" value=\"0.5\"/><CABLES/></PARAMS>", true, "what JUCE writes" },
        { "\n <PARAMS  a = 'q\"uote' b=\"&amp;&lt;&gt;&quot;&apos;&#233;&#x1D11E;&#10;\" >\r\n\t<C>\n</C ></PARAMS>\n", true, "spaces, single quotes, escapes" },
        { "<PARAMS n=\"\xc3\xa9t\xc3\xa9 >raw' \"/>", true, "UTF-8 and raw characters in a value" },
        { "<PARAMS><A><B><C/></B></A><A/></PARAMS>", true, "nesting" },
        { "<PARAMS><!-- c --></PARAMS>", true, "a comment" },
        { "<PARAMS>text</PARAMS>", true, "element text" },
        { "<PARAMS><![CDATA[x]]></PARAMS>", true, "CDATA" },
        { "<PARAMS a=\"&AMP;\" b=\"&Lt;&gT;&QUOT;&aPoS;\">&LT;</PARAMS>", true, "escapes in other letter cases" },
        { "<PARAMS a=\"&#1;&#31;&#65534;&#65535;\" b=\"&#X41;&#X1d11e;\"/>", true, "references JUCE writes or reads that XML lacks" },
        { "<PARAMS a=\"\xef\xb7\x90&#64976;&#xfdd0;&#1;\xef\xb7\x90\"/>", true, "U+FDD0 beside those references" },
        { "<PARAMS base64:a=\"AQI=\"/>", true, "a base64 name without a size" },
        { "<PARAMS base64:a=\"2.AQI=\"/>", true, "binary data" },
        { "<PARAMS/><!-- after -->", true, "a comment after the root" },
        { "<PARAMS n=\"a<b\"/>", false, "a raw '<' in a value" },
        { "<PARAMS a=\"&#0;\"/>", false, "a NUL reference" },
        { "<PARAMS a=\"&#xD800;\"/>", false, "a surrogate reference" },
        { "<PARAMS a=\"&nbsp;\"/>", false, "an entity nobody declared" },
        { "<PARAMS a=\"1\" a=\"2\"/>", false, "a repeated attribute" },
        { "<PARAMS/><PARAMS/>", false, "a second root" },
        { "<PARAMS></CABLES>", false, "a mismatched close tag" },
        { "<PARAMS><a>", false, "unclosed elements" },
        { "<PARAMS a=\"\xff\"/>", false, "bytes that are not UTF-8" },
        { "<PARAMS\v/>", false, "a vertical tab where a space would be" },
    };

    for (const auto& c : cases)
    {
        const auto block = hostState (c.text);
        const auto tree = zorlin::patchXml::treeFromBinary (block.getData(), (int) block.getSize());
        EXPECT_EQ (tree.isValid(), c.reads) << c.what;
        if (tree.isValid())
            EXPECT_TRUE (sameTree (tree, juceTree (block))) << c.what;
    }

    // The depth limit holds on this way in too.
    std::string deep = "<PARAMS>";
    for (int i = 0; i < zorlin::patchXml::maxDepth; ++i)
        deep += "<a>";
    const auto tooDeep = hostState (deep);
    EXPECT_FALSE (zorlin::patchXml::treeFromBinary (tooDeep.getData(), (int) tooDeep.getSize()).isValid());
}

TEST (StateReader, NumbersComeBackOnlyWhereTheyWereWrittenAndExactly)
{
    ZorlinProcessor processor;
    processor.apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.37f);
    processor.apvts.state.setProperty ("value", 0.5, nullptr);
    juce::ValueTree foreign ("PARAM");
    foreign.setProperty ("value", 0.5, nullptr);
    juce::ValueTree holder ("HOLDER");
    holder.appendChild (foreign, nullptr);
    processor.apvts.state.appendChild (holder, nullptr);

    zorlin::patchXml::Writer writer;
    juce::MemoryBlock block;
    ASSERT_TRUE (writer.write (processor.apvts.copyState(), block));

    const auto tree = zorlin::patchXml::treeFromBinary (block.getData(), (int) block.getSize(), &writer.numbers());
    ASSERT_TRUE (tree.isValid());
    const auto timbre = tree.getChildWithProperty ("id", "osc1.timbre");
    ASSERT_TRUE (timbre.isValid());
    EXPECT_TRUE (timbre["value"].isDouble()) << "a parameter value this writer wrote";
    EXPECT_EQ ((float) timbre["value"], processor.apvts.getRawParameterValue ("osc1.timbre")->load());
    EXPECT_TRUE (tree["value"].isString()) << "a root property stays text";
    EXPECT_TRUE (tree.getChildWithName ("HOLDER").getChild (0)["value"].isString()) << "a PARAM deeper down stays text";

    // Text the writer never produced for the number stays text, so it is
    // written back as it was read.
    const auto other = hostState ("<PARAMS><PARAM id=\"osc1.timbre\" value=\"0.50\"/><PARAM id=\"x\" value=\"0.5\"/></PARAMS>");
    const auto read = zorlin::patchXml::treeFromBinary (other.getData(), (int) other.getSize(), &writer.numbers());
    ASSERT_TRUE (read.isValid());
    EXPECT_TRUE (read.getChild (0)["value"].isString());
    EXPECT_TRUE (read.getChild (1)["value"].isDouble());

    // Either way the whole round trip is exact: loading what was saved and
    // saving again gives the same bytes.
    ASSERT_TRUE (processor.restoreState (block.getData(), (int) block.getSize()));
    EXPECT_EQ (stateOf (processor), stateOf (processor));
    const auto saved = stateOf (processor);
    ASSERT_TRUE (processor.restoreState (saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (stateOf (processor), saved);
}

TEST (StateReader, AFastLoadEqualsTheCheckedLoad)
{
    // One state, loaded as host state into one processor (its numbers read
    // as numbers) and as elements into another, leaves both with the same
    // patch.
    ZorlinProcessor source;
    int k = 0;
    for (auto* param : source.getParameters())
        param->setValueNotifyingHost ((float) ((k++ * 53) % 100) / 100.0f);
    source.setCaseSize (11);
    const auto block = stateOf (source);

    ZorlinProcessor fast, checked;
    ASSERT_TRUE (fast.restoreState (block.getData(), (int) block.getSize()));
    auto xml = zorlin::patchXml::fromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (checked.loadStateFromXml (*xml));

    EXPECT_EQ (stateOf (fast), stateOf (checked));
    for (int i = 0; i < fast.getParameters().size(); ++i)
        ASSERT_EQ (fast.getParameters()[i]->getValue(), checked.getParameters()[i]->getValue()) << i;
}

TEST (StateReader, ALoadInPlaceEndsAsAReplacementDoes)
{
    // A state of the same shape is written into the present tree; a state of
    // another shape replaces it. Both must end with the same tree, values and
    // working parameter links.
    ZorlinProcessor source;
    int k = 0;
    for (auto* param : source.getParameters())
        param->setValueNotifyingHost ((float) ((k++ * 31) % 100) / 100.0f);
    source.setCaseSize (9);
    source.apvts.state.setProperty ("patchName", "in place", nullptr);
    const auto block = stateOf (source);

    ZorlinProcessor inPlace, replaced;
    replaced.apvts.state.appendChild (juce::ValueTree ("EXTRA"), nullptr); // another shape
    inPlace.apvts.state.setProperty ("patchName", "before", nullptr);
    inPlace.apvts.state.setProperty ("stale", 1, nullptr);                 // gone after the load

    for (auto* p : { &inPlace, &replaced })
        ASSERT_TRUE (p->restoreState (block.getData(), (int) block.getSize()));

    EXPECT_TRUE (sameTree (inPlace.apvts.state, replaced.apvts.state));
    EXPECT_FALSE (inPlace.apvts.state.hasProperty ("stale"));
    EXPECT_FALSE (replaced.apvts.state.getChildWithName ("EXTRA").isValid());
    EXPECT_EQ (inPlace.getCaseSize(), 9);
    for (int i = 0; i < inPlace.getParameters().size(); ++i)
        ASSERT_EQ (inPlace.getParameters()[i]->getValue(), replaced.getParameters()[i]->getValue()) << i;
    EXPECT_EQ (stateOf (inPlace), stateOf (replaced));

    // The parameter tree still follows its knobs after the load.
    for (auto* p : { &inPlace, &replaced })
        p->apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.123f);
    EXPECT_EQ (stateOf (inPlace), stateOf (replaced));
    EXPECT_NE (stateOf (inPlace), block);
}

TEST (StateReader, ALoadOfAnotherShapeKeepsThePresentTreeAndEndsAsAReplacementDoes)
{
    // A file that names only some knobs, in any order, is written into the
    // present tree where its shape allows, the children moved, added and
    // removed into the new order. Each case ends as a replacement of the whole tree does: the
    // same tree, values, saved bytes and parameter links. The reference
    // processor is made to replace by a parameter id standing on two of its
    // children, which no update in place can link as a replacement would.
    ZorlinProcessor source;
    int k = 0;
    for (auto* param : source.getParameters())
        param->setValueNotifyingHost ((float) ((k++ * 37) % 100) / 100.0f);
    source.setCaseSize (13);
    const auto full = source.createPatchXml()->toString();
    const auto revSizeAtQuarter = dynamic_cast<juce::RangedAudioParameter*> (source.apvts.getParameter ("revA.size"))->convertFrom0to1 (0.25f);

    const juce::String compactA = "<PARAMS patchName=\"a\"><CABINET size=\"9\"/>"
                                  "<PARAM id=\"osc1.timbre\" value=\"0.3\"/><PARAM id=\"revA.mix\" value=\"0.7\"/>"
                                  "<PARAM id=\"osc3.modwave\" value=\"2.4\"/></PARAMS>";
    // Another order, an id no knob has, a child without an id, a value
    // before its id, a knob named with no value, other children.
    const juce::String compactB = "<PARAMS other=\"1\"><PARAM id=\"revA.size\" value=\"0.1\"/><LOOPS/>"
                                  "<PARAM id=\"nobody.knows\" value=\"5\"/><PARAM value=\"3\"/>"
                                  "<PARAM value=\"0.9\" id=\"osc2.timbre\"/><PARAM id=\"osc1.timbre\"/>"
                                  "<PARAM id=\"osc1.coarse\" value=\"220\"/><CABINET size=\"7\"/></PARAMS>";
    // Thousands of knobs in the reverse of their usual order: more moves
    // than the update in place takes on.
    juce::String reversed = "<PARAMS>";
    {
        const auto& params = source.getParameters();
        for (int i = params.size(); --i >= params.size() - 2000;)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]))
                reversed << "<PARAM id=\"" << ranged->getParameterID() << "\" value=\"" << ranged->convertFrom0to1 (0.5f) << "\"/>";
    }
    reversed << "</PARAMS>";
    // A knob's id on a child that is no PARAM.
    const juce::String knobOnOtherChild = "<PARAMS><KNOB id=\"osc1.timbre\" value=\"0.2\"/></PARAMS>";

    struct Case
    {
        const char* what;
        juce::String first, second;
        bool keepsTree;   // whether the present children serve again
    };
    const Case cases[] {
        { "a compact file after another", compactA, compactB, true },
        // A saved patch lists its knobs by id, a filled-in one in layout
        // order: nearly every child would move, so these replace.
        { "a compact file after a saved patch", full, compactB, false },
        { "a saved patch after a compact file", compactA, full, false },
        { "a saved patch after another", full, full, true },
        { "the same compact file twice", compactB, compactB, true },
        { "many knobs out of order", compactA, reversed, false },
        { "a knob's id on another kind of child", compactA, knobOnOtherChild, false },
    };

    for (const auto& c : cases)
    {
        ZorlinProcessor inPlace, replaced;
        for (auto* p : { &inPlace, &replaced })
        {
            auto xml = juce::parseXML (c.first);
            ASSERT_TRUE (p->loadStateFromXml (*xml)) << c.what;
            // Knobs moved since the load: what the next file lacks keeps them.
            p->apvts.getParameter ("osc1.modfreq")->setValueNotifyingHost (0.42f);
            p->apvts.getParameter ("revA.size")->setValueNotifyingHost (0.66f);
        }
        {
            auto twice = replaced.apvts.state.getChildWithProperty ("id", "revA.mix").createCopy();
            ASSERT_TRUE (twice.isValid()) << c.what;
            replaced.apvts.state.appendChild (twice, nullptr);
        }
        const auto childBefore = inPlace.apvts.state.getChildWithProperty ("id", "osc1.fine");

        for (auto* p : { &inPlace, &replaced })
        {
            auto xml = juce::parseXML (c.second);
            ASSERT_TRUE (p->loadStateFromXml (*xml)) << c.what;
        }

        EXPECT_EQ (inPlace.apvts.state.indexOf (childBefore) >= 0, c.keepsTree) << c.what;
        EXPECT_TRUE (sameTree (inPlace.apvts.state, replaced.apvts.state)) << c.what;
        for (int i = 0; i < inPlace.getParameters().size(); ++i)
            ASSERT_EQ (inPlace.getParameters()[i]->getValue(), replaced.getParameters()[i]->getValue()) << c.what << ", parameter " << i;
        EXPECT_EQ (stateOf (inPlace), stateOf (replaced)) << c.what;
        EXPECT_EQ (inPlace.getCaseSize(), replaced.getCaseSize()) << c.what;

        // The parameter tree follows its knobs, and its knobs their
        // children, after either load.
        for (auto* p : { &inPlace, &replaced })
        {
            p->apvts.getParameter ("osc2.timbre")->setValueNotifyingHost (0.123f);
            p->apvts.state.getChildWithProperty ("id", "revA.size").setProperty ("value", revSizeAtQuarter, nullptr);
        }
        EXPECT_EQ (stateOf (inPlace), stateOf (replaced)) << c.what;
        EXPECT_EQ (inPlace.apvts.getParameter ("revA.size")->getValue(), replaced.apvts.getParameter ("revA.size")->getValue()) << c.what;
        EXPECT_EQ (inPlace.apvts.getRawParameterValue ("revA.size")->load(), revSizeAtQuarter) << c.what;
    }
}

TEST (StateReader, LoadsOneAfterAnotherWithEditsBetweenEndAsReplacementsDo)
{
    // One processor loads a run of files with edits between them; the
    // reference replaces its whole tree at every load (a parameter id put on
    // a second child first, which no load in place can link as a
    // replacement would). After every step both hold the same tree, knobs
    // and saved bytes. Where a load follows a load of the same kind of file
    // with nothing reshaped between, the first processor keeps its tree.
    ZorlinProcessor quick, reference;
    const juce::String fileA = "<PARAMS patchName=\"a\"><CABINET size=\"9\"/>"
                               "<PARAM id=\"osc1.timbre\" value=\"0.3\"/><PARAM id=\"revA.mix\" value=\"0.7\"/>"
                               "<PARAM id=\"osc3.modwave\" value=\"2.4\"/></PARAMS>";
    const juce::String fileB = "<PARAMS other=\"1\"><PARAM id=\"revA.size\" value=\"0.1\"/><LOOPS/>"
                               "<PARAM id=\"nobody.knows\" value=\"5\"/><PARAM value=\"3\"/>"
                               "<PARAM value=\"0.9\" id=\"osc2.timbre\"/><PARAM id=\"osc1.timbre\"/>"
                               "<PARAM id=\"osc1.coarse\" value=\"220\"/><CABINET size=\"7\"/></PARAMS>";
    // Knobs older patches lack, a knob's child of another shape, no cabinet
    // (the load appends one).
    const juce::String fileC = "<PARAMS><PARAM id=\"seqA.gate\" value=\"0.5\"/><PARAM id=\"rotA.play3\" value=\"0\"/>"
                               "<PARAM id=\"osc1.timbre\" value=\"0.4\" note=\"x\"/><PARAM id=\"revA.mix\" value=\"1e-2\"/></PARAMS>";
    const juce::String fileEmpty = "<PARAMS/>";
    const auto full = [&]
    {
        ZorlinProcessor source;
        int k = 0;
        for (auto* param : source.getParameters())
            param->setValueNotifyingHost ((float) ((k++ * 41) % 100) / 100.0f);
        return source.createPatchXml()->toString();
    }();

    auto knob = [] (const char* id, float position) { return [=] (ZorlinProcessor& p) { p.apvts.getParameter (id)->setValueNotifyingHost (position); }; };
    auto childOf = [] (ZorlinProcessor& p, const char* id) { return p.apvts.state.getChildWithProperty ("id", id); };

    struct Step
    {
        const char* what;
        juce::String file;                            // loaded when not empty
        std::function<void (ZorlinProcessor&)> edit;  // else this is done
        int keepsTree = -1;                           // for a load: whether the child of a knob no file names stays (-1: either)
    };
    const Step steps[] {
        { "a compact file after the default patch", fileA, {}, -1 },
        { "another compact file", fileB, {}, 1 },
        { "knobs moved, named and not", {}, [&] (ZorlinProcessor& p) { knob ("osc2.timbre", 0.11f) (p); knob ("osc1.timbre", 0.77f) (p); knob ("osc4.fine", 0.6f) (p); } },
        { "the first file again", fileA, {}, 1 },
        { "children given values directly", {}, [&] (ZorlinProcessor& p) {
              childOf (p, "revA.size").setProperty ("value", 0.9, nullptr);
              childOf (p, "osc1.fine").setProperty ("value", "0.25", nullptr); } },
        { "older knobs and a reshaped child", fileC, {}, 1 },
        { "an empty file", fileEmpty, {}, 1 },
        { "the same empty file", fileEmpty, {}, 1 },
        { "a child appended without an id", {}, [] (ZorlinProcessor& p) { p.apvts.state.appendChild (juce::ValueTree ("EXTRA"), nullptr); } },
        { "the first file after it", fileA, {}, 1 },
        { "a knob's child reshaped", {}, [&] (ZorlinProcessor& p) { childOf (p, "osc2.fine").setProperty ("note", "x", nullptr); knob ("osc2.fine", 0.3f) (p); } },
        { "a file after the reshaped child", fileB, {}, 1 },
        { "a child moved", {}, [] (ZorlinProcessor& p) { p.apvts.state.moveChild (p.apvts.state.getNumChildren() - 1, 0, nullptr); } },
        { "a file after the move", fileC, {}, 1 },
        { "the cabinet edited", {}, [] (ZorlinProcessor& p) { p.setCaseSize (12); p.placeModuleAt ("osc2", 3); } },
        { "a file after the cabinet edit", fileA, {}, 1 },
        { "a knob's id changed", {}, [&] (ZorlinProcessor& p) { childOf (p, "osc3.fine").setProperty ("id", "osc3.finer", nullptr); } },
        { "a file after the id change", fileB, {}, 1 },
        { "a saved patch", full, {}, 0 },
        { "a compact file after it", fileC, {}, 0 },
        { "the empty file after that", fileEmpty, {}, 1 },
    };

    for (const auto& step : steps)
    {
        const auto untouched = childOf (quick, "osc5.fine");
        if (step.file.isEmpty())
        {
            for (auto* p : { &quick, &reference })
                step.edit (*p);
        }
        else
        {
            auto twice = reference.apvts.state.getChildWithProperty ("id", "revA.mix").createCopy();
            ASSERT_TRUE (twice.isValid()) << step.what;
            reference.apvts.state.appendChild (twice, nullptr);
            for (auto* p : { &quick, &reference })
            {
                auto xml = juce::parseXML (step.file);
                ASSERT_TRUE (p->loadStateFromXml (*xml)) << step.what;
            }
            if (step.keepsTree >= 0)
                EXPECT_EQ (quick.apvts.state.indexOf (untouched) >= 0, step.keepsTree == 1) << step.what;
        }

        EXPECT_TRUE (sameTree (quick.apvts.state, reference.apvts.state)) << step.what;
        for (int i = 0; i < quick.getParameters().size(); ++i)
            ASSERT_EQ (quick.getParameters()[i]->getValue(), reference.getParameters()[i]->getValue()) << step.what << ", parameter " << i;
        EXPECT_EQ (stateOf (quick), stateOf (reference)) << step.what;
    }

    // The tree still follows its knobs, and its knobs their children.
    for (auto* p : { &quick, &reference })
    {
        knob ("osc5.fine", 0.2f) (*p);
        childOf (*p, "revA.size").setProperty ("value", 0.4, nullptr);
    }
    EXPECT_EQ (stateOf (quick), stateOf (reference));
    EXPECT_EQ (quick.apvts.getParameter ("revA.size")->getValue(), reference.apvts.getParameter ("revA.size")->getValue());
}

TEST (StateWriter, ASaveWritesTheKnobsAsTheParameterTreeWouldFlushThem)
{
    // A value the knob cannot take (2.4 on a stepped control) stays in the
    // tree as the file had it until the knob moves: the parameter tree does
    // not rewrite it, so neither may a save.
    {
        ZorlinProcessor ours, juces;
        const auto text = "<PARAMS><PARAM id=\"osc3.modwave\" value=\"2.4\"/></PARAMS>";
        for (auto* p : { &ours, &juces })
        {
            // The knob already stands where 2.4 rounds to.
            auto* knob = p->apvts.getParameter ("osc3.modwave");
            knob->setValueNotifyingHost (knob->convertTo0to1 (2.0f));
            p->createPatchXml();
            auto xml = juce::parseXML (text);
            ASSERT_TRUE (p->loadStateFromXml (*xml));
        }
        auto xml = juces.createPatchXml();
        juce::MemoryBlock expected;
        juce::AudioProcessor::copyXmlToBinary (*xml, expected);
        EXPECT_EQ (stateOf (ours), expected) << "a value the knob rounds";
    }

    // The save writes changed knob values into the tree itself rather than
    // through the parameter tree's copy; either way the bytes must be those
    // of JUCE's own copy and writer, including right after knobs moved and
    // for a tree where a parameter's id stands on two children.
    for (const bool duplicate : { false, true })
    {
        ZorlinProcessor ours, juces;
        for (auto* p : { &ours, &juces })
        {
            if (duplicate)
            {
                juce::ValueTree extra ("PARAM");
                extra.setProperty ("id", "osc2.timbre", nullptr);
                extra.setProperty ("value", 0.25, nullptr);
                p->apvts.state.appendChild (extra, nullptr);
            }
            p->apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.61f);
            p->apvts.getParameter ("osc3.modwave")->setValueNotifyingHost (0.9f);
            p->apvts.getParameter ("revA.size")->setValueNotifyingHost (0.0f);
        }

        const auto saved = stateOf (ours);
        auto xml = juces.createPatchXml();
        juce::MemoryBlock expected;
        juce::AudioProcessor::copyXmlToBinary (*xml, expected);
        EXPECT_EQ (saved, expected) << (duplicate ? "with a repeated id" : "plain");

        // And the tree now holds what was saved.
        EXPECT_EQ ((float) ours.apvts.state.getChildWithProperty ("id", "osc1.timbre")["value"],
                   ours.apvts.getParameter ("osc1.timbre")->convertFrom0to1 (0.61f));
    }
}

TEST (StateReader, ALoadRestoresAKnobMovedSinceTheTreeWasLastWritten)
{
    // The parameter tree writes knob values into the state only now and
    // then; a knob moved since still shows its old value there. Loading a
    // state that holds that old value must still bring the knob back.
    ZorlinProcessor processor;
    const auto saved = stateOf (processor);
    auto* knob = processor.apvts.getParameter ("osc1.timbre");
    const auto before = knob->getValue();
    knob->setValueNotifyingHost (0.9f);
    ASSERT_NE (knob->getValue(), before);

    ASSERT_TRUE (processor.restoreState (saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (knob->getValue(), before);
}

TEST (StateReader, NumbersWithExponentsOfManyDigitsAreOutOfRangeNotWrapped)
{
    // An exponent past an int (2^32 + 1 would wrap to 1, giving 10) makes
    // the number infinite: the program named that way is refused and the
    // present one kept; a negative one makes it zero.
    struct Case { const char* preset; int expected; const char* why; };
    const Case cases[] {
        { "1e4294967297", 1, "infinite: the present program stays" },
        { "5e-4294967297", 0, "zero" },
        { "2e0000000000001", 20, "leading zeros are no digits" },
    };
    for (const auto& c : cases)
    {
        ZorlinProcessor processor;
        ASSERT_GT (processor.getNumPrograms(), 20) << "the cases need programs up to 20";
        processor.setCurrentProgram (1);
        const auto text = juce::String ("<PARAMS preset=\"") + c.preset + "\"/>";
        auto xml = juce::parseXML (text);
        ASSERT_TRUE (processor.loadStateFromXml (*xml)) << c.why;
        EXPECT_EQ (processor.getCurrentProgram(), c.expected) << c.why;
    }
}
