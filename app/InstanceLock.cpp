/*
 * Claims a copy number by trying lock files 1 to `most` in turn, keeping open the first whose
 * flock it wins until the destructor closes it. Any other failure, or every number taken, leaves
 * number 1 with no lock held.
 */
#include "app/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zorlin
{
InstanceLock::InstanceLock (const juce::File& folder, const juce::String& name, int most)
{
    if (! folder.createDirectory())
        return;

    for (int n = 1; n <= most; ++n)
    {
        const auto file = folder.getChildFile (name + (n == 1 ? juce::String() : "-" + juce::String (n)) + ".lock");
        const int d = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (d < 0)
            return;

        int locked;
        // LOCK_NB makes a held lock fail at once instead of waiting; only an interrupting signal
        // retries.
        while ((locked = ::flock (d, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
        if (locked == 0)
        {
            fd = d;
            instance = n;
            return;
        }
        // errno is saved first, as close may change it.
        const auto error = errno;
        ::close (d);
        // Only a lock held by another copy moves on to the next number.
        if (error != EWOULDBLOCK)
            return;
    }
}

InstanceLock::~InstanceLock()
{
    if (fd >= 0)
        ::close (fd);
}
} // namespace zorlin
