#pragma once

#include <juce_core/juce_core.h>

// What the patch library asks of the desktop: show a file in its file manager
// and move a file to the Trash. On macOS that is Finder through JUCE; on
// Linux xdg-open and the freedesktop Trash through GIO.
namespace zorlin::desktop
{

// Opens the file manager on the folder that holds `file` (on the folder
// itself when `file` is one). On Linux the path reaches xdg-open as its one
// argument, never through a shell, so no character of a folder name can
// become a command. False when nothing could be started.
bool revealInFileManager (const juce::File& file);

// Moves a file into the user's Trash, from where the desktop can put it back.
// On Linux that is the Trash of the data home (XDG_DATA_HOME, else
// ~/.local/share), made when it does not exist yet, or the Trash of the
// file's own volume. False, with the file left where it was, when it is not
// a file or no Trash can take it; the reason then goes to the log.
bool moveToTrash (const juce::File& file);

} // namespace zorlin::desktop
