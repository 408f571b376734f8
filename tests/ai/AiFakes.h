#pragma once

// The outside parties of the assistant's clients as real programs: an HTTP AI
// service (a python3 server on a loopback address) and the Codex agent (a
// python3 script named "codex", first on PATH). Both are scripted per test
// and record what reached them. See tests/ai/fakes/ for the scripts.

#include "ai/JsonText.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace ai_fakes
{

inline juce::File fakes()
{
    return juce::File (TIDEWELL_AI_FAKES);
}

// python3 by absolute path: the fake agent's "#!" line needs one.
inline juce::String python()
{
    juce::StringArray places { "/usr/bin/python3" };
    const auto* path = std::getenv ("PATH");
    for (const auto& entry : juce::StringArray::fromTokens (path != nullptr ? path : "", ":", ""))
        if (entry.startsWithChar ('/'))
            places.add (juce::File (entry).getChildFile ("python3").getFullPathName());
    for (const auto& place : places)
        if (juce::File (place).existsAsFile())
            return place;
    return "python3";
}

// Sets or unsets an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variable, std::optional<juce::String> value) : name (variable)
    {
        if (const auto* old = std::getenv (name))
            previous = juce::String (old);
        if (value)
            ::setenv (name, value->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<juce::String> previous;
};

// A fresh folder of the system's temp folder (mode 0700), removed with all
// it holds at the end.
class TempFolder
{
public:
    TempFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tidewell-test-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (juce::String (pattern));
    }

    ~TempFolder()
    {
        if (folder != juce::File())
        {
            // Tests may leave folders without the owner's write bit.
            ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
            folder.deleteRecursively (false);
        }
    }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    juce::File folder;
};

// The lines of a JSON-lines file, parsed.
inline std::vector<juce::var> jsonLines (const juce::File& file)
{
    std::vector<juce::var> lines;
    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        if (line.isNotEmpty())
            lines.push_back (juce::JSON::parse (line));
    return lines;
}

inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    for (const auto& [name, value] : members)
        o->setProperty (name, value);
    return result;
}

// What a fake server sends for one request (see fake_ai_server.py for the
// other members).
inline juce::var answer (int status, const juce::String& body = {})
{
    return object ({ { "status", status }, { "body", body } });
}

// A chat-completions answer whose message content is `content`.
inline juce::String chatEnvelope (const juce::String& content)
{
    const auto message = object ({ { "role", "assistant" }, { "content", content } });
    return zorlin::ai::toJsonLine (object ({ { "choices", juce::Array<juce::var> { object ({ { "message", message } }) } } }));
}

// A Claude Messages answer with these content parts.
inline juce::String messagesEnvelope (const juce::Array<juce::var>& parts)
{
    return zorlin::ai::toJsonLine (object ({ { "type", "message" }, { "content", parts } }));
}

inline juce::var textPart (const juce::String& text)
{
    return object ({ { "type", "text" }, { "text", text } });
}

// A scripted HTTP AI service on 127.0.0.1 (or ::1), port chosen by the
// system. Killed, with every connection it holds, when destroyed.
class FakeAiServer
{
public:
    explicit FakeAiServer (std::initializer_list<juce::var> answers, const juce::String& host = "127.0.0.1") : bound (host)
    {
        juce::Array<juce::var> responses;
        for (const auto& a : answers)
            responses.add (a);
        const auto script = temp.folder.getChildFile ("script.json");
        script.replaceWithText (zorlin::ai::toJsonLine (object ({ { "responses", responses } })), false, false, nullptr);
        if (! process.start (juce::StringArray { python(), fakes().getChildFile ("fake_ai_server.py").getFullPathName(),
                                                 script.getFullPathName(), log().getFullPathName(), host },
                             juce::ChildProcess::wantStdOut))
            return;

        juce::String first;
        char c = 0;
        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            first << juce::String::charToString ((juce::juce_wchar) (unsigned char) c);
        if (first.startsWith ("PORT "))
            port = first.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        else
            failure = first;
    }

    ~FakeAiServer()
    {
        stop();
    }

    FakeAiServer (const FakeAiServer&) = delete;
    FakeAiServer& operator= (const FakeAiServer&) = delete;

    void stop()
    {
        if (process.isRunning())
            process.kill();
        process.waitForProcessToFinish (5000);
    }

    // "http://127.0.0.1:<port>" (or "http://[::1]:<port>") followed by `path`.
    juce::String url (const juce::String& path) const
    {
        const auto host = bound.containsChar (':') ? "[" + bound + "]" : bound;
        return "http://" + host + ":" + juce::String (port) + path;
    }

    // Every request received so far, in order: {method, path, headers, body}.
    std::vector<juce::var> requests() const
    {
        return jsonLines (log());
    }

