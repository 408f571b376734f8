/*
 * Reads files through POSIX descriptors. openRegular opens and vets a path, and readUpTo pulls
 * bytes in 64 KiB chunks up to a cap, plus one probe byte. read and readHead share both steps and
 * differ only in whether bytes past the cap are a failure or just reported. Identity stats the
 * path by name, apart from any descriptor.
 */
#include "engine/FileRead.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

namespace zorlin::fileRead
{
namespace
{
    Result failure (Status status, const juce::String& problem)
    {
        return { status, problem };
    }

    // Closes the descriptor when the caller's scope ends, so every early failure return after a
    // successful open releases it too.
    struct Descriptor
    {
        int fd = -1;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
    };

    // Opens without blocking (O_NONBLOCK: a FIFO without a writer opens at
    // once instead of waiting for one) and keeps the descriptor only for a
    // regular file; O_NOCTTY keeps a terminal from becoming ours.
    Result openRegular (const juce::File& file, Descriptor& d, struct stat& info)
    {
        d.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (d.fd < 0)
        {
            const auto error = errno;
            if (error == ENOENT || error == ENOTDIR)
                return failure (Status::missing, "there is no such file");
            // These errors are taken as meaning the path names something other than a file.
            if (error == ENXIO || error == EOPNOTSUPP)
                return failure (Status::notRegular, "it is not a regular file");
            return failure (Status::unreadable, "it cannot be opened (" + juce::String (std::strerror (error)) + ")");
        }
        if (::fstat (d.fd, &info) != 0)
            return failure (Status::unreadable, "it cannot be examined (" + juce::String (std::strerror (errno)) + ")");
        if (! S_ISREG (info.st_mode))
            return failure (Status::notRegular, S_ISDIR (info.st_mode) ? "it is a folder, not a file"
                                                                        : "it is not a regular file");
        // Reads from here on may block again as on any regular file.
        ::fcntl (d.fd, F_SETFL, ::fcntl (d.fd, F_GETFL) & ~O_NONBLOCK);
        return { Status::ok, {} };
    }

    // Up to `limit` bytes; `more` tells whether the file went on.
    bool readUpTo (int fd, size_t limit, juce::MemoryBlock& data, bool& more, juce::String& problem)
    {
        data.reset();
        more = false;
        size_t got = 0;
        char buffer[1 << 16];
        for (;;)
        {
            // One byte past the limit tells a file of exactly `limit` bytes
            // from a longer one.
            const auto want = std::min (sizeof (buffer), limit + 1 - got);
            const auto n = ::read (fd, buffer, want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                problem = "it cannot be read (" + juce::String (std::strerror (errno)) + ")";
                data.reset();
                return false;
            }
            // End of file at or before the limit: everything was read.
            if (n == 0)
                return true;
            // Bytes past the limit are never stored, so data holds at most `limit` bytes.
            const auto keep = std::min ((size_t) n, limit - got);
            data.append (buffer, keep);
            got += keep;
            if (keep < (size_t) n)
            {
                more = true;
                return true;
            }
        }
    }

    juce::String sizeText (juce::int64 bytes)
    {
        return juce::String (bytes) + " bytes";
    }
} // namespace

Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    data.reset();
    Descriptor d;
    struct stat info {};
    if (auto opened = openRegular (file, d, info); ! opened.ok())
        return opened;

    // A negative maxBytes gives cap 0, and every file then fails the size check below, since
    // st_size is never below zero.
    const auto cap = (size_t) juce::jmax ((juce::int64) 0, maxBytes);
    // The size is checked before any byte is read, so a large file is refused without reading it.
    // Growth after the stat is caught by the probe byte in readUpTo.
    if ((juce::int64) info.st_size > maxBytes)
        return failure (Status::tooLarge, "it has " + sizeText ((juce::int64) info.st_size) + ", more than the "
                                              + sizeText (maxBytes) + " such a file ever holds");

    bool more = false;
    juce::String problem;
    if (! readUpTo (d.fd, cap, data, more, problem))
        return failure (Status::unreadable, problem);
    if (more)
    {
        // Emptied so a failed read leaves data empty.
        data.reset();
        return failure (Status::tooLarge, "it grew past the " + sizeText (maxBytes) + " such a file ever holds");
    }
    return { Status::ok, {} };
}

Identity Identity::of (const juce::File& file)
{
    Identity id;
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
        id = { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino, (juce::int64) info.st_size,
               (juce::int64) info.st_mtim.tv_sec * 1000000000LL + (juce::int64) info.st_mtim.tv_nsec };
    return id;
}

bool Identity::settled() const
{
    struct timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    const auto nowNs = (juce::int64) now.tv_sec * 1000000000LL + (juce::int64) now.tv_nsec;
    // Settled only when the modification lies more than two seconds back. Modified at 100.0 s and
    // checked at 101.5 s gives 1.5e9 ns, which is not settled. An unknown identity is never
    // settled.
    return known() && nowNs - modifiedNs > 2000000000LL;
}

Result readHead (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data, bool& complete)
{
    data.reset();
    complete = false;
    Descriptor d;
    struct stat info {};
    if (auto opened = openRegular (file, d, info); ! opened.ok())
        return opened;

    bool more = false;
    juce::String problem;
    if (! readUpTo (d.fd, maxBytes, data, more, problem))
        return failure (Status::unreadable, problem);
    // Unlike read, a longer file is no error: data keeps its first maxBytes and complete is false.
    complete = ! more;
    return { Status::ok, {} };
}
} // namespace zorlin::fileRead
