#pragma once

// A fresh home folder per test (the library, the archive and the preferences
// live under it), patch files written from a processor, and folders or files
// the program may not write or read, also when the tests run as root.

#include "engine/PluginProcessor.h"
#include "library/PatchArchive.h"
#include "library/PatchLibrary.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/fsuid.h>
#endif

namespace library_testing
{

// HOME and XDG_CONFIG_HOME point into a new folder until the end of the scope.
struct ScopedHome
{
    ScopedHome()
    {
        char pattern[] = "/tmp/tidewell-library-XXXXXX";
        folder = juce::File (juce::String (::mkdtemp (pattern)));
        // Open to every user, so a test that drops its file access still
        // reaches the folders inside.
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
        home = folder.getChildFile ("home");
        home.createDirectory();
        remember ("HOME", oldHome, hadHome);
        remember ("XDG_CONFIG_HOME", oldConfig, hadConfig);
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        restore ("HOME", oldHome, hadHome);
        restore ("XDG_CONFIG_HOME", oldConfig, hadConfig);
        // Read-only folders left by a failed test must not stop the clean-up.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findDirectories))
            ::chmod (entry.getFile().getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }

    juce::File patches() const { return qorv::PatchLibrary::root(); }
    juce::File myPatches() const { return patches().getChildFile ("My Patches"); }
    juce::File archive() const { return qorv::PatchLibrary::archiveFolder(); }

    juce::File folder, home;

private:
    static void remember (const char* name, std::string& value, bool& had)
    {
        const char* v = std::getenv (name);
        had = v != nullptr;
        value = had ? v : "";
    }
    static void restore (const char* name, const std::string& value, bool had)
    {
        if (had)
            ::setenv (name, value.c_str(), 1);
        else
            ::unsetenv (name);
    }

    std::string oldHome, oldConfig;
    bool hadHome = false, hadConfig = false;
};

// Takes `mode` away from a path for the scope. Root passes every permission
// check, so a test running as root also acts as an ordinary user meanwhile
// (the file-system user of this thread only; nothing else changes).
struct ScopedMode
{
    ScopedMode (const juce::File& f, mode_t mode) : path (f.getFullPathName())
    {
        struct stat info {};
        ::stat (path.toRawUTF8(), &info);
        old = info.st_mode & 07777;
        ::chmod (path.toRawUTF8(), mode);
#if defined(__linux__)
        if (::geteuid() == 0)
            ::setfsuid (65534);
#endif
    }

    ~ScopedMode()
    {
#if defined(__linux__)
        if (::geteuid() == 0)
            ::setfsuid (0);
#endif
        ::chmod (path.toRawUTF8(), old);
    }

    juce::String path;
    mode_t old = 0755;
};

inline juce::File writePatch (ZorlinProcessor& p, const juce::File& file)
{
    const auto xml = p.createPatchXml();
    return xml != nullptr && zorlin::PatchArchive::write (file, *xml) ? file : juce::File();
}

inline juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

// Every file below a folder, by path relative to it.
inline juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        names.add (entry.getFile().getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// The names of everything below `path` as the disk holds them: raw bytes,
// not decoded, so a name cut inside a character shows as invalid UTF-8.
inline std::vector<std::string> rawNamesBelow (const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir (path.c_str());
    if (dir == nullptr)
        return names;
    while (const auto* entry = ::readdir (dir))
    {
        const std::string name (entry->d_name);
        if (name == "." || name == "..")
            continue;
        names.push_back (name);
        struct stat info {};
        const auto inner = path + "/" + name;
        if (entry->d_type == DT_DIR || (entry->d_type == DT_UNKNOWN && ::lstat (inner.c_str(), &info) == 0 && S_ISDIR (info.st_mode)))
            for (auto& below : rawNamesBelow (inner))
                names.push_back (std::move (below));
    }
    ::closedir (dir);
    return names;
}

// Every name below `folder` one that Linux file systems hold: valid UTF-8 of
// at most 255 bytes.
inline ::testing::AssertionResult namesFitTheDisk (const juce::File& folder)
{
    for (const auto& name : rawNamesBelow (folder.getFullPathName().toStdString()))
    {
        if (name.size() > 255)
            return ::testing::AssertionFailure() << name.size() << " bytes: " << name;
        if (! juce::CharPointer_UTF8::isValidString (name.data(), (int) name.size()))
            return ::testing::AssertionFailure() << "not UTF-8: " << name;
    }
    return ::testing::AssertionSuccess();
}

} // namespace library_testing
