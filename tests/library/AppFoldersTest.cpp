// Every folder of the program from one place: the library, the archive, the
// module presets and the assistant all follow XDG_CONFIG_HOME together, so a
// version the assistant keeps is one the browser lists.

#include "ai/AiPromptHistory.h"
#include "library/AppFolders.h"
#include "library/ModulePresetStore.h"
#include "library/PatchCatalogue.h"
#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

using library_testing::ScopedHome;

namespace
{
// Each entry pairs an accessor for one of the program's folders with the path it must have below
// whatever config root is in force.
struct Place
{
    const char* what;
    // Called only after the environment is set, so each call must reflect the current
    // XDG_CONFIG_HOME rather than a value captured earlier.
    juce::File (*folder)();
    const char* belowConfig;
};

// The assistant's folder sits inside the patch archive, which is what lets the second test build
// the archive from that folder's parent.
const Place places[] {
    { "library root", [] { return qorv::PatchLibrary::root(); }, "Application Support/ZORLIN/Patches" },
    { "patch archive", [] { return qorv::PatchLibrary::archiveFolder(); }, "Application Support/ZORLIN/Patch Archive" },
    { "assistant", [] { return zorlin::AiPromptHistory::defaultFolder(); }, "Application Support/ZORLIN/Patch Archive/AI Prompts" },
    { "module presets", [] { return qorv::ModulePresetStore::dirFor ("osc"); }, "Application Support/ZORLIN/Module Presets/osc" },
};
} // namespace

TEST (AppFolders, EveryFolderFollowsTheSameRoot)
{
    ScopedHome home;
    const auto elsewhere = home.folder.getChildFile ("elsewhere");
    struct Root
    {
        const char* value; // null: unset
        juce::File expected;
        const char* why;
    };
    // Only an absolute path moves the root: unset, relative and empty values all expect the same
    // ~/.config under the scoped home.
    const Root roots[] {
        { nullptr, home.home.getChildFile (".config"), "unset: ~/.config" },
        { "relative/config", home.home.getChildFile (".config"), "a relative path is ignored" },
        { "", home.home.getChildFile (".config"), "an empty value is ignored" },
        { elsewhere.getFullPathName().toRawUTF8(), elsewhere, "an absolute path is the root" },
    };
    for (const auto& root : roots)
    {
        if (root.value == nullptr)
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", root.value, 1);
        // The config root is checked on its own first, so a failure shows whether the root or a
        // single folder went wrong.
        EXPECT_EQ (zorlin::appFolder (zorlin::AppFolder::config), root.expected) << root.why;
        for (const auto& place : places)
            EXPECT_EQ (place.folder(), root.expected.getChildFile (place.belowConfig)) << place.what << ", " << root.why;
    }
}

TEST (AppFolders, AVersionTheAssistantKeepsIsListedWithXdgConfigHomeElsewhere)
{
    ScopedHome home;
    const auto elsewhere = home.folder.getChildFile ("elsewhere");
    ::setenv ("XDG_CONFIG_HOME", elsewhere.getFullPathName().toRawUTF8(), 1);

    // The assistant stores its versions beside its prompt folder.
    ZorlinProcessor processor;
    const auto before = processor.createPatchXml();
    // The snapshots either side of the roll give the revision a distinct before and after patch to
    // store.
    processor.randomizePatch (7, false);
    const auto after = processor.createPatchXml();
    ASSERT_NE (before, nullptr);
    ASSERT_NE (after, nullptr);
    const zorlin::PatchArchive archive (zorlin::AiPromptHistory::defaultFolder().getParentDirectory());
    const auto kept = archive.saveRevision (*before, *after, "a slow pad", "Softer attack", "Codex", "gpt");
    ASSERT_TRUE (kept.existsAsFile());
    EXPECT_TRUE (kept.isAChildOf (elsewhere));
    // With the root moved elsewhere, writing the revision must not create the default config
    // folder as a side effect.
    EXPECT_FALSE (home.home.getChildFile (".config").exists()) << "nothing is written under ~/.config";

    // The browser's rows come from the library root.
    int versions = 0;
    // The archive is a sibling of the library root in the table, yet the kept revision must still
    // be catalogued from the root, exactly once.
    for (const auto& row : qorv::patchCatalogue (qorv::PatchLibrary::root()))
        if (row.collection == "AI Versions")
        {
            ++versions;
            EXPECT_EQ (row.file, kept);
        }
    EXPECT_EQ (versions, 1);
}
