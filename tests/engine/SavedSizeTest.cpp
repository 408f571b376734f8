// A patch the program accepts must come back after a save: loading fills in
// every parameter a file lacks, and a save rewrites cables, loops and the
// cabinet, so a file near the reader's limits could load and then be saved
// larger than the reader takes, and the next start would set the user's
// settings aside. At the largest accepted size of each kind the saved state
// and the saved file must read again; one step further the load must be
// refused with the current patch kept.

#include "app/SettingsFile.h"
#include "engine/PatchXml.h"
#include "engine/PluginProcessor.h"
#include "library/PatchArchive.h"
#include "library/PatchLibrary.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The children or root attributes of a patch of size n, as file text: built
// as text because an element tree grows one child at a time in O(n).
using Grow = std::function<std::string (int)>;

struct SavedSize : ::testing::Test
{
    ZorlinProcessor processor;

    // A file that names no parameter: the load adds them all.
    static std::string patchText (const Grow& grow, int n)
    {
        const auto body = grow (n);
        return body.rfind (" ", 0) == 0 ? "<PARAMS" + body + "/>" : "<PARAMS>" + body + "</PARAMS>";
    }

    static std::unique_ptr<juce::XmlElement> patchOf (const Grow& grow, int n)
    {
        const auto text = patchText (grow, n);
        return zorlin::patchXml::parse (text.data(), text.size());
    }

    static bool fits (const Grow& grow, int n)
    {
        const auto text = patchText (grow, n);
        const auto tree = zorlin::xml::readTree (text.data(), text.size());
        return tree.isValid() && ZorlinProcessor::fitsWhenSaved (tree);
    }

    // The largest n whose patch the loader takes, by bisection between a
    // size that fits and one that does not.
    static int largestAccepted (const Grow& grow, int fitting, int tooLarge)
    {
        EXPECT_TRUE (fits (grow, fitting));
        EXPECT_FALSE (fits (grow, tooLarge));
        while (tooLarge - fitting > 1)
        {
            const int mid = fitting + (tooLarge - fitting) / 2;
            (fits (grow, mid) ? fitting : tooLarge) = mid;
        }
        return fitting;
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
};

std::string unknownParams (int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "<PARAM id=\"u" + std::to_string (i) + "\" value=\"0\"/>";
    return out;
}

std::string wideElements (int n)
{
    std::string one = "<W";
    for (int a = 0; a < 1000; ++a)
        one += " a" + std::to_string (a) + "=\"1\"";
    one += "/>";
    std::string out;
    for (int i = 0; i < n; ++i)
        out += one;
    return out;
}

// Root attributes: the text starts with a blank.
std::string rootAttributes (int n)
{
    std::string out;
    for (int a = 0; a < n; ++a)
        out += " r" + std::to_string (a) + "=\"1\"";
    return out.empty() ? " x=\"1\"" : out;
}

std::string longText (int n)
{
    return " ideaText=\"" + std::string ((size_t) n, 'x') + "\"";
}
} // namespace

TEST_F (SavedSize, AtTheLargestAcceptedSizeTheSavedStateAndFileReadAgainAndOneStepMoreIsRefused)
{
    const zorlin::xml::Limits limits;
    struct Case
    {
        const char* what;
        Grow grow;
        int fitting, tooLarge;
    };
    const Case cases[] {
        { "unknown PARAM entries (elements)", unknownParams, 0, limits.maxElements },
        { "elements of 1,000 attributes (attributes)", wideElements, 0, limits.maxAttributes / 1000 + 1 },
        { "attributes on the root (one element's attributes)", rootAttributes, 1, limits.maxAttributesPerElement },
        { "a long idea text and no PARAMs (bytes)", longText, 0, (int) limits.maxBytes },
    };

    const auto folder = juce::File::createTempFile ("saved-size");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& c : cases)
    {
        const auto n = largestAccepted (c.grow, c.fitting, c.tooLarge);
        std::cout << c.what << ": largest accepted " << n << "\n";
        ASSERT_GT (n, 0) << c.what;

        // One step over: refused, the present patch kept.
        processor.apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.25f);
        const auto before = state();
        const auto over = patchOf (c.grow, n + 1);
        ASSERT_NE (over, nullptr) << c.what << ": the reader itself takes it";
        EXPECT_FALSE (processor.loadStateFromXml (*over)) << c.what;
        EXPECT_EQ (state(), before) << c.what;

        // At the edge: loads, and what is saved reads again, as the state the
        // settings keep and as a library file.
        const auto edge = patchOf (c.grow, n);
        ASSERT_NE (edge, nullptr) << c.what;
        ASSERT_TRUE (processor.loadStateFromXml (*edge)) << c.what;
        const auto saved = state();
        juce::String error;
        EXPECT_TRUE (zorlin::patchXml::treeFromBinary (saved.getData(), (int) saved.getSize(), nullptr, &error).isValid())
            << c.what << ": " << error;
        EXPECT_TRUE (ZorlinProcessor::isRestorableState (saved.getData(), (int) saved.getSize())) << c.what;

        ZorlinProcessor next;
        ASSERT_TRUE (next.restoreState (saved.getData(), (int) saved.getSize())) << c.what;
        juce::MemoryBlock again;
        next.getStateInformation (again);
        EXPECT_EQ (again, saved) << c.what << ": a saved patch is a fixed point";

        const auto settings = "<PROPERTIES><VALUE name=\"filterState\" val=\"" + saved.toBase64Encoding() + "\"/></PROPERTIES>";
        EXPECT_TRUE (zorlin::settingsFile::problemWith (settings.toRawUTF8(), settings.getNumBytesAsUTF8()).isEmpty()) << c.what;

        const auto file = folder.getChildFile ("edge.zrack");
        ASSERT_TRUE (zorlin::PatchArchive::write (file, *processor.createPatchXml())) << c.what;
        const auto back = qorv::PatchLibrary::readXml (file);
        ASSERT_NE (back, nullptr) << c.what << ": the saved file is not read back (" << file.getSize() << " bytes)";
        EXPECT_TRUE (next.loadStateFromXml (*back)) << c.what;
    }
    folder.deleteRecursively();
}

TEST_F (SavedSize, ReportsWhichCountAFileWouldOverflow)
{
    juce::String why;
    const auto text = patchText (unknownParams, 130000);
    auto tree = zorlin::xml::readTree (text.data(), text.size());
    ASSERT_TRUE (tree.isValid());
    EXPECT_FALSE (ZorlinProcessor::fitsWhenSaved (tree, &why));
    EXPECT_TRUE (why.contains ("elements")) << why;

    auto saved = zorlin::xml::treeFromElement (*processor.createPatchXml());
    EXPECT_TRUE (ZorlinProcessor::fitsWhenSaved (saved, &why)) << "the program's own patch: " << why;
}
