// The checked read every outside file goes through: what sits in a file's
// place may be a FIFO, a device, a socket or a folder, and none of them may
// block the reading thread or be taken for a file.

#include "engine/FileRead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
namespace fr = zorlin::fileRead;

// Each test gets a fresh folder at a unique temporary path, made in SetUp and deleted with all its
// contents in TearDown.
struct FileRead : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File dir;

    void SetUp() override
    {
        dir = folder.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File fileOf (const char* name, size_t bytes)
    {
        const auto f = dir.getChildFile (name);
        // The file holds `bytes` copies of 'x', so its size is exact: fileOf ("over", 1001) is one
        // byte past a cap of 1000.
        std::string text (bytes, 'x');
        // replaceWithData of no bytes deletes the file.
        EXPECT_TRUE (bytes == 0 ? f.create().wasOk() : f.replaceWithData (text.data(), text.size()));
        return f;
    }

    // Makes a named pipe at that path, open only to its owner; a plain blocking open for reading
    // would wait until a writer appears.
    juce::File fifo (const char* name)
    {
        const auto f = dir.getChildFile (name);
        EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
        return f;
    }

    // Reads on another thread and waits with a wide deadline: a read that
    // blocks in open() is reported as such, then released by a writer so the
    // test ends.
    fr::Result readWithin (const juce::File& f, juce::int64 cap, juce::MemoryBlock& data)
    {
        // The lambda captures by reference, which holds because pending.get() below always waits
        // for the read before this frame ends.
        auto pending = std::async (std::launch::async, [&] { return fr::read (f, cap, data); });
        if (pending.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
        {
            ADD_FAILURE() << "awaited: the read of " << f.getFullPathName() << " to return; it blocked";
            // Opening the FIFO for writing gives the stuck reader a writer, so its open returns
            // and pending.get() does not hang the test.
            const int w = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (w >= 0)
                ::close (w);
        }
        return pending.get();
    }
};
} // namespace

TEST_F (FileRead, ReadsRegularFilesUpToTheirCapAndRefusesEverythingElse)
{
    const auto socketFile = dir.getChildFile ("socket");
    const int sock = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (sock, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    socketFile.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    ASSERT_EQ (::bind (sock, (sockaddr*) &address, sizeof (address)), 0);

    // The link checks that the read looks at what a link leads to, not at the link itself.
    const auto link = dir.getChildFile ("link-to-fifo");
    const auto pipe = fifo ("pipe");
    ASSERT_TRUE (pipe.createSymbolicLink (link, true));

    struct Case
    {
        const char* what;
        juce::File file;
        juce::int64 cap;
        fr::Status expected;
        size_t bytesRead;
    };
    // Every case uses a cap of 1000: the file of exactly 1000 bytes passes, 1001 is too large, and
    // every refused case must leave no bytes read.
    const Case cases[] {
        { "a file of exactly the cap", fileOf ("exact", 1000), 1000, fr::Status::ok, 1000 },
        { "an empty file", fileOf ("empty", 0), 1000, fr::Status::ok, 0 },
        { "one byte past the cap", fileOf ("over", 1001), 1000, fr::Status::tooLarge, 0 },
        { "a missing file", dir.getChildFile ("nothing"), 1000, fr::Status::missing, 0 },
        { "a FIFO without a writer", pipe, 1000, fr::Status::notRegular, 0 },
        { "a link to a FIFO", link, 1000, fr::Status::notRegular, 0 },
        { "a character device", juce::File ("/dev/zero"), 1000, fr::Status::notRegular, 0 },
        { "a socket", socketFile, 1000, fr::Status::notRegular, 0 },
        { "a folder", dir, 1000, fr::Status::notRegular, 0 },
    };

    for (const auto& c : cases)
    {
        // Five stale bytes in the block show that each read replaces or empties it: a refused read
        // ends with 0 bytes, not 5.
        juce::MemoryBlock data ("stale", 5);
        const auto result = readWithin (c.file, c.cap, data);
        EXPECT_EQ (result.status, c.expected) << c.what << ": " << result.problem;
        EXPECT_EQ (data.getSize(), c.bytesRead) << c.what;
        // A problem text is required exactly when the read fails.
        EXPECT_EQ (result.ok(), result.problem.isEmpty()) << c.what;
    }
    ::close (sock);
}

TEST_F (FileRead, AHeadIsTheFileStartWithoutRefusingALongFile)
{
    const auto f = dir.getChildFile ("long");
    // The repeating alphabet lets memcmp catch bytes taken from the wrong place, not just a wrong
    // length.
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += (char) ('a' + i % 26);
    ASSERT_TRUE (f.replaceWithData (text.data(), text.size()));

    juce::MemoryBlock data;
    // Set to true first, so the false that follows can only come from readHead.
    bool complete = true;
    ASSERT_TRUE (fr::readHead (f, 70000, data, complete).ok());
    EXPECT_FALSE (complete);
    ASSERT_EQ (data.getSize(), 70000u);
    EXPECT_EQ (std::memcmp (data.getData(), text.data(), 70000), 0);

    // A head as long as the whole file reads all 100000 bytes and reports it complete.
    ASSERT_TRUE (fr::readHead (f, 100000, data, complete).ok());
    EXPECT_TRUE (complete);
    EXPECT_EQ (data.getSize(), 100000u);

    // A head read refuses a FIFO too; no writer is opened here, so it must not block in open().
    EXPECT_EQ (fr::readHead (fifo ("pipe"), 10, data, complete).status, fr::Status::notRegular);
}
