#include "library/DesktopFiles.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;
#endif

namespace zorlin::desktop
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    // `name` inside `folder`, also when it starts with "~" (which
    // File::getChildFile would read as a home folder).
    juce::File inside (const juce::File& folder, const juce::String& name)
    {
        return juce::File (folder.getFullPathName() + "/" + name);
    }

    // A path as a trash record writes it: UTF-8, every byte outside the
    // unreserved characters and "/" percent-encoded.
    juce::String escapedPath (const juce::String& path)
    {
        juce::String out;
        const auto* hex = "0123456789ABCDEF";
        for (auto* p = path.toRawUTF8(); *p != 0; ++p)
        {
            const auto c = (unsigned char) *p;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
                out << (char) c;
            else
                out << '%' << hex[c >> 4] << hex[c & 15];
        }
        return out;
    }

    // The freedesktop home Trash: the file goes into files/, and a record in
    // info/ keeps where it came from so the file manager can restore it.
    bool moveToHomeTrash (const juce::File& file, const juce::File& trash)
    {
        const auto files = trash.getChildFile ("files");
        const auto info = trash.getChildFile ("info");
        if (! info.createDirectory())
            return false;

        const auto record = juce::String ("[Trash Info]\nPath=") + escapedPath (file.getFullPathName())
                          + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
        const auto base = file.getFileNameWithoutExtension();
        const auto extension = file.getFileExtension();
        for (int n = 1; n < 10000; ++n)
        {
            const auto name = n == 1 ? file.getFileName() : base + " " + juce::String (n) + extension;
            const auto recordFile = inside (info, name + ".trashinfo");
            // Claiming the record first keeps two programs off one name.
            const auto fd = ::open (recordFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
            {
                if (errno == EEXIST)
                    continue;
                return false;
            }
            ::close (fd);

            const auto target = inside (files, name);
            if (target.exists())
            {
                recordFile.deleteFile();
                continue;
            }
            if (recordFile.replaceWithText (record, false, false, "\n") && file.moveFileTo (target))
                return true;
            recordFile.deleteFile();
            return false;
        }
        return false;
    }
} // namespace
#endif

bool revealInFileManager (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    if (! folder.isDirectory())
        return false;

    const auto path = folder.getFullPathName().toStdString();
    char program[] = "xdg-open";
    char* argv[] = { program, const_cast<char*> (path.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // A session of its own: the file manager it starts outlives the app.
#ifdef POSIX_SPAWN_SETSID
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);
#else
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
#endif
    pid_t pid = 0;
    const auto started = posix_spawnp (&pid, program, &actions, &attributes, argv, environ) == 0;
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    if (! started)
        return false;

    // Reaped off the message thread: some xdg-open fallbacks wait for the
    // file manager to close.
    std::thread ([pid]
    {
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return true;
#else
    if (! file.exists())
        return false;
    file.revealToUser();
    return true;
#endif
}

bool moveToTrash (const juce::File& file)
{
    // JUCE reports success for a file that is not there.
    if (! file.existsAsFile())
        return false;
#if JUCE_LINUX || JUCE_BSD
    const juce::File homeTrash ("~/.local/share/Trash");
    if (homeTrash.getChildFile ("files").isDirectory())
        return moveToHomeTrash (file, homeTrash);
#endif
    return file.moveToTrash();
}

} // namespace zorlin::desktop