    // A request's headers, in order, whose names are among `names` (compared
    // ignoring case), each as "Name: value".
    static juce::StringArray headers (const juce::var& request, const juce::StringArray& names)
    {
        juce::StringArray found;
        if (const auto* all = request["headers"].getArray())
            for (const auto& header : *all)
                if (names.contains (header[0].toString(), true))
                    found.add (header[0].toString() + ": " + header[1].toString());
        return found;
    }

    int port = 0;
    juce::String failure;

private:
    juce::File log() const
    {
        return temp.folder.getChildFile ("requests.jsonl");
    }

    TempFolder temp;
    juce::String bound;
    juce::ChildProcess process;
};

// True while `pid` runs: a zombie waiting for its parent to collect it has
// ended (told apart where /proc shows process states).
inline bool running (int pid)
{
    if (pid <= 0 || ::kill (pid, 0) != 0)
        return false;
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto state = stat.fromLastOccurrenceOf (") ", false, false).substring (0, 1);
    return state != "Z" && state != "X";
}

// A process as the assistant's owner records name it: its pid and its start
// time in clock ticks, field 22 of its /proc stat line. Empty when gone.
inline juce::String ownerText (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
    return fields.size() < 20 ? juce::String() : juce::String (pid) + " " + fields[19];
}

// The owner text of a process that has ended (and been reaped).
inline juce::String goneOwner()
{
    const auto pid = ::fork();
    if (pid == 0)
        ::_exit (0);
    // Until it is reaped its stat line is still there.
    const auto owner = ownerText (pid);
    while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}
    return owner;
}

// A process of its own that runs until destroyed: another copy of the app
// stands in for it.
struct OtherProcess
{
    OtherProcess()
    {
        pid = ::fork();
        if (pid == 0)
        {
            ::execl ("/bin/sleep", "sleep", "300", (char*) nullptr);
            ::_exit (127);
        }
        owner = ownerText (pid);
    }

    ~OtherProcess()
    {
        ::kill (pid, SIGKILL);
        while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}
    }

    OtherProcess (const OtherProcess&) = delete;
    OtherProcess& operator= (const OtherProcess&) = delete;

    pid_t pid = -1;
    juce::String owner;
};

// Every living process whose command line names something inside `folder`
// (a fake agent's folder: its program and whatever it forked, which keeps
// the command line), found by scanning /proc; zombies have ended.
inline std::vector<int> processesNaming (const juce::File& folder)
{
    std::vector<int> found;
    const auto needle = folder.getFullPathName() + "/";
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto pid = entry.getFileName().getIntValue();
        if (pid <= 0 || juce::String (pid) != entry.getFileName() || pid == (int) ::getpid())
            continue;
        juce::MemoryBlock bytes;
        if (! entry.getChildFile ("cmdline").loadFileAsData (bytes))
            continue;
        for (size_t i = 0; i < bytes.getSize(); ++i)
            if (bytes[i] == 0)
                bytes[i] = ' ';
        if (bytes.toString().contains (needle) && running (pid))
            found.push_back (pid);
    }
    return found;
}

// The fake agent, as "codex" in a fresh folder put first on PATH for the
// life of the object, doing what `script` says (see fake_codex.py).
class FakeCodex
{
public:
    explicit FakeCodex (const juce::var& script) : path ("PATH", folder().getFullPathName() + ":" + currentPath())
    {
        const auto source = fakes().getChildFile ("fake_codex.py").loadFileAsString();
        program().replaceWithText ("#!" + python() + "\n" + source, false, false, nullptr);
        ::chmod (program().getFullPathName().toRawUTF8(), 0755);
        setScript (script);
    }

    void setScript (const juce::var& script) const
    {
        folder().getChildFile ("script.json").replaceWithText (zorlin::ai::toJsonLine (script), false, false, nullptr);
    }

    juce::File folder() const
    {
        return temp.folder;
    }

    juce::File program() const
    {
        return folder().getChildFile ("codex");
    }

    // One record per run, in order: {argv, stdin, cwd, pid, pgid, children,
    // modes, schema}.
    std::vector<juce::var> records() const
    {
        return jsonLines (folder().getChildFile ("records.jsonl"));
    }

    // Every process of every run, the fakes and what they started.
    std::vector<int> processes() const
    {
        std::vector<int> pids;
        for (const auto& r : records())
        {
            pids.push_back ((int) r["pid"]);
            if (const auto* children = r["children"].getArray())
                for (const auto& child : *children)
                    pids.push_back ((int) child);
        }
        return pids;
    }

private:
    static juce::String currentPath()
    {
        const auto* value = std::getenv ("PATH");
        return value != nullptr ? juce::String (value) : juce::String ("/usr/bin:/bin");
    }

    TempFolder temp;
    ScopedEnvironment path;
};

} // namespace ai_fakes
