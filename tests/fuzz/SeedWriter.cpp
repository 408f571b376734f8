// Writes the fuzzers' seeds: real states saved by the processor, each once
// as the host's binary state and once as patch file text, plus loop event
// texts. The full states go to <directory>/full; the seed corpus proper, in
// <directory>/corpus, gets compact ones holding only the knobs that differ
// from their defaults. Those
// are still valid patches, and each costs the fuzzer a few hundred bytes of
// parsing instead of 150 KB of PARAMs, so it spends its time on structure.
// The reader's own target gets the compact texts as they are, and a few
// documents with the forms its reading has to get right, in <directory>/xml.
//
//   tidewell_fuzz_seeds <directory>

#include "tests/fuzz/FuzzInput.h"

#include "engine/PluginProcessor.h"
#include "modules/MemoryCore.h"

#include <cstring>
#include <iostream>

namespace
{
using tidewell_fuzz::Mode;

bool write (const juce::File& dir, const juce::String& name, Mode mode, const void* data, size_t size)
{
    juce::MemoryBlock block;
    const auto modeByte = (uint8_t) mode;
    block.append (&modeByte, 1);
    block.append (data, size);
    return dir.getChildFile (name).replaceWithData (block.getData(), block.getSize());
}

bool writeText (const juce::File& dir, const juce::String& name, Mode mode, const juce::String& text)
{
    return write (dir, name, mode, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The state with every PARAM at its default value left out.
std::unique_ptr<juce::XmlElement> compact (ZorlinProcessor& p, const juce::XmlElement& full)
{
    auto xml = std::make_unique<juce::XmlElement> (full);
    juce::Array<juce::XmlElement*> defaults;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        auto* param = p.apvts.getParameter (child->getStringAttribute ("id"));
        if (param != nullptr && std::abs (param->getValue() - param->getDefaultValue()) < 1.0e-6f)
            defaults.add (child);
    }
    for (auto* child : defaults)
        xml->removeChildElement (child, true);
    return xml;
}

bool writeState (ZorlinProcessor& p, const juce::File& dir, const juce::String& name)
{
    auto xml = p.createPatchXml();
    auto small = compact (p, *xml);

    bool ok = true;
    for (const auto& [where, element] : { std::pair<juce::File, juce::XmlElement*> { dir.getChildFile ("full"), xml.get() },
                                          std::pair<juce::File, juce::XmlElement*> { dir.getChildFile ("corpus"), small.get() } })
    {
        juce::MemoryBlock binary;
        juce::AudioProcessor::copyXmlToBinary (*element, binary);
        ok = write (where, name + ".state", Mode::binaryState, binary.getData(), binary.getSize()) && ok;
        ok = writeText (where, name + ".zrack", Mode::xmlText, element->toString()) && ok;
    }
    const auto text = small->toString();
    return dir.getChildFile ("xml").getChildFile (name + ".xml").replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()) && ok;
}

// Documents with what the reader must read as JUCE does, or refuse.
bool writeReaderSeeds (const juce::File& dir)
{
    const char* const documents[] {
        "<PARAMS name=\"&#1;&#31;&#65534;&#65535;&#64976;&#X41;&Amp;&LT;\"/>",
        "<PARAMS>\xef\xb7\x90\xee\x80\x81<a b=\"\xef\xb7\x90\"/></PARAMS>",
        "<?xml version=\"1.0\"?><!-- c --><a>t<![CDATA[x&#1;]]><?p x?><b/>\n</a>",
        "<a base64:blob=\"3.AQID\" base64:odd=\"9.AQID\" base64:text=\"no size\"/>",
        "<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><a>&e;</a>",
        "<a><a><a><a><a><a><a/></a></a></a></a></a></a>",
    };
    bool ok = true;
    int n = 0;
    for (const auto* text : documents)
        ok = dir.getChildFile ("reader-" + juce::String (n++) + ".xml").replaceWithData (text, std::strlen (text)) && ok;
    return ok;
}

bool setParam (ZorlinProcessor& p, const juce::String& id, float value)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (id));
    if (param == nullptr)
        return false;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    return true;
}

int writeSeeds (const juce::File& dir)
{
    for (auto* sub : { "full", "corpus", "xml" })
        if (! dir.getChildFile (sub).createDirectory())
            return 1;

    bool ok = writeReaderSeeds (dir.getChildFile ("xml"));
    const juce::String loopText = "0:0.1000:1,22050:0.1000:0,24000:-1.2000:1,30000:-1.2000:0,";

    {
        ZorlinProcessor p;
        ok = writeState (p, dir, "default") && ok;
    }
    {
        // A patch someone worked on: extra cables (one with its own colour),
        // turned knobs, a changed rack and two recorded loops.
        ZorlinProcessor p;
        const auto idx = [&p] (const char* key) { return p.indexForKey (key); };
        const auto before = p.getCables().size();
        p.addCableAndPersist ({ idx ("seq"), 0, idx ("osc2"), 0, 4 });
        p.addCableAndPersist ({ idx ("osc2"), 0, idx ("lpgB"), 0, -1 });
        p.addCableAndPersist ({ idx ("lpgB"), 0, idx ("dlyA"), 0, -1 });
        p.addCableAndPersist ({ idx ("dlyA"), 0, idx ("out"), 1, 2 });
        p.addCableAndPersist ({ idx ("seq"), 2, idx ("osc3"), 0, -1 });
        if (p.getCables().size() != before + 5)
        {
            std::cerr << "a seed cable was refused\n";
            ok = false;
        }
        ok = setParam (p, "osc1.coarse", 440.0f) && ok;
        ok = setParam (p, "revA.mix", 0.6f) && ok;
        p.setCaseSize (18);
        p.placeModuleAt ("loopA", 12);
        p.placeModuleAt ("mix3", 40);
        p.loopModules[0]->decode (loopText);
        p.loopModules[2]->decode ("100:2.5000:1,200:2.5000:0,");
        ok = writeState (p, dir, "cables-loops") && ok;
    }
    {
        ZorlinProcessor p;
        p.clearSystem();
        ok = writeState (p, dir, "cleared") && ok;
    }

    ok = writeText (dir.getChildFile ("corpus"), "loop.ev", Mode::loopEvents, loopText) && ok;
    ok = writeText (dir.getChildFile ("corpus"), "loop-odd.ev", Mode::loopEvents, "5:1.5:1,,7:x:2,8:2:0:9,-3:1:1,") && ok;
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 2)
    {
        std::cerr << "usage: tidewell_fuzz_seeds <directory>\n";
        return 2;
    }
    return writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
}
