/*
 * Runs the Codex command-line agent as a child process group, either to ask it for a patch or to
 * check its sign-in, and turns what it leaves behind into a Response or a message. request checks
 * the model and locates the executable. It then creates a per-request private folder and the
 * workspace, and writes the prompt and reply schema into that folder. Next it starts the agent and
 * polls every 40 ms until the agent exits, is cancelled, hits its deadline or grows its log too
 * large. After the loop it reads response.json or the log tail before ending the group, then
 * expands the reply or maps the log to a message. checkConnection follows the same start, poll and
 * end pattern on the output of "login status".
 */
#include "ai/CodexPatchClient.h"

#include "ai/Candidate.h"
#include "ai/JsonText.h"
#include "ai/PrivateFolders.h"
#include "ai/ProcessGroup.h"
#include "ai/Prompt.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlin::ai
{

namespace
{
    constexpr int pollMs = 40;
    // 4 MiB. A log larger than this stops the poll loop, and a failed run's log is read from its
    // last 4 MiB only.
    constexpr juce::int64 maxLogBytes = 4194304;
    // 512 KiB. The response file is read up to one byte past this, so an oversized reply can be
    // told from one that is exactly at the limit.
    constexpr juce::int64 maxResponseBytes = 524288;
    // 64 KiB cap on the collected output of the sign-in check.
    constexpr size_t maxCheckOutputBytes = 65536;

    CodexPatchClient::Response failure (const juce::String& message)
    {
        // A failed Response, with a void patch and the message to show.
        return { {}, message };
    }

    double now()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    // The agent reads Windows-style line breaks the same on every system;
    // a prompt pasted from elsewhere may mix the two, or hold a lone CR.
    juce::String withCrLf (const juce::String& text)
    {
        // Order matters: CRLF is collapsed to LF first so it is not doubled. For example,
        // "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
        return text.replace ("\r\n", "\n").replace ("\r", "\n").replace ("\n", "\r\n");
    }

    // A new file of the request folder, written whole; false on any failure.
    bool writeNewFile (const juce::File& file, const juce::String& text)
    {
        // O_EXCL with O_NOFOLLOW makes the open fail if anything, including a symlink, already
        // sits at the path. Mode 0600 leaves the file readable by its owner only.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const auto* data = text.toRawUTF8();
        auto left = text.getNumBytesAsUTF8();
        bool ok = true;
        while (left > 0 && ok)
        {
            // write may take only part of the buffer, so the loop advances past what was written
            // and tries again with the rest.
            const auto written = ::write (fd, data, left);
            if (written > 0)
            {
                data += written;
                left -= (size_t) written;
            }
            else
            {
                // A zero-byte write or any error other than EINTR ends the loop as a failure;
                // EINTR retries.
                ok = written < 0 && errno == EINTR;
            }
        }
        // A failed close counts as failure even when every write succeeded.
        return ::close (fd) == 0 && ok;
    }

    // The size of a regular file that is not a link, or -1.
    juce::int64 regularFileSize (const juce::File& file)
    {
        struct stat info {};
        // lstat, not stat, so a symlink yields -1 rather than the size of its target.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return -1;
        return (juce::int64) info.st_size;
    }

    // Up to `limit` bytes of a regular file: from its end when `tail`, else
    // from its start. Empty when it cannot be read.
    juce::MemoryBlock readFile (const juce::File& file, juce::int64 limit, bool tail)
    {
        juce::MemoryBlock bytes;
        // O_NONBLOCK keeps the open from waiting on a FIFO; the fstat check below then reads
        // nothing from anything that is not a regular file.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return bytes;
        struct stat info {};
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
        {
            // In tail mode only the last `limit` bytes are read. For example, a 5 MiB log with a 4
            // MiB limit is read from offset 1 MiB.
            if (tail && info.st_size > limit)
                ::lseek (fd, (off_t) (info.st_size - limit), SEEK_SET);
            char block[65536];
            while ((juce::int64) bytes.getSize() < limit)
            {
                // Each read asks for at most the 64 KiB block or what remains up to the limit,
                // whichever is smaller.
                const auto wanted = (size_t) juce::jmin ((juce::int64) sizeof (block), limit - (juce::int64) bytes.getSize());
                const auto count = ::read (fd, block, wanted);
                if (count > 0)
                    bytes.append (block, (size_t) count);
                else if (count == 0 || errno != EINTR)
                    break;
            }
        }
        ::close (fd);
        return bytes;
    }

    // Output as text. Broken UTF-8 (a log cut mid-character, or binary
    // noise) keeps its plain ASCII, which is all the message rules look at.
    juce::String textOf (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        if (isUtf8 (data, bytes.getSize()))
            return juce::String::fromUTF8 (data, (int) bytes.getSize());

        juce::MemoryBlock plain;
        // Invalid UTF-8: every byte at or above 0x80 is dropped and the ASCII bytes are kept in
        // order.
        for (size_t i = 0; i < bytes.getSize(); ++i)
            if ((unsigned char) data[i] < 0x80)
                plain.append (data + i, 1);
        return juce::String::fromUTF8 (static_cast<const char*> (plain.getData()), (int) plain.getSize());
    }

    juce::StringArray agentArguments (const juce::File& agent, const juce::File& workspace, const juce::File& folder,
                                      const juce::String& model)
    {
        // schema.json and response.json name files in the request folder. request writes the first
        // before the start and reads the second after a clean exit.
        juce::StringArray arguments { agent.getFullPathName(),
                                      "--no-daemon", "exec", "--json", "--ignore-user-config", "--ignore-rules",
                                      "--ephemeral", "--skip-git-repo-check", "--sandbox", "read-only", "--color", "never",
                                      "-C", workspace.getFullPathName(),
                                      "--output-schema", folder.getChildFile ("schema.json").getFullPathName(),
                                      "--output-last-message", folder.getChildFile ("response.json").getFullPathName(),
                                      "-c", "approval_policy=\"never\"", "-c", "web_search=\"disabled\"",
                                      "-c", "project_doc_max_bytes=0", "-c", "model_reasoning_effort=\"low\"",
                                      "--model", model };
        // Every tool and outside reach the agent has, off: it only writes JSON.
        for (const auto* feature : { "shell_tool", "unified_exec", "shell_snapshot", "apps", "plugins", "hooks",
                                     "computer_use", "browser_use", "browser_use_external", "in_app_browser",
                                     "image_generation", "view_image", "memories", "multi_agent", "multi_agent_v2",
                                     "goals", "code_mode_host", "skill_mcp_dependency_install" })
        {
            arguments.add ("--disable");
            arguments.add (feature);
        }
        // Appended after the disable list, so "-" is the last argument.
        arguments.addArray (juce::StringArray { "--enable", "skip_host_skill_discovery", "-" });
        return arguments;
    }

    // The request's private folder, removed with everything in it (links
    // not followed) on every path out of the request.
    struct RequestFolder
    {
        // An empty File means the folder was never created, so there is nothing to delete. Passing
        // false keeps links from being followed during removal.
        ~RequestFolder()
        {
            if (folder != juce::File())
                folder.deleteRecursively (false);
        }

        juce::File folder;
    };

    // The reply the agent left in response.json, read up to one byte beyond
    // the limit so that an oversized one shows as such.
    CodexPatchClient::Response readResponse (const juce::MemoryBlock& bytes)
    {
        // The caller reads at most maxResponseBytes + 1 bytes, so a size of 524289 means the file
        // was larger than allowed.
        if ((juce::int64) bytes.getSize() > maxResponseBytes)
            return failure ("Codex returned an oversized patch.");

        juce::var reply;
        // Any fault other than none fails, with the parse limit set to the same cap.
        if (readJsonObject (bytes.getData(), bytes.getSize(), (size_t) maxResponseBytes, reply) != JsonFault::none)
            return failure ("Codex returned an unreadable patch. Try again.");

        CodexPatchClient::Response response;
        // The expansion writes straight into response.patch. On failure only the message is
        // returned and the partly expanded copy is dropped.
        const auto expanded = expandResponse (reply, response.patch);
        if (expanded.failed())
            return failure (expanded.getErrorMessage());
        return response;
    }

    bool signedIn (const juce::String& output)
    {
        // Signed in when any line, after leading whitespace is removed, starts with "Logged in" in
        // any letter case.
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.trimStart().startsWithIgnoreCase ("Logged in"))
                return true;
        return false;
    }
} // namespace

