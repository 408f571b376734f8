#include "engine/FileWrite.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorlin::fileWrite
{
namespace
{
    const juce::String temporaryMark { ".saving-" };

    // Enough of the target's name to tell whose temporary file it is: a
    // name near the file system's limit must not make the temporary one's
    // too long.
    juce::String temporaryStem (const juce::String& targetName)
    {
        return "." + targetName.substring (0, 40) + temporaryMark;
    }

    // Paths here are plain text handed to the system as they are: juce::File
    // takes ".." away by the text, which is not where the system goes when
    // the folder before it is a link.
    juce::String folderOf (const juce::String& path)
    {
        const auto slash = path.lastIndexOfChar ('/');
        return slash <= 0 ? juce::String ("/") : path.substring (0, slash);
    }

    juce::String nameOf (const juce::String& path)
    {
        return path.substring (path.lastIndexOfChar ('/') + 1);
    }

    juce::String joined (const juce::String& folder, const juce::String& name)
    {
        return folder.endsWithChar ('/') ? folder + name : folder + "/" + name;
    }

    // The text of the symbolic link at `path`; false when it is none, or
    // cannot be read as one (a missing file, a folder it may not look in).
    bool readLink (const juce::String& path, juce::String& text)
    {
        std::vector<char> buffer (1024);
        for (;;)
        {
            const auto got = ::readlink (path.toRawUTF8(), buffer.data(), buffer.size());
            if (got < 0)
                return false;
            if ((size_t) got < buffer.size())
            {
                text = juce::String::fromUTF8 (buffer.data(), (int) got);
                return true;
            }
            // It may have been cut short: again, with room to spare.
            buffer.resize (buffer.size() * 4);
        }
    }

    // As many links as the system itself follows in one path.
    constexpr int maxLinks = 40;

    // Where a save of `path` puts its bytes, in `real`: the path itself or,
    // when that is a symbolic link (a settings file kept with the user's
    // dotfiles), the end of its chain of links, which need not exist yet.
    // Writing there keeps the link a link and the file it shows the one
    // that changes. 0 or the error.
    int resolve (const juce::String& path, juce::String& real)
    {
        real = path;
        int followed = 0;
        for (juce::String text; readLink (real, text); ++followed)
        {
            if (followed == maxLinks)
                return ELOOP;
            // A relative link names a place from the link's own folder.
            real = text.startsWithChar ('/') ? text : joined (folderOf (real), text);
        }
        if (followed == 0)
            return 0;

        // The folder as the system finds it, without links or "..", while it
        // exists: so the path means the same place to anyone who reads it
        // as a juce::File.
        if (auto* canonical = ::realpath (folderOf (real).toRawUTF8(), nullptr))
        {
            real = joined (juce::String::fromUTF8 (canonical), nameOf (real));
            std::free (canonical);
        }
        return 0;
    }

    juce::String uniqueSuffix()
    {
        // Unique within the process by the counter, across processes by the
        // pid and the clock; O_EXCL settles any collision left.
        static std::atomic<juce::uint32> counter { 0 };
        const auto mixed = (juce::uint64) juce::Time::getHighResolutionTicks() ^ ((juce::uint64) ::getpid() << 32);
        return juce::String::toHexString ((juce::int64) mixed).getLastCharacters (8)
             + juce::String::toHexString ((int) ++counter).paddedLeft ('0', 4);
    }

    // A new entry in a folder (the renamed file, a folder made) is only
    // durable once the folder itself is synced. What was done is in place
    // whatever this returns, and some file systems refuse to sync a folder,
    // so a failure here is not reported.
    void syncFolder (const juce::String& folder)
    {
        const int fd = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        ::fsync (fd);
        ::close (fd);
    }

    // Makes the folder and any missing folder above it; 0 or the error.
    int makeFolder (const juce::String& folder)
    {
        struct stat info {};
        if (::stat (folder.toRawUTF8(), &info) == 0)
            return S_ISDIR (info.st_mode) ? 0 : ENOTDIR;
        if (errno != ENOENT)
            return errno;

        const auto parent = folderOf (folder);
        if (parent == folder)
            return ENOENT;
        if (const auto error = makeFolder (parent); error != 0)
            return error;
        if (::mkdir (folder.toRawUTF8(), 0777) != 0)
        {
            // Another writer may have made it meanwhile.
            const auto error = errno;
            if (error != EEXIST || ::stat (folder.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
                return error;
        }
        // The new folder's name is an entry of its parent, on the disk only
        // once the parent is synced: a power cut could otherwise take the
        // folder, and the file saved into it, after the save was reported
        // done. Synced also when another writer made it, which may not have
        // synced it yet.
        syncFolder (parent);
        return 0;
    }

    // Opens a new temporary file beside the target, made with the
    // permission bits `mode` less the user's umask; its descriptor, or -1
    // with errno set.
    int openTemporary (const juce::String& target, mode_t mode, juce::String& path)
    {
        const auto stem = joined (folderOf (target), temporaryStem (nameOf (target)));
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            path = stem + uniqueSuffix();
            const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
            if (fd >= 0 || errno != EEXIST)
                return fd;
        }
        return -1;
    }

    // The permission bits of the file a save replaces, in `bits`; `exists`
    // false when there is no such file to take them from. 0 or the error:
    // a file whose bits cannot be read is not replaced, as its new copy
    // could be open to readers the old one kept out.
    int modeOfExisting (const juce::String& target, bool& exists, mode_t& bits)
    {
        struct stat info {};
        exists = false;
        if (::stat (target.toRawUTF8(), &info) != 0)
            return errno == ENOENT ? 0 : errno;
        // Only a file's bits: a folder or anything else in the way fails the
        // rename later with its own cause.
        exists = S_ISREG (info.st_mode);
        bits = info.st_mode & 0777;
        return 0;
    }

    // Gives the temporary file the replaced file's permission bits, so that
    // a file the user made private stays private. Only when they differ: on
    // a file system without owners and modes (a FAT stick) every file has
    // the same bits already and any change is refused. The special bits
    // are not copied: they mean nothing on a data file, and macOS refuses
    // the sticky bit on one.
    int giveMode (int fd, mode_t bits)
    {
        struct stat info {};
        if (::fstat (fd, &info) == 0 && (info.st_mode & 0777) == bits)
            return 0;
        return ::fchmod (fd, bits) == 0 ? 0 : errno;
    }

    // Every byte, however many calls it takes: a call cut short by a full
    // disk returns a short count without an error, and only the next one
    // fails with the reason.
    int writeAll (int fd, const char* data, size_t size)
    {
        for (size_t done = 0; done < size;)
        {
            const auto put = ::write (fd, data + done, size - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return errno;
            // A regular file that takes no byte at all has no room for it.
            if (put == 0)
                return ENOSPC;
            done += (size_t) put;
        }
        return 0;
    }

    int syncToDisk (int fd)
    {
       #if JUCE_MAC
        // fsync on macOS leaves the data in the drive's cache.
        if (::fcntl (fd, F_FULLFSYNC) == 0)
            return 0;
       #endif
        return ::fsync (fd) == 0 ? 0 : errno;
    }
} // namespace

Result replace (const juce::File& file, const void* data, size_t size)
{
    if (file == juce::File())
        return Result::failed ("no file was named");
    juce::String target;
    if (const auto error = resolve (file.getFullPathName(), target); error != 0)
        return Result::failed (describe (error));
    // Beside the real target, in the same file system, which the rename
    // needs.
    const auto folder = folderOf (target);
    if (const auto error = makeFolder (folder); error != 0)
        return Result::failed (describe (error));

    bool replacing = false;
    mode_t bits = 0;
    if (const auto error = modeOfExisting (target, replacing, bits); error != 0)
        return Result::failed (describe (error));

    // A file that replaces another is made private to its owner and only
    // then given the old file's bits: made with the umask's bits (0644 as a
    // rule), the copy of a file the user kept private would be open for a
    // moment, long enough for another user to open it and read on as it is
    // written. A file new to the disk is made as any program makes one.
    juce::String temporary;
    const int fd = openTemporary (target, replacing ? (mode_t) 0600 : (mode_t) 0666, temporary);
    if (fd < 0)
        return Result::failed (describe (errno));

    // The mode before the data, so that the sync below puts both on the disk.
    auto error = replacing ? giveMode (fd, bits) : 0;
    if (error == 0)
        error = writeAll (fd, static_cast<const char*> (data), size);
    if (error == 0)
        error = syncToDisk (fd);
    // Once the data is synced, an interrupted close has still released the
    // descriptor, and nothing of the file is left to lose.
    if (::close (fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error == 0 && ::rename (temporary.toRawUTF8(), target.toRawUTF8()) != 0)
        error = errno;
    if (error != 0)
    {
        ::unlink (temporary.toRawUTF8());
        return Result::failed (describe (error));
    }

    syncFolder (folder);
    return {};
}

Result replace (const juce::File& file, const juce::MemoryBlock& bytes)
{
    return replace (file, bytes.getData(), bytes.getSize());
}

Result replace (const juce::File& file, const juce::XmlElement& xml)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text, juce::XmlElement::TextFormat());
    return replace (file, text.getData(), text.getDataSize());
}

juce::String describe (int errorNumber)
{
    switch (errorNumber)
    {
        case ENOSPC:
        case EDQUOT:        return "the disk is full";
        case EFBIG:         return "the file is too large for the disk";
        case EROFS:         return "the folder is read-only";
        case EACCES:
        case EPERM:         return "you do not have permission to write there";
        case ENOENT:
        case ENOTDIR:       return "the folder does not exist";
        case EISDIR:
        case ENOTEMPTY:
        case EEXIST:        return "a folder of that name is in the way";
        case ENAMETOOLONG:  return "the name is too long";
        case ELOOP:         return "the folder's path loops through links";
        case EIO:           return "the disk reported an error";
        case EMFILE:
        case ENFILE:        return "too many files are open";
        case ENOMEM:        return "the computer is out of memory";
        case EBUSY:
        case ETXTBSY:       return "the file is in use";
        default: break;
    }
    const juce::String text (std::strerror (errorNumber));
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}

juce::String withCause (const juce::String& message, const juce::String& cause)
{
    if (cause.isEmpty())
        return message;
    // The first sentence ends at a full stop followed by a space, or at the
    // message's last full stop.
    auto end = message.indexOf (". ");
    if (end < 0)
        end = message.endsWithChar ('.') ? message.length() - 1 : message.length();
    return message.substring (0, end) + ": " + cause + (end < message.length() ? message.substring (end) : ".");
}

juce::File realTarget (const juce::File& file)
{
    juce::String real;
    if (file == juce::File() || resolve (file.getFullPathName(), real) != 0)
        return file;
    return juce::File (real);
}

bool isTemporaryFor (const juce::File& target, const juce::String& name)
{
    const auto stem = temporaryStem (target.getFileName());
    return name.length() > stem.length() && name.startsWith (stem)
        && name.substring (stem.length()).containsOnly ("0123456789abcdef");
}
} // namespace zorlin::fileWrite
