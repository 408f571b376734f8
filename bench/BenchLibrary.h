#pragma once

// A library of real patch files and favourites under a home folder of its
// own, for as long as it lives.

#include "engine/PluginProcessor.h"
#include "library/PatchArchive.h"
#include "library/PatchLibrary.h"
#include "library/Presets.h"

#include <cstdlib>
#include <string>

namespace bench_support
{

struct BenchLibrary
{
    // `patches` files in My Patches (the factory patches over and over), the
    // first `favourites` of them starred as well.
    BenchLibrary (int patches, int favourites)
    {
        char pattern[] = "/tmp/tidewell-bench-XXXXXX";
        folder = juce::File (juce::String (::mkdtemp (pattern)));
        const char* home = std::getenv ("HOME");
        oldHome = home != nullptr ? home : "";
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);

        ZorlinProcessor author;
        const auto myPatches = qorv::PatchLibrary::root().getChildFile ("My Patches");
        myPatches.createDirectory();
        const zorlin::PatchArchive archive (qorv::PatchLibrary::archiveFolder());
        const auto rows = (int) presets::factory().size();
        for (int i = 0; i < patches; ++i)
        {
            author.applyPreset (i % rows);
            auto xml = author.createPatchXml();
            qorv::PatchLibrary::writeNew (myPatches, "Patch " + juce::String (i), *xml);
            if (i < favourites)
                archive.star (*xml, "Favourite " + juce::String (i), "factory:" + juce::String (i % rows));
        }
    }

    ~BenchLibrary()
    {
        ::setenv ("HOME", oldHome.c_str(), 1);
        folder.deleteRecursively();
    }

    juce::File folder;
    std::string oldHome;
};

} // namespace bench_support