const juce::StringArray& CodexPatchClient::models()
{
    // request refuses any model id not in this list before it looks for the agent.
    static const juce::StringArray ids { "gpt-6.1-sol", "gpt-6-astra", "gpt-6-sol", "gpt-6-luna",
                                         "gpt-5.6-sol", "gpt-5.6-terra", "gpt-5.6-luna" };
    return ids;
}

juce::File CodexPatchClient::executable()
{
    // The fixed places come first, so they win over any PATH match.
    juce::StringArray places {
       #if defined(__APPLE__)
        "/opt/homebrew/bin/codex", "/usr/local/bin/codex", "/Applications/Codex.app/Contents/Resources/codex",
       #else
        "/usr/local/bin/codex",
       #endif
    };
    // Relative entries would find whatever lies in the app's current folder.
    const auto* path = std::getenv ("PATH");
    // Only absolute PATH entries are used, in PATH order; a missing PATH gives no extra places.
    for (const auto& entry : juce::StringArray::fromTokens (path != nullptr ? path : "", ":", ""))
        if (entry.startsWithChar ('/'))
            places.add (juce::File (entry).getChildFile ("codex").getFullPathName());

    // The first place holding an existing file is returned, so the order above sets the priority.
    for (const auto& place : places)
        if (juce::File (place).existsAsFile())
            return juce::File (place);
    return {};
}

