#pragma once

#include <juce_core/juce_core.h>

// The one way the program reads a file it did not just write itself:
// settings, patches, presets, favourites, the assistant's files. Any of them
// may have been replaced by something that is not a file: a FIFO would block
// the reading thread in open() until a writer appears, a device may never
// end, a socket cannot be opened at all. So the file is opened without
// blocking, checked to be a regular file on the descriptor it was opened
// with (no window for a swap between a check and the open), and read no
// further than the caller's cap.
namespace zorlin::fileRead
{
enum class Status
{
    ok,
    missing,
    notRegular,  // a FIFO, a device, a socket, a folder
    tooLarge,
    unreadable,  // no permission, an I/O error
};

struct Result
{
    Status status = Status::unreadable;
    // Why it could not be read, for a message; empty when read.
    juce::String problem;

    bool ok() const noexcept { return status == Status::ok; }
};

// The whole of `file` into `data` (replaced, empty on failure) when it is a
// regular file of at most maxBytes bytes. A file that grows past the cap
// while it is read counts as too large.
Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);

// What a file is now, to tell whether it changed since it was last read:
// device, inode, size and modification time to the nanosecond. A rewrite
// through a new file renamed into place changes the inode even within the
// clock's resolution. A file that cannot be examined has size -1 and never
// equals what was seen before.
struct Identity
{
    juce::uint64 device = 0, inode = 0;
    juce::int64 size = -1, modifiedNs = 0;

    static Identity of (const juce::File& file);
    bool known() const noexcept { return size >= 0; }
    // Whether a later change must show in the identity. The file system
    // stamps times in coarse ticks, so a file written again within the tick
    // of a read, to the same size (and, after a rename, perhaps the inode
    // just freed), would look unchanged: what was read of a file modified in
    // the last two seconds is not to be kept.
    bool settled() const;
    bool operator== (const Identity& other) const noexcept
    {
        return known() && device == other.device && inode == other.inode && size == other.size
            && modifiedNs == other.modifiedNs;
    }
    bool operator!= (const Identity& other) const noexcept { return ! operator== (other); }
};

// At most maxBytes from the start of a regular file, without refusing a
// longer one: what a listing needs of a large file's head. `complete` says
// whether the whole file was read.
Result readHead (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data, bool& complete);
} // namespace zorlin::fileRead
