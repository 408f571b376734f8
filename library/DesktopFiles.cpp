#include "library/DesktopFiles.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gio/gio.h>

extern char** environ;
#endif

namespace zorlin::desktop
{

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
    // A folder is no patch, and JUCE reports success for a file that is
    // not there.
    if (! file.existsAsFile())
        return false;
#if JUCE_LINUX || JUCE_BSD
    // GIO keeps the freedesktop rules: the trash of the data home
    // (XDG_DATA_HOME or ~/.local/share), made when it is missing, or the
    // trash at the top of the file's own volume, with the record the file
    // manager restores from. A local file is renamed, not copied, so this
    // is quick enough for the message thread.
    GFile* target = g_file_new_for_path (file.getFullPathName().toRawUTF8());
    GError* error = nullptr;
    const bool moved = g_file_trash (target, nullptr, &error) != FALSE;
    if (! moved)
        juce::Logger::writeToLog ("Could not move " + file.getFullPathName() + " to the Trash: "
                                  + juce::String::fromUTF8 (error != nullptr ? error->message : "no reason given"));
    if (error != nullptr)
        g_error_free (error);
    g_object_unref (target);
    return moved;
#else
    return file.moveToTrash();
#endif
}

} // namespace zorlin::desktop
