// API keys in the freedesktop Secret Service. Run by scripts/keystore-check.sh
// only: "SecretService*" inside a private D-Bus session with an unlocked
// GNOME Keyring, "NoSecretService*" with a session bus nobody serves. Both
// with a fresh HOME and fresh XDG folders, so no real user's keyring is
// touched.
//
// Keys are compared with EXPECT_TRUE, never EXPECT_EQ: a failure message
// would print the key into the test log, and the plaintext scan of the next
// run would rightly find it there.

#include "ai/AiKeychain.h"
#include "ai/AiPatchWindow.h"
#include "ai/AiPromptHistory.h"
#include "engine/PluginProcessor.h"
#include "tests/ai/AiTesting.h"
#include "tests/ai/keystore/PlaintextScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using zorlin::ai::AiKeychain;
using zorlin::ai::Connection;

namespace
{
// New for each run, so that the search for files holding it finds only what
// this run wrote: never this source, a checkout of it or an earlier run's.
const juce::String knownKey ("sk-test-" + juce::String::toHexString (juce::Random().nextInt64()));

juce::String environment (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? juce::String (value) : juce::String();
}

// Refuses to run outside the script's sandbox: these tests add and delete
// items of the application's service in whatever keyring they reach.
void expectSandbox()
{
    const auto sandbox = environment ("TIDEWELL_KEYSTORE_SANDBOX");
    ASSERT_TRUE (sandbox.isNotEmpty()) << "run through scripts/keystore-check.sh";
    for (const auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR" })
        ASSERT_TRUE (environment (name).startsWith (sandbox)) << name << " is not inside the sandbox";
}

Connection api (int kind, const juce::String& endpoint, const juce::String& key, const juce::String& model = "m")
{
    return ai_testing::connection (kind, endpoint, model, key);
}

struct Tool
{
    juce::String out;
    int exitCode = -1;
};

// secret-tool, the Secret Service's own client: what the keyring holds seen
// from outside this process. Secrets only come back on its stdout.
Tool secretTool (const juce::StringArray& args)
{
    juce::StringArray command { "secret-tool" };
    command.addArray (args);
    juce::ChildProcess process;
    Tool result;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return result;
    result.out = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

Tool lookUp (const Connection& c)
{
    return secretTool ({ "lookup", "service", AiKeychain::service(), "account", c.account() });
}

// Items of the application's service: secret-tool heads each one it lists
// with its object path in brackets.
int storedItems()
{
    const auto listing = secretTool ({ "search", "--all", "service", AiKeychain::service() }).out;
    int items = 0;
    for (const auto& line : juce::StringArray::fromLines (listing))
        items += line.startsWith ("[/") && line.endsWith ("]") ? 1 : 0;
    return items;
}

// The files holding the key in the sandbox's fresh folders, and in the
// system's shared temp folders among the files changed since the test began
// (what was there before, such as someone's notes quoting the test key, is
// not this program's doing). File times may trail the clock by a tick,
// hence the second's margin.
std::vector<std::string> filesHoldingTheKey (time_t testStart)
{
    std::vector<std::string> found;
    const auto add = [&found] (const std::vector<std::string>& more) { found.insert (found.end(), more.begin(), more.end()); };
    for (const auto* name : { "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR" })
        add (testing_support::filesContaining (environment (name).toStdString(), knownKey.toStdString()));

    std::vector<std::string> shared { juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toStdString(),
                                      "/tmp", "/var/tmp" };
    std::sort (shared.begin(), shared.end());
    shared.erase (std::unique (shared.begin(), shared.end()), shared.end());
    for (const auto& folder : shared)
        add (testing_support::filesContaining (folder, knownKey.toStdString(), testStart - 1));
    return found;
}

// The assistant panel on an API connection with a key typed in.
struct PanelWithKey
{
    explicit PanelWithKey (bool typeKey = true)
    {
        const auto folder = zorlin::AiPromptHistory::defaultFolder();
        folder.createDirectory();
        api (1, endpoint, {}).save (folder.getChildFile ("Connection.xml"));
        panel = std::make_unique<zorlin::AiPatchPanel> (live, nullptr, zorlin::AiPromptHistory (folder));
        keyShownAtStart = panel->keyEditor.getText();
        if (typeKey)
            panel->keyEditor.setText (knownKey, false);
    }

    juce::String keyShownAtStart;

    juce::String endpoint { "https://api.example.com/v1/chat/completions" };
    ZorlinProcessor live;
    std::unique_ptr<zorlin::AiPatchPanel> panel;
};

class SecretServiceKeychain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        expectSandbox();
        secretTool ({ "clear", "service", AiKeychain::service() });
        ASSERT_EQ (storedItems(), 0);
    }
};
} // namespace

