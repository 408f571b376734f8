/*
 * Finds and makes the assistant's private working folders, and clears those a dead process left
 * behind. root() takes an absolute $XDG_RUNTIME_DIR as it is, or else a subfolder of the cache
 * folder made through prepare(). makeTemporary() creates a request folder inside such a parent and
 * writes the thisProcess() identity into its "owner" file. removeStale() later reads those files
 * and deletes a folder once isRunning() no longer matches its owner. isPrivate() checks every
 * folder that prepare() accepts and every folder that removeStale() may delete.
 */
#include "ai/PrivateFolders.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlin::ai::privateFolders
{

namespace
{
    // A relative or unset value comes back empty, so the caller falls back to the next choice.
    juce::String absoluteVariable (const char* name)
    {
        const auto* value = std::getenv (name);
        return value != nullptr && juce::File::isAbsolutePath (value) ? juce::String (value) : juce::String();
    }

    // A process's identity that survives its pid being reused: the pid and,
    // where /proc tells it, its start time in clock ticks since boot.
    juce::String identityOf (int pid)
    {
       #if defined(__linux__)
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        // The command name inside the parentheses may itself hold spaces or ")", so counting
        // starts after the last ")".
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        // Field 22 of the line is the start time; field 3 is the first after ")".
        if (fields.size() < 20)
            return {};
        // Index 19 is thus field 22; for example, pid 4321 started at tick 987654 gives "4321
        // 987654".
        return juce::String (pid) + " " + fields[19];
       #else
        // Without /proc only the pid is kept: signal 0 tests whether the pid exists, and EPERM
        // means it exists but belongs to another user.
        return ::kill (pid, 0) == 0 || errno == EPERM ? juce::String (pid) : juce::String();
       #endif
    }

    bool isPrivate (const juce::File& folder)
    {
        struct stat info {};
        // lstat does not follow links, so a link to a folder fails S_ISDIR; masking with 07777
        // also refuses setuid, setgid and sticky bits.
        return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
               && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
    }
} // namespace

juce::File root()
{
    if (const auto runtime = absoluteVariable ("XDG_RUNTIME_DIR"); runtime.isNotEmpty())
        return juce::File (runtime);

    auto cache = absoluteVariable ("XDG_CACHE_HOME");
    const auto cacheFolder = cache.isNotEmpty()
                                 ? juce::File (cache)
                                 : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    // Makes sure the parent exists, because prepare's mkdir makes only the last level.
    if (! cacheFolder.createDirectory())
        return {};
    const auto own = cacheFolder.getChildFile ("Tidewell");
    return prepare (own) ? own : juce::File();
}

juce::File makeTemporary (const juce::File& parent)
{
    if (parent == juce::File())
        return {};
    // mkdtemp rewrites the six X's in place, hence the writable buffer, and creates the folder
    // with mode 0700.
    auto pattern = parent.getChildFile ("qvx-ai-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    const juce::File folder { juce::String (pattern) };
    const auto owner = thisProcess();
    if (owner.isEmpty() || ! folder.getChildFile ("owner").replaceWithText (owner + "\n", false, false, nullptr))
    {
        folder.deleteRecursively (false);
        return {};
    }
    return folder;
}

int removeStale (const juce::File& parent)
{
    if (parent == juce::File())
        return 0;

    int removed = 0;
    for (const auto& folder : parent.findChildFiles (juce::File::findDirectories, false, "qvx-ai-??????"))
    {
        // Anything that fails isPrivate is skipped, never deleted.
        if (! isPrivate (folder))
            continue;
        const auto owner = folder.getChildFile ("owner");
        bool stale = false;
        if (owner.existsAsFile())
        {
            // The trim drops the newline that makeTemporary writes after the identity.
            stale = ! isRunning (owner.loadFileAsString().trim());
        }
        else
        {
            // Made this very moment by another instance, before its owner
            // file, or left by an older version of the app.
            stale = juce::Time::getCurrentTime() - folder.getLastModificationTime() > juce::RelativeTime::minutes (1.0);
        }
        if (stale && folder.deleteRecursively (false))
            ++removed;
    }
    return removed;
}

juce::String thisProcess()
{
    return identityOf ((int) ::getpid());
}

bool isRunning (const juce::String& owner)
{
    const auto pid = owner.getIntValue();
    // The whole text must match, so a reused pid with another start time counts as not running.
    return owner.isNotEmpty() && pid > 0 && identityOf (pid) == owner;
}

bool prepare (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    if (::mkdir (path.c_str(), 0700) == 0)
        // The process's umask may have taken bits off.
        return ::chmod (path.c_str(), 0700) == 0 && isPrivate (folder);
    // Any other mkdir error, such as a missing parent, gives false.
    return errno == EEXIST && isPrivate (folder);
}

} // namespace zorlin::ai::privateFolders
