/*
 * Builds oversized and malformed patch texts for tests of the state loader. refusedFloods returns
 * labelled XML documents such as nested entities, external references, huge element, name and
 * attribute counts and base64 size fields larger than their data. The other builders return XML
 * fragments or recorder and knob-list texts that repeat one unit many times, and hostState wraps a
 * text in the binary header a host passes back. validCables reads the live graph, so its output
 * depends on the rack given.
 */
#include "tests/support/HostileInputs.h"

#include "engine/PluginProcessor.h"

namespace hostile_inputs
{
std::string repeat (const std::string& s, int times)
{
    std::string out;
    out.reserve (s.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

std::vector<char> hostState (const std::string& text)
{
    // The bytes follow the layout JUCE's getXmlFromBinary reads: four marker bytes, a
    // little-endian 32-bit length, then the text; 300 characters give length bytes 0x2C, 0x01, 0,
    // 0.
    std::vector<char> bytes { 'V', 'C', '2', '!' };
    const auto length = (juce::uint32) text.size();
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back ((char) ((length >> shift) & 0xff));
    bytes.insert (bytes.end(), text.begin(), text.end());
    return bytes;
}

std::vector<Input> refusedFloods()
{
    // Nine levels of ten references each: a billion "lol"s if expanded.
    std::string laughs = "<!DOCTYPE PARAMS [<!ENTITY lol0 \"lol\">";
    // Entity lolN holds ten references to lol(N-1), so lol9 expands to 10^9 "lol"s, and it is used
    // in both an attribute and the content.
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY lol" + std::to_string (i) + " \"" + repeat ("&lol" + std::to_string (i - 1) + ";", 10) + "\">";
    laughs += "]><PARAMS a=\"&lol9;\">&lol9;</PARAMS>";

    // Tag names t0, t1 and so on are all different, so a reader cannot reuse names it has already
    // seen.
    auto distinctTags = [] (int count)
    {
        std::string out = "<PARAMS>";
        for (int i = 0; i < count; ++i)
            out += "<t" + std::to_string (i) + "/>";
        return out + "</PARAMS>";
    };
    // Builds one element carrying count attributes named a0, a1 and so on, all set to 1.
    auto attributesOnOneElement = [] (int count)
    {
        std::string out = "<PARAMS";
        for (int i = 0; i < count; ++i)
            out += " a" + std::to_string (i) + "=\"1\"";
        return out + "/>";
    };

    // Each entry pairs a document with a short description; 64u << 20 is 67,108,864 characters for
    // the long attribute.
    return {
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
}

// Every cable the graph accepts, up to a count, in graph order.
std::string validCables (ZorlinProcessor& processor, int count)
{
    // Stops early once count cables are written, and returns fewer when the graph accepts fewer;
    // the fifth cable field is always 0 here.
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
}

std::string hugeCabinet()
{
    // The size is the largest 32-bit signed integer, and the module list holds 66,667 × 3 =
    // 200,001 entries.
    return "<CABINET size=\"2147483647\" modules=\"" + repeat ("seq@99999,osc1,kbd@5,", 66667) + "\"/>";
}

std::string cablesWithDuplicates (ZorlinProcessor& processor)
{
    // Up to 100,000 valid cables followed by one cable repeated 10,000 times.
    return "<CABLES>" + validCables (processor, 100000) + repeat ("<CABLE sk=\"osc1\" sp=\"0\" dk=\"out\" dp=\"0\"/>", 10000) + "</CABLES>";
}

std::string unknownChildren()
{
    // 100,000 copies of an element name the loader has no use for.
    return repeat ("<JUNK id=\"nothing\" note=\"kept as it is\"/>", 100000);
}

std::string sameKnobOverAndOver()
{
    // One parameter set 100,000 times in a row.
    return repeat ("<PARAM id=\"osc1.timbre\" value=\"7.5\"/>", 100000);
}

std::string millionEventLoop()
{
    // 500,000 pairs make a million events whose ticks go 0, 22050 and back to 0, so they never
    // keep rising.
    return "<LOOPS><LOOP key=\"loopA\" ev=\"" + repeat ("0:0.1000:1,22050:0.1000:0,", 500000) + "\"/></LOOPS>";
}

std::string loopsNamingOneRecorder()
{
    // 100,000 loop entries all under the same key.
    return "<LOOPS>" + repeat ("<LOOP key=\"loopB\" ev=\"5:1:1,\"/>", 100000) + "</LOOPS>";
}

std::string recorderText (const std::string& unit, int count, const std::string& tail)
{
    return repeat (unit, count) + tail;
}

std::string hugeKnobList()
{
    // 1,048,576 empty entries, 50,000 copies of one id, a single osc1.coarse and then 65,536 more
    // empty entries.
    return repeat (",", 1 << 20) + repeat ("foreign.id,", 50000) + "osc1.coarse" + repeat (",", 1 << 16);
}
} // namespace hostile_inputs