TEST_F (SecretServiceKeychain, StoresReplacesReadsAndDeletesOneItemPerKindAndEndpoint)
{
    const auto first = api (1, "https://keystore.example/v1/chat/completions", "first-key-1");

    ASSERT_TRUE (AiKeychain::write (first, false));
    const auto stored = lookUp (first);
    EXPECT_EQ (stored.exitCode, 0);
    EXPECT_TRUE (stored.out == "first-key-1") << "secret-tool does not see the stored key";

    auto second = first;
    second.key = "second-key-2";
    ASSERT_TRUE (AiKeychain::write (second, false));
    EXPECT_TRUE (lookUp (first).out == "second-key-2") << "the second write did not replace the key";
    EXPECT_EQ (storedItems(), 1);

    // The model is not part of the item; the read ignores the typed key.
    auto otherModel = api (1, first.endpoint, {}, "another-model");
    EXPECT_TRUE (AiKeychain::read (first) == "second-key-2");
    EXPECT_TRUE (AiKeychain::read (otherModel) == "second-key-2");
    EXPECT_TRUE (AiKeychain::read (api (1, first.endpoint + "/", {})).isEmpty());

    EXPECT_TRUE (AiKeychain::write (first, true));
    EXPECT_TRUE (lookUp (first).out.isEmpty());
    EXPECT_TRUE (AiKeychain::read (first).isEmpty());
    EXPECT_EQ (storedItems(), 0);
    EXPECT_TRUE (AiKeychain::write (first, true)) << "deleting what is not there succeeds";
}

TEST_F (SecretServiceKeychain, KindsOneAndTwoWithOneEndpointKeepTwoItems)
{
    const juce::String endpoint ("http://127.0.0.1:11434/v1/messages");
    const auto openAi = api (1, endpoint, "key-of-kind-1");
    const auto claude = api (2, endpoint, "key-of-kind-2");

    ASSERT_TRUE (AiKeychain::write (openAi, false));
    ASSERT_TRUE (AiKeychain::write (claude, false));
    EXPECT_EQ (storedItems(), 2);
    EXPECT_TRUE (AiKeychain::read (openAi) == "key-of-kind-1");
    EXPECT_TRUE (AiKeychain::read (claude) == "key-of-kind-2");

    EXPECT_TRUE (AiKeychain::write (openAi, true));
    EXPECT_TRUE (AiKeychain::read (claude) == "key-of-kind-2") << "deleting one kind's key kept the other";
}