CodexPatchClient::Response CodexPatchClient::request (const juce::String& prompt, const Cancel& cancel,
                                                      const ProgressCallback& progress, const juce::String& model,
                                                      Limits limits)
{
    if (! models().contains (model))
        return failure ("Choose a supported model in AI Beta before generating.");

    const auto agent = executable();
    if (agent == juce::File())
        return failure ("Install Codex CLI, run codex login, then try again.");

    const auto root = privateFolders::root();
    // From here on, every return leaves through RequestFolder's destructor, which removes the
    // folder.
    const RequestFolder requestFolder { privateFolders::makeTemporary (root) };
    const auto& folder = requestFolder.folder;
    if (folder == juce::File())
        return failure ("Could not create a private request folder.");

    // The workspace has a fixed name under root and is prepared for each request, but
    // RequestFolder does not remove it.
    const auto workspace = root.getChildFile ("qvx-ai-workspace");
    if (! privateFolders::prepare (workspace))
        return failure ("Could not prepare the AI workspace.");

    const auto promptFile = folder.getChildFile ("prompt.txt");
    const auto log = folder.getChildFile ("process.log");
    const auto responseFile = folder.getChildFile ("response.json");
    // Both files must be new and are written with CRLF line breaks; if either write fails, the
    // agent is never started.
    if (! writeNewFile (promptFile, withCrLf (prompt))
        || ! writeNewFile (folder.getChildFile ("schema.json"), withCrLf (juce::String::fromUTF8 (replySchema))))
        return failure ("Could not prepare the Codex request.");

    ProcessGroup group;
    if (! group.start ({ agentArguments (agent, workspace, folder, model), promptFile.getFullPathName(),
                         log.getFullPathName(), folder.getFullPathName() }))
        return failure ("Could not start Codex. Check its installation.");

    const auto start = now();
    auto lastOutput = start;
    // Zero matches a log that does not exist yet, since a missing file's -1 is clamped to 0 below.
    juce::int64 lastSize = 0;
    // -1 differs from every elapsed second, so the first pass reports second 0.
    int lastReport = -1;
    auto state = ProcessGroup::State::running;
    for (;;)
    {
        state = group.poll();
        if (state != ProcessGroup::State::running)
            break;

        const auto size = juce::jmax ((juce::int64) 0, regularFileSize (log));
        const auto time = now();
        // Any change in log size counts as output and resets the idle clock.
        if (size != lastSize)
        {
            lastSize = size;
            lastOutput = time;
        }

        // Elapsed time in whole seconds, truncated. For example, 2.7 s gives 2, and progress is
        // called only when this value changes.
        const auto second = (int) ((time - start) / 1000.0);
        if (progress && second != lastReport)
        {
            lastReport = second;
            // Idle time starts at the request's start, so while no output has arrived it equals
            // the elapsed time.
            progress ({ second, (int) ((time - lastOutput) / 1000.0), size > 0 });
        }

        // Breaking here leaves state as running. An oversized log takes the same path, so it is
        // reported as too long unless cancel() returns true.
        if (cancel() || time - start >= limits.requestMs || size > maxLogBytes)
            break;
        juce::Thread::sleep (pollMs);
    }

    // What the run left is read first: ending its tree removes the request
    // folder.
    const bool answered = state == ProcessGroup::State::exited && group.exitCode() == 0 && regularFileSize (responseFile) >= 0;
    juce::MemoryBlock reply;
    juce::String logText;
    // When the loop was broken while the agent was still running, neither file is read.
    if (answered)
        reply = readFile (responseFile, maxResponseBytes + 1, false);
    else if (state != ProcessGroup::State::running)
        logText = textOf (readFile (log, maxLogBytes, true));

    // Stops the agent when it was stopped or could not be polled, and
    // whatever it left running when it ended by itself.
    group.end();

    // cancel() is asked again here to choose between the cancel and timeout messages.
    if (state == ProcessGroup::State::running)
        return failure (cancel() ? "Cancelled. Your patch is unchanged." : "Codex took too long. Try a shorter request.");
    if (! answered)
        return failure (failureMessage (logText));
    return readResponse (reply);
}

