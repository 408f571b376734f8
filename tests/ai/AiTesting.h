#pragma once

// Helpers of the assistant's tests: connections in one line, and damaged
// versions of the assistant's XML files.

#include "ai/AiPatchJob.h"
#include "ai/Connection.h"
#include "tests/support/Deadlines.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace ai_testing
{

inline zorlin::ai::Connection connection (int kind, const juce::String& endpoint, const juce::String& model = "m",
                                          const juce::String& key = {})
{
    zorlin::ai::Connection c;
    c.kind = kind;
    c.endpoint = endpoint;
    c.model = model;
    c.key = key;
    return c;
}

// A damaged file, written with the given root element name where the damage
// leaves one; each would read as kind 1 or random on if it were accepted.
struct Damage
{
    const char* why;
    std::function<void (const juce::File&, const juce::String& root)> write;
};

// The text of a written file with JUCE's line wrapping between attributes
// undone: every run of blanks outside quoted values becomes one blank.
inline juce::String oneLine (const juce::String& text)
{
    juce::String result;
    bool quoted = false, blank = false;
    for (auto c : text)
    {
        if (! quoted && juce::CharacterFunctions::isWhitespace (c))
        {
            blank = true;
            continue;
        }
        if (blank && result.isNotEmpty())
            result << ' ';
        blank = false;
        quoted = quoted != (c == '"');
        result << juce::String::charToString (c);
    }
    return result;
}

inline void writeBytes (const juce::File& file, const void* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);
}

inline const std::vector<Damage>& damages()
{
    static const std::vector<Damage> all {
        { "empty", [] (const juce::File& f, const juce::String&) { writeBytes (f, "", 0); } },
        { "truncated",
          [] (const juce::File& f, const juce::String& root) {
              const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " kind=\"1\" random=\"1\" id=\"0123";
              writeBytes (f, text.toRawUTF8(), text.getNumBytesAsUTF8());
          } },
        { "binary",
          [] (const juce::File& f, const juce::String&) {
              juce::MemoryBlock bytes (4096);
              juce::Random (43).fillBitsRandomly (bytes.getData(), bytes.getSize());
              writeBytes (f, bytes.getData(), bytes.getSize());
          } },
        { "50 MB, well-formed",
          [] (const juce::File& f, const juce::String& root) {
              f.getParentDirectory().createDirectory();
              f.deleteFile();
              juce::FileOutputStream out (f);
              out << "<" << root << " kind=\"1\" random=\"1\" id=\"0123456789abcdef0123456789abcdef\" prompt=\"";
              const juce::String block = juce::String::repeatedString ("a", 1 << 20);
              for (int i = 0; i < 50; ++i)
                  out << block;
              out << "\"/>";
          } },
        { "nested 100,000 deep",
          [] (const juce::File& f, const juce::String& root) {
              juce::MemoryOutputStream out;
              out << "<" << root << " kind=\"1\" random=\"1\">";
              for (int i = 0; i < 100000; ++i)
                  out << "<a>";
              for (int i = 0; i < 100000; ++i)
                  out << "</a>";
              out << "</" << root << ">";
              writeBytes (f, out.getData(), out.getDataSize());
          } },
        { "a folder", [] (const juce::File& f, const juce::String&) { f.createDirectory(); } },
    };
    return all;
}

// Whether the last living job ended only after `drop` (which lets go of it)
// had returned, that is whether `drop` left the job's thread running instead
// of waiting for it. A watcher notes the first moment it sees no job alive,
// which is never before the job really ended. A job that is let go notices
// within a poll of its client (tens of milliseconds), so `drop` must let go
// of it last: slow work after that, on a busy machine, reads as waiting.
inline bool jobOutlives (const std::function<void()>& drop)
{
    std::atomic<double> endedAt { 0.0 };
    std::atomic<bool> watching { true };
    std::thread watcher ([&] {
        while (watching.load() && zorlin::AiPatchJob::living() > 0)
            std::this_thread::yield();
        endedAt = juce::Time::getMillisecondCounterHiRes();
    });
    drop();
    const auto returnedAt = juce::Time::getMillisecondCounterHiRes();
    const auto end = returnedAt + deadlines::eventMs;
    while (endedAt.load() == 0.0 && juce::Time::getMillisecondCounterHiRes() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    watching = false;
    watcher.join();
    return zorlin::AiPatchJob::living() == 0 && endedAt.load() > returnedAt;
}

} // namespace ai_testing