TEST_F (SecretServiceKeychain, TheKeyIsInNoFileNoEnvironmentAndNoCommandLine)
{
    const auto testStart = ::time (nullptr);

    // The scan itself: a file holding the key is found.
    const auto probe = juce::File (environment ("XDG_RUNTIME_DIR")).getChildFile ("probe/known.txt");
    ASSERT_TRUE (probe.create().wasOk());
    ASSERT_TRUE (probe.replaceWithText ("before " + knownKey + " after"));
    EXPECT_EQ (testing_support::filesContaining (environment ("XDG_RUNTIME_DIR").toStdString(), knownKey.toStdString()),
               std::vector<std::string> { probe.getFullPathName().toStdString() });
    ASSERT_TRUE (probe.getParentDirectory().deleteRecursively());
    // And a process environment holding a text: this process's own.
    const auto self = std::to_string (::getpid()) + " environ";
    const auto sandboxHolders = testing_support::processesExposing (environment ("TIDEWELL_KEYSTORE_SANDBOX").toStdString());
    EXPECT_NE (std::find (sandboxHolders.begin(), sandboxHolders.end(), self), sandboxHolders.end());

    const auto c = api (2, "https://api.example.com/v1/messages", knownKey);
    ASSERT_TRUE (AiKeychain::write (c, false));
    ASSERT_TRUE (AiKeychain::read (c) == knownKey);
    ASSERT_TRUE (lookUp (c).out == knownKey);
    // The settings saved while the key is typed in.
    const auto settings = zorlin::AiPromptHistory::defaultFolder().getChildFile ("Connection.xml");
    ASSERT_TRUE (c.save (settings));
    ASSERT_TRUE (settings.getFullPathName().startsWith (environment ("XDG_CONFIG_HOME")));

    EXPECT_EQ (filesHoldingTheKey (testStart), std::vector<std::string>());
    EXPECT_EQ (testing_support::processesExposing (knownKey.toStdString()), std::vector<std::string>());
}

TEST (NoSecretService, WritesFailAtOnceReadsAreEmptyAndNothingIsWritten)
{
    const auto testStart = ::time (nullptr);
    expectSandbox();
    ASSERT_TRUE (environment ("DBUS_SESSION_BUS_ADDRESS").contains (environment ("XDG_RUNTIME_DIR")))
        << "the bus address must point at the sandbox's dead socket";

    const auto c = api (1, "https://api.example.com/v1/chat/completions", knownKey);

    // "At once": not after D-Bus's own 25 s wait for a reply, which a call
    // that waited for a service on this bus would take. The bound is far
    // above what a refused connection costs even on a busy machine.
    const double wellBeforeDbusGivesUpMs = 10000.0;
    auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (AiKeychain::write (c, false));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, wellBeforeDbusGivesUpMs);

    started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (AiKeychain::read (c).isEmpty());
    EXPECT_FALSE (AiKeychain::write (c, true));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, wellBeforeDbusGivesUpMs);

    // The settings saved while the key is typed in: a key that could not be
    // stored still goes to no file.
    EXPECT_TRUE (c.save (zorlin::AiPromptHistory::defaultFolder().getChildFile ("Connection.xml")));

    EXPECT_EQ (filesHoldingTheKey (testStart), std::vector<std::string>());
}

TEST_F (SecretServiceKeychain, ThePanelsKeyButtonsReachTheKeyring)
{
    PanelWithKey rig;
    auto& p = *rig.panel;
    p.saveKeyButton.onClick();
    EXPECT_EQ (p.progressLabel.getText(), "Key saved in secure system storage.");
    EXPECT_TRUE (lookUp (p.currentConnection()).out == knownKey) << "secret-tool does not see the saved key";

    p.forgetKeyButton.onClick();
    EXPECT_EQ (p.progressLabel.getText(), "Saved key removed.");
    EXPECT_TRUE (p.keyEditor.getText().isEmpty());
    EXPECT_EQ (storedItems(), 0);
    p.forgetKeyButton.onClick();
    EXPECT_EQ (p.progressLabel.getText(), "Saved key removed.") << "nothing to forget is no failure";
}

TEST (NoSecretService, ThePanelSaysSoAndTheTypedKeyStillServes)
{
    const auto testStart = ::time (nullptr);
    expectSandbox();
    PanelWithKey rig;
    auto& p = *rig.panel;
    p.saveKeyButton.onClick();
    EXPECT_EQ (p.progressLabel.getText(), "Could not save the key in secure storage.");
    EXPECT_TRUE (p.currentConnection().key == knownKey) << "the typed key serves this session";
    p.saveDraft();
    rig.panel.reset();
    EXPECT_EQ (filesHoldingTheKey (testStart), std::vector<std::string>());

    PanelWithKey again (false);
    EXPECT_TRUE (again.keyShownAtStart.isEmpty()) << "never filled from anywhere";
    again.panel->forgetKeyButton.onClick();
    EXPECT_EQ (again.panel->progressLabel.getText(), "Could not remove the saved key.");
}
