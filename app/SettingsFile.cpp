#include "app/SettingsFile.h"

#include "engine/FileRead.h"
#include "engine/FileWrite.h"
#include "engine/PluginProcessor.h"
#include "engine/XmlReader.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlin::settingsFile
{
namespace
{
    // The characters MemoryBlock::toBase64Encoding writes, in value order.
    constexpr const char* base64Alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    bool isBase64Char (char c)
    {
        static const auto inAlphabet = []
        {
            std::array<bool, 256> table {};
            for (const auto* p = base64Alphabet; *p != 0; ++p)
                table[(unsigned char) *p] = true;
            return table;
        }();
        return inAlphabet[(unsigned char) c];
    }

    xml::Limits fileLimits()
    {
        xml::Limits limits;
        limits.maxBytes = (size_t) maxBytes();
        return limits;
    }

    // What PropertiesFile does with a value on its next save: text that
    // starts, after white space, with '<' goes through JUCE's recursive
    // parser, so it must be XML this reader takes.
    bool parsedAsXmlByJuce (const juce::String& value)
    {
        return value.trimStart().startsWithChar ('<');
    }

    juce::String problemWithValue (const juce::XmlElement& value)
    {
        const auto name = value.getStringAttribute ("name");
        const auto text = value.getStringAttribute ("val");

        if (value.getFirstChildElement() == nullptr && parsedAsXmlByJuce (text))
        {
            const auto utf8 = text.toUTF8();
            juce::String error;
            if (xml::readElement (utf8.getAddress(), std::strlen (utf8.getAddress()), fileLimits(), &error) == nullptr)
                return "the value of \"" + name + "\" is unreadable XML: " + error;
        }

        if (name == "filterState")
        {
            juce::MemoryBlock state;
            if (! decodeState (text, state))
                return "the saved state is not a plain size followed by the data it stands for";
            if (! ZorlinProcessor::isRestorableState (state.getData(), (int) state.getSize()))
                return "the saved state is not a readable patch";
        }
        return {};
    }

    // ISO 8601's basic form, which has no colon: file systems and Finder
    // take it as it is.
    juce::String isoBasicUtc (juce::Time t)
    {
        const auto seconds = (std::time_t) (t.toMilliseconds() / 1000);
        std::tm utc {};
        char text[32] {};
        if (::gmtime_r (&seconds, &utc) == nullptr || std::strftime (text, sizeof (text), "%Y%m%dT%H%M%SZ", &utc) == 0)
            return juce::String (t.toMilliseconds());
        return text;
    }

    enum class CopyResult { copied, nameTaken, failed };

    // A byte-for-byte copy under a name nobody holds: O_EXCL refuses an
    // existing file, so nothing is ever overwritten.
    CopyResult copyExclusively (const juce::File& from, const juce::File& to)
    {
        // Without blocking, and only a regular file: a FIFO has no bytes to
        // keep and would hold the thread until someone writes to it.
        const int in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (in < 0)
            return CopyResult::failed;
        struct stat info {};
        if (::fstat (in, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (in);
            return CopyResult::failed;
        }
        ::fcntl (in, F_SETFL, ::fcntl (in, F_GETFL) & ~O_NONBLOCK);
        const int out = ::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (out < 0)
        {
            const auto taken = errno == EEXIST;
            ::close (in);
            return taken ? CopyResult::nameTaken : CopyResult::failed;
        }

        bool ok = true;
        char buffer[1 << 16];
        while (ok)
        {
            const auto got = ::read (in, buffer, sizeof (buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                ok = got == 0;
                break;
            }
            for (ssize_t done = 0; done < got && ok;)
            {
                const auto put = ::write (out, buffer + done, (size_t) (got - done));
                if (put < 0 && errno == EINTR)
                    continue;
                ok = put > 0;
                done += ok ? put : 0;
            }
        }
        ok = ::fsync (out) == 0 && ok;
        ok = ::close (out) == 0 && ok;
        ::close (in);
        if (! ok)
            ::unlink (to.getFullPathName().toRawUTF8());
        return ok ? CopyResult::copied : CopyResult::failed;
    }

    // How long ago a temporary file was last written for it to be taken for
    // what an ended save left. A save in progress (another running copy's:
    // the preferences file is shared by all of them) writes its temporary
    // file from the moment it makes it and renames it moments after the
    // last byte, so it is never this old. The age alone decides, not
    // whether the process that made the file still runs: in a home folder
    // that two machines share over the network, a process id tells nothing
    // about the other machine's processes. An hour leaves room for a slow
    // network disk and for clocks that differ between machines (a time
    // ahead of this clock is never old), and a leftover kept longer costs
    // nothing, as nothing reads it.
    constexpr std::time_t leftoverAge = 60 * 60;

    // Removes the files in `folder` whose names `isTemporary` takes and that
    // are old enough to be leftovers; a link is never followed nor removed.
    // How many went.
    template <typename NamePredicate>
    int removeLeftovers (const juce::File& folder, NamePredicate isTemporary)
    {
        const auto now = std::time (nullptr);
        int removed = 0;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        {
            struct stat info {};
            if (! isTemporary (f.getFileName()) || ::lstat (f.getFullPathName().toRawUTF8(), &info) != 0
                || S_ISLNK (info.st_mode) || now - info.st_mtime < leftoverAge)
                continue;
            if (f.deleteFile())
                ++removed;
        }
        return removed;
    }

    // Gives the file a new name beside it without replacing anything: a hard
    // link under the new name, then the old name removed; where the file
    // system has no hard links, an exclusive copy instead. `copy` is set
    // once a copy exists under the new name, even if the old name could not
    // be removed; the result says whether it was.
    bool moveAside (const juce::File& file, juce::Time now, juce::File& copy)
    {
        const auto stem = file.getFileName() + ".unreadable-" + isoBasicUtc (now);
        for (int n = 1; n <= 1000; ++n)
        {
            const auto target = file.getSiblingFile (n == 1 ? stem : stem + "-" + juce::String (n));
            const auto from = file.getFullPathName().toRawUTF8();
            if (::link (from, target.getFullPathName().toRawUTF8()) != 0)
            {
                if (errno == EEXIST)
                    continue;
                const auto copied = copyExclusively (file, target);
                if (copied == CopyResult::nameTaken)
                    continue;
                if (copied == CopyResult::failed)
                    return false;
            }
            copy = target;
            return ::unlink (from) == 0 || errno == ENOENT;
        }
        return false;
    }
} // namespace

juce::int64 maxBytes()
{
    const auto state = (juce::int64) xml::Limits {}.maxBytes;
    return state / 3 * 4 + (1 << 20);
}

bool decodeState (const juce::String& text, juce::MemoryBlock& state)
{
    const auto* p = text.toRawUTF8();
    const auto* dot = std::strchr (p, '.');
    if (dot == nullptr || dot == p || dot - p > 10)
        return false;

    juce::int64 size = 0;
    for (const auto* c = p; c != dot; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        size = size * 10 + (*c - '0');
    }

    juce::int64 chars = 0;
    for (const auto* c = dot + 1; *c != 0; ++c, ++chars)
        if (! isBase64Char (*c))
            return false;

    // Each character carries six bits; the size may not claim more bytes
    // than that, so the block JUCE allocates is bounded by the text itself.
    if (size > INT_MAX || size > chars * 6 / 8)
        return false;

    juce::MemoryBlock decoded;
    if (! decoded.fromBase64Encoding (text))
        return false;
    state.swapWith (decoded);
    return true;
}

juce::String problemWith (const void* data, size_t numBytes)
{
    juce::String error;
    const auto document = xml::readElement (data, numBytes, fileLimits(), &error);
    if (document == nullptr)
        return "the file is not readable XML: " + error;
    if (! document->hasTagName ("PROPERTIES"))
        return "the file holds <" + document->getTagName() + ">, not settings";

    for (const auto* value : document->getChildWithTagNameIterator ("VALUE"))
        if (const auto problem = problemWithValue (*value); problem.isNotEmpty())
            return problem;
    return {};
}

juce::String problemWith (const juce::File& file, juce::int64 largestFile)
{
    // A dangling link reads as missing here, and JUCE too finds no file.
    if (! file.exists() && ! file.isSymbolicLink())
        return {};

    juce::MemoryBlock bytes;
    const auto read = fileRead::read (file, largestFile, bytes);
    if (read.status == fileRead::Status::missing)
        return {};
    if (! read.ok())
        return "the file cannot be used: " + read.problem;
    return problemWith (bytes.getData(), bytes.getSize());
}

juce::String problemWith (const juce::File& file)
{
    return problemWith (file, maxBytes());
}

Outcome setAsideIfUnreadable (const juce::File& file, juce::Time now)
{
    return setAsideIfUnreadable (file, now, maxBytes());
}

Outcome setAsideIfUnreadable (const juce::File& file, juce::Time now, juce::int64 largestFile)
{
    Outcome outcome;
    outcome.problem = problemWith (file, largestFile);
    if (outcome.problem.isEmpty())
        return outcome;

    // A settings file kept as a link (in a dotfiles folder) stays a link:
    // the file it shows is set aside beside that file, and the fresh session
    // is saved through the link. A link that loops is itself set aside.
    outcome.stillThere = ! moveAside (fileWrite::realTarget (file), now, outcome.copy);
    return outcome;
}

juce::String save (juce::PropertiesFile& settings)
{
    juce::XmlElement doc ("PROPERTIES");
    {
        const juce::ScopedLock lock (settings.getLock());
        const auto& all = settings.getAllProperties();
        for (int i = 0; i < all.size(); ++i)
        {
            auto* e = doc.createNewChildElement ("VALUE");
            e->setAttribute ("name", all.getAllKeys()[i]);
            const auto& value = all.getAllValues()[i];
            // Stored as an element where JUCE would store it so (the device
            // setup), read by our reader; anything else as text.
            std::unique_ptr<juce::XmlElement> child;
            if (parsedAsXmlByJuce (value))
            {
                const auto utf8 = value.toUTF8();
                child = xml::readElement (utf8.getAddress(), std::strlen (utf8.getAddress()), fileLimits());
            }
            if (child != nullptr)
                e->addChildElement (child.release());
            else
                e->setAttribute ("val", value);
        }
    }

    juce::MemoryOutputStream text;
    doc.writeTo (text, {});
    const auto written = fileWrite::replace (settings.getFile(), text.getData(), text.getDataSize());
    if (written.ok())
        settings.setNeedsToBeSaved (false);
    return written.problem;
}

int removeInterruptedSaves (const juce::File& file)
{
    const auto prefix = file.getFileNameWithoutExtension() + "_temp";
    const auto suffix = file.getFileExtension();
    const auto isJucesTemporary = [&] (const juce::String& name)
    {
        const auto middle = name.substring (prefix.length(), name.length() - suffix.length());
        return name.startsWith (prefix) && name.endsWith (suffix) && middle.isNotEmpty()
            && middle.containsOnly ("0123456789abcdefABCDEF_");
    };

    auto removed = removeLeftovers (file.getParentDirectory(), [&] (const juce::String& name)
                                    { return isJucesTemporary (name) || fileWrite::isTemporaryFor (file, name); });

    // A settings file that is a link is saved through it, with the checked
    // writer's temporary files beside the file the link shows.
    const auto real = fileWrite::realTarget (file);
    if (real != file)
        removed += removeLeftovers (real.getParentDirectory(),
                                    [&] (const juce::String& name) { return fileWrite::isTemporaryFor (real, name); });
    return removed;
}
} // namespace zorlin::settingsFile
