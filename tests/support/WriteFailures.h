#pragma once

// Writes that fail as they do on a user's machine, and a record of a folder
// to tell afterwards that a failed save changed nothing in it.

#include <juce_core/juce_core.h>

#include <csignal>
#include <map>
#include <sys/resource.h>

namespace testing_support
{

// Every write past `bytes` into a regular file fails for the scope, as on a
// nearly full disk: the call that crosses the limit is cut short, the next
// one fails with EFBIG. SIGXFSZ, which would end the process, is ignored
// meanwhile, as the app ignores it. The limit is per process; the tests run
// one at a time and nothing else of the binary writes files meanwhile.
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        ok = ::getrlimit (RLIMIT_FSIZE, &old) == 0;
        oldHandler = ::signal (SIGXFSZ, SIG_IGN);
        auto small = old;
        small.rlim_cur = bytes;
        ok = ok && ::setrlimit (RLIMIT_FSIZE, &small) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &old);
        ::signal (SIGXFSZ, oldHandler);
    }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

    bool ok = false;
    struct rlimit old {};
    void (*oldHandler) (int) = SIG_DFL;
};

// Every file and folder below a folder, hidden ones included, with each
// file's bytes: two records are equal only when nothing was added, removed
// or changed.
struct FolderRecord
{
    std::map<juce::String, juce::MemoryBlock> entries;

    static FolderRecord of (const juce::File& folder)
    {
        FolderRecord record;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            const auto file = entry.getFile();
            juce::MemoryBlock bytes;
            if (entry.isDirectory())
                bytes.append ("<folder>", 8);
            else
                file.loadFileAsData (bytes);
            record.entries[file.getRelativePathFrom (folder)] = bytes;
        }
        return record;
    }

    bool operator== (const FolderRecord& other) const { return entries == other.entries; }

    // What differs from `before`, one path a line, for a failure message.
    juce::String differencesFrom (const FolderRecord& before) const
    {
        juce::StringArray lines;
        for (const auto& [path, bytes] : entries)
        {
            const auto was = before.entries.find (path);
            if (was == before.entries.end())
                lines.add ("added: " + path);
            else if (was->second != bytes)
                lines.add ("changed: " + path + " (" + juce::String ((int) was->second.getSize()) + " -> "
                           + juce::String ((int) bytes.getSize()) + " bytes)");
        }
        for (const auto& [path, bytes] : before.entries)
            if (entries.count (path) == 0)
                lines.add ("removed: " + path);
        return lines.joinIntoString ("\n");
    }
};

} // namespace testing_support
