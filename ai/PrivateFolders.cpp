#include "ai/PrivateFolders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlin::ai::privateFolders
{

namespace
{
    juce::String absoluteVariable (const char* name)
    {
        const auto* value = std::getenv (name);
        return value != nullptr && juce::File::isAbsolutePath (value) ? juce::String (value) : juce::String();
    }

    bool isPrivate (const juce::File& folder)
    {
        struct stat info {};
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
    if (! cacheFolder.createDirectory())
        return {};
    const auto own = cacheFolder.getChildFile ("Tidewell");
    return prepare (own) ? own : juce::File();
}

juce::File makeTemporary (const juce::File& parent)
{
    if (parent == juce::File())
        return {};
    auto pattern = parent.getChildFile ("qvx-ai-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (juce::String (pattern));
}

bool prepare (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    if (::mkdir (path.c_str(), 0700) == 0)
        // The process's umask may have taken bits off.
        return ::chmod (path.c_str(), 0700) == 0 && isPrivate (folder);
    return errno == EEXIST && isPrivate (folder);
}

} // namespace zorlin::ai::privateFolders
