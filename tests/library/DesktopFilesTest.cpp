// Moving a patch file to the Trash on Linux: into the freedesktop Trash of
// the data home, which a fresh account does not have yet, and of
// XDG_DATA_HOME when it is set, with the record the file manager restores
// from. GLib reads HOME and XDG_DATA_HOME once in a process, so every case
// moves its files in a process of its own.

#include "library/DesktopFiles.h"

#if JUCE_LINUX

#include "tests/support/OwnProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace
{
// A new folder of the case's own under the temporary folder, gone with it.
struct ScopedFolder
{
    ScopedFolder()
    {
        char pattern[] = "/tmp/tidewell-trash-XXXXXX";
        if (const auto* made = ::mkdtemp (pattern))
            folder = juce::File (juce::String (made));
    }
    ~ScopedFolder()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }
    juce::File folder;
};

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (DesktopFiles, MoveToTrashMakesAndFindsTheTrashOfTheDataHome)
{
    if (own_process::inChild())
    {
        const juce::File file (juce::String (std::getenv ("TIDEWELL_TRASH_FILE")));
        const bool wanted = juce::String (std::getenv ("TIDEWELL_TRASH_EXPECT")) == "moved";
        EXPECT_EQ (zorlin::desktop::moveToTrash (file), wanted) << file.getFullPathName();
        EXPECT_EQ (file.existsAsFile(), ! wanted) << "the file stays exactly when it was not moved";
        return;
    }

    const struct
    {
        const char* what;
        const char* dataHome;   // below the case's folder; null: XDG_DATA_HOME unset
        const char* trash;      // where the files must land, below the case's folder; null: nowhere
        bool trashMadeBefore;
        bool blocked;           // the data home is a file, where no Trash can be made
    } cases[] {
        { "a fresh account", nullptr, "home/.local/share/Trash", false, false },
        { "a data home of its own with a Trash", "data", "data/Trash", true, false },
        { "a data home of its own without one yet", "new/data", "new/data/Trash", false, false },
        { "a data home that cannot hold a Trash", "blocked", nullptr, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScopedFolder scoped;
        const auto& folder = scoped.folder;
        ASSERT_TRUE (folder.isDirectory());
        const auto home = folder.getChildFile ("home");
        ASSERT_TRUE (home.createDirectory());

        std::vector<own_process::Setting> settings { { "HOME", home.getFullPathName().toStdString() } };
        if (c.dataHome != nullptr)
            settings.push_back ({ "XDG_DATA_HOME", folder.getChildFile (c.dataHome).getFullPathName().toStdString() });
        if (c.trashMadeBefore)
            for (const char* inner : { "files", "info" })
                ASSERT_TRUE (folder.getChildFile (c.trash).getChildFile (inner).createDirectory());
        if (c.blocked)
            ASSERT_TRUE (folder.getChildFile (c.dataHome).replaceWithText ("not a folder"));

        // Two patches of one name from two collections.
        juce::Array<juce::File> originals;
        for (const char* collection : { "Drums", "Bass" })
        {
            const auto file = folder.getChildFile ("Patches").getChildFile (collection).getChildFile ("Kick #1.zrack");
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText ("<PARAMS/>"));
            originals.add (file);
        }
        for (const auto& file : originals)
        {
            auto run = settings;
            run.push_back ({ "TIDEWELL_TRASH_FILE", file.getFullPathName().toStdString() });
            run.push_back ({ "TIDEWELL_TRASH_EXPECT", c.trash != nullptr ? "moved" : "refused" });
            EXPECT_EQ (own_process::runCurrentTest (run), 0) << file.getFullPathName();
        }

        if (c.trash == nullptr)
        {
            for (const auto& file : originals)
                EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
            EXPECT_FALSE (home.getChildFile (".local/share/Trash").exists()) << "no other Trash was used instead";
            continue;
        }

        // Each file in files/ under a name of its own, with a record in info/
        // saying where it came from.
        const auto trash = folder.getChildFile (c.trash);
        const auto trashed = namesIn (trash.getChildFile ("files"));
        EXPECT_EQ (trashed.size(), 2) << trashed.joinIntoString (", ").toStdString();
        EXPECT_TRUE (trashed.contains ("Kick #1.zrack")) << trashed.joinIntoString (", ").toStdString();
        std::set<juce::String> cameFrom;
        for (const auto& name : trashed)
        {
            EXPECT_EQ (trash.getChildFile ("files").getChildFile (name).loadFileAsString(), "<PARAMS/>");
            juce::StringArray record;
            record.addLines (trash.getChildFile ("info").getChildFile (name + ".trashinfo").loadFileAsString());
            ASSERT_GE (record.size(), 3) << name;
            EXPECT_EQ (record[0], "[Trash Info]");
            ASSERT_TRUE (record[1].startsWith ("Path=")) << record[1];
            cameFrom.insert (juce::URL::removeEscapeChars (record[1].fromFirstOccurrenceOf ("=", false, false)));
            EXPECT_TRUE (record[2].startsWith ("DeletionDate=")) << record[2];
        }
        EXPECT_EQ (cameFrom, (std::set<juce::String> { originals[0].getFullPathName(), originals[1].getFullPathName() }));
        for (const auto& file : originals)
            EXPECT_FALSE (file.exists()) << file.getFullPathName();
        if (c.dataHome != nullptr)
            EXPECT_FALSE (home.getChildFile (".local/share/Trash").exists()) << "the data home's Trash, not the home's";
    }
}

#endif