juce::String CodexPatchClient::checkConnection (const Cancel& cancel, Limits limits)
{
    const auto agent = executable();
    if (agent == juce::File())
        return "Install Codex CLI and run codex login in Terminal.";

    ProcessGroup group;
    // No prompt, log or folder: the status output is collected through readOutput instead.
    if (! group.start ({ { agent.getFullPathName(), "login", "status" }, {}, {}, {} }))
        return "Could not start Codex.";

    const auto start = now();
    juce::MemoryBlock output;
    for (;;)
    {
        // Output is read on every pass and once more after the process stops, so text written just
        // before exit is still collected.
        group.readOutput (output, maxCheckOutputBytes);
        const auto state = group.poll();
        if (state != ProcessGroup::State::running)
        {
            group.readOutput (output, maxCheckOutputBytes);
            group.end();
            // Signed in needs a normal exit, code 0 and a "Logged in" line in the output.
            const bool ok = state == ProcessGroup::State::exited && group.exitCode() == 0 && signedIn (textOf (output));
            return ok ? juce::String() : "Codex needs a sign-in. Run codex login in Terminal, then check again.";
        }

        // The deadline is measured from the start of the check, using the limits' checkMs.
        if (cancel() || now() - start >= limits.checkMs)
        {
            group.end();
            return "Connection check cancelled or timed out.";
        }
        juce::Thread::sleep (pollMs);
    }
}

juce::String CodexPatchClient::failureMessage (const juce::String& log)
{
    juce::String gathered;
    for (const auto& line : juce::StringArray::fromLines (log))
    {
        juce::var event;
        // JSON lines count only when their type is "error" (taking message) or "turn.failed"
        // (taking error.message). Non-JSON lines count whole when they match one of the error
        // patterns.
        const auto type = parseJsonDocument (line, event) ? event["type"].toString() : juce::String();
        if (type == "error")
            gathered << "\n" << event["message"].toString();
        else if (type == "turn.failed")
            gathered << "\n" << event["error"]["message"].toString();
        else if (line.startsWithIgnoreCase ("error:") || line.contains (" ERROR ") || line.startsWith ("ERROR:"))
            gathered << "\n" << line;
    }

    // A case-insensitive substring test on the gathered lines, true if any one of the words
    // appears.
    const auto has = [&gathered] (std::initializer_list<const char*> words) {
        for (const auto* word : words)
            if (gathered.containsIgnoreCase (word))
                return true;
        return false;
    };

    // The checks run in order and the first match wins. For example, gathered text holding both
    // "401 Unauthorized" and "rate limit" gets the authentication message.
    if (has ({ "unauthorized", "not logged in", "refresh_token", "401 Unauthorized" }))
        return "Codex could not authenticate this request. Check connection; if it still fails, run codex login in Terminal.";
    if (has ({ "quota", "rate limit", "usage limit" }))
        return "Codex reported a usage limit. Check your Codex account and try later.";
    // Needs "model" together with one of the availability words, so a bare "not found" does not
    // match here.
    if (has ({ "model" }) && has ({ "not supported", "not found", "not exist", "access", "unavailable" }))
        return "The selected model is unavailable for this Codex account. Choose another model and generate again.";
    if (has ({ "unexpected argument" }))
        return "This beta needs a newer Codex CLI with --ignore-user-config and structured output support.";
    if (has ({ "stream disconnected", "connection", "timed out" }))
        return "The Codex connection was interrupted. Your sign-in may still be valid; try Generate again.";
    // Used when nothing gathered matches any rule, including an empty log.
    return "Codex did not return a completed patch. Your prompt is saved; try Generate again.";
}

} // namespace zorlin::ai
