// The audio device goes away and comes back: a device manager of JUCE's own
// on a fake sound server whose devices close from a thread of the server's
// when it dies, as JACK's do. The watch must say the device is away, look
// for it only off the message thread and never pile up looks, open it again
// once it is back, and leave the saved device setup as it was.

#include "app/AudioDeviceWatch.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using testing_support::letATimerRun;
using testing_support::pumpUntil;

constexpr int retryMs = 20;

bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

class FakeDevice;

// A sound server with two outputs. Scans see its devices only while it
// runs; a server told to hang keeps every scan off the message thread
// waiting until it is let go, as a libjack that deadlocks would.
struct FakeServer
{
    std::mutex lock;
    std::condition_variable released;
    bool up = true;
    bool hangScans = false;
    // Opens still to refuse while it runs: a server that answers a scan and
    // is gone again by the open.
    int opensToRefuse = 0;
    std::vector<FakeDevice*> openDevices;

    std::atomic<int> workerScans { 0 };
    std::atomic<int> messageThreadScans { 0 };
    std::atomic<int> scansWaiting { 0 };
    std::atomic<int> opens { 0 };

    juce::StringArray outputs() const { return up ? juce::StringArray { "speakers", "headphones" } : juce::StringArray(); }

    void scan (juce::StringArray& names)
    {
        if (onMessageThread())
        {
            ++messageThreadScans;
        }
        else
        {
            ++workerScans;
            std::unique_lock<std::mutex> l (lock);
            ++scansWaiting;
            released.wait (l, [this] { return ! hangScans; });
            --scansWaiting;
        }
        std::lock_guard<std::mutex> l (lock);
        names = outputs();
    }

    void setHanging (bool hang)
    {
        {
            std::lock_guard<std::mutex> l (lock);
            hangScans = hang;
        }
        released.notify_all();
    }

    void comeUp()
    {
        std::lock_guard<std::mutex> l (lock);
        up = true;
    }

    // Dies: every open device hears it on a thread of the server's, which
    // is over when this returns.
    void goDown();
};

class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (FakeServer& s, const juce::String& name) : juce::AudioIODevice (name, "Fake"), server (s) {}
    ~FakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "left", "right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        std::lock_guard<std::mutex> l (server.lock);
        if (! server.up || server.opensToRefuse > 0)
        {
            server.opensToRefuse = juce::jmax (0, server.opensToRefuse - 1);
            return lastError = "no server";
        }
        ++server.opens;
        active = outputs;
        isOpenNow = true;
        server.openDevices.push_back (this);
        return lastError = {};
    }

    void close() override
    {
        stop();
        std::lock_guard<std::mutex> l (server.lock);
        isOpenNow = false;
        server.openDevices.erase (std::remove (server.openDevices.begin(), server.openDevices.end(), this),
                                  server.openDevices.end());
    }

    bool isOpen() override { return isOpenNow; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! isOpenNow || newCallback == nullptr)
            return;
        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
    }

    void stop() override
    {
        if (auto* old = callback.exchange (nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // The server is gone: the device stops its callback and closes itself,
    // on the server's thread.
    void serverGone()
    {
        stop();
        isOpenNow = false;
    }

private:
    FakeServer& server;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<bool> isOpenNow { false };
    juce::BigInteger active;
    juce::String lastError;
};

void FakeServer::goDown()
{
    std::vector<FakeDevice*> devices;
    {
        std::lock_guard<std::mutex> l (lock);
        up = false;
        devices.swap (openDevices);
    }
    std::thread ([devices]
    {
        for (auto* d : devices)
            d->serverGone();
    }).join();
}

class FakeType : public juce::AudioIODeviceType
{
public:
    explicit FakeType (std::shared_ptr<FakeServer> s) : juce::AudioIODeviceType ("Fake"), server (std::move (s)) {}

    void scanForDevices() override { server->scan (names); }
    juce::StringArray getDeviceNames (bool input) const override { return input ? juce::StringArray() : names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool input) const override
    {
        return d == nullptr || input ? -1 : names.indexOf (d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        return names.contains (output) ? new FakeDevice (*server, output) : nullptr;
    }

private:
    std::shared_ptr<FakeServer> server;
    juce::StringArray names;
};

// A type whose devices never answer: the first in the manager's order, as
// ALSA without a sound card is.
class EmptyType : public juce::AudioIODeviceType
{
public:
    EmptyType() : juce::AudioIODeviceType ("Empty") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {}; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};

class FakeManager : public juce::AudioDeviceManager
{
public:
    explicit FakeManager (std::shared_ptr<FakeServer> s) : server (std::move (s)) {}

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add (new EmptyType());
        types.add (new FakeType (server));
    }

private:
    std::shared_ptr<FakeServer> server;
};

zorlin::DeviceTypeMaker fakeMaker (std::shared_ptr<FakeServer> server)
{
    return [server] (const juce::String& name) -> std::unique_ptr<juce::AudioIODeviceType>
    {
        if (name == "Fake")
            return std::make_unique<FakeType> (server);
        if (name == "Empty")
            return std::make_unique<EmptyType>();
        return nullptr;
    };
}

// The setup the user chose earlier and the holder saved: the headphones,
// which are not the default device, so a reopen that picks the default is
// caught.
const char* const savedHeadphones = R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="headphones" audioInputDeviceName="" audioDeviceRate="48000.0"/>)";

juce::String stateText (const juce::AudioDeviceManager& manager)
{
    const auto xml = manager.createStateXml();
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : "none";
}

struct DeviceWatch : ::testing::Test
{
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::unique_ptr<FakeManager> manager;
    std::vector<bool> told;
    std::unique_ptr<zorlin::AudioDeviceWatch> watch;

    ~DeviceWatch() override
    {
        watch = nullptr;
        manager = nullptr;
        // A look still on its thread ends before the server it scans goes.
        server->setHanging (false);
        EXPECT_TRUE (pumpUntil ([this] { return server->scansWaiting.load() == 0; }, "every look to end"));
    }

    // A device manager opened as the holder opens it at a start: the saved
    // setup, or failing that the default device.
    void start (const char* saved, bool serverUp = true)
    {
        watch = nullptr;
        told.clear();
        {
            std::lock_guard<std::mutex> l (server->lock);
            server->up = serverUp;
        }
        manager = std::make_unique<FakeManager> (server);
        const auto xml = saved != nullptr ? juce::parseXML (saved) : nullptr;
        manager->initialise (0, 2, xml.get(), true);
    }

    void startWatching()
    {
        watch = std::make_unique<zorlin::AudioDeviceWatch> (*manager, 0, 2, [this] (bool away) { told.push_back (away); },
                                                            zorlin::AudioDeviceWatch::Options { retryMs, fakeMaker (server) });
    }

    bool plays()
    {
        auto* device = manager->getCurrentAudioDevice();
        return device != nullptr && device->isOpen() && device->isPlaying();
    }

    juce::String playingDevice()
    {
        return plays() ? manager->getCurrentAudioDevice()->getName() : juce::String ("nothing");
    }

    // Whether the status last told is the one given.
    bool toldAway (bool away) const { return ! told.empty() && told.back() == away; }

    // Several retry intervals: a look that was due has been started.
    void letLooksRun()
    {
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE (letATimerRun (2 * retryMs, "the watch's retry timer"));
    }
};

//==============================================================================
struct Setup
{
    const char* name;
    const char* saved;
    const char* device;
};

const Setup setups[] {
    // The user's own choice, saved.
    { "saved headphones", savedHeadphones, "headphones" },
    // Nothing saved (a first start): the default device.
    { "default device", nullptr, "speakers" },
};

TEST_F (DeviceWatch, TheServerDiesAndComesBackTheDeviceReopensAsItWas)
{
    for (const auto& setup : setups)
    {
        SCOPED_TRACE (setup.name);
        start (setup.saved);
        ASSERT_EQ (playingDevice(), setup.device);
        const auto savedBefore = stateText (*manager);
        const auto workerScansBefore = server->workerScans.load();
        const auto messageScansBefore = server->messageThreadScans.load();

        startWatching();
        EXPECT_TRUE (toldAway (false));
        letLooksRun();
        EXPECT_EQ (server->workerScans.load(), workerScansBefore) << "no look while the device plays";

        server->goDown();
        ASSERT_TRUE (pumpUntil ([&] { return toldAway (true); }, "the watch to say the device is away"));
        EXPECT_TRUE (watch->isAway());
        letLooksRun();
        EXPECT_GT (server->workerScans.load(), workerScansBefore) << "it looks for the device";
        EXPECT_EQ (server->messageThreadScans.load(), messageScansBefore) << "no scan on the message thread while the server is away";
        EXPECT_FALSE (plays());
        EXPECT_EQ (stateText (*manager), savedBefore) << "the saved setup while the device is away";

        server->comeUp();
        ASSERT_TRUE (pumpUntil ([&] { return plays() && toldAway (false); }, "the device to play again"));
        EXPECT_EQ (playingDevice(), setup.device);
        EXPECT_EQ (server->messageThreadScans.load(), messageScansBefore) << "the manager's lists still named the device";
        EXPECT_EQ (stateText (*manager), savedBefore) << "the saved setup after the device came back";

        // And again: the reopened device is watched like the first.
        server->goDown();
        ASSERT_TRUE (pumpUntil ([&] { return toldAway (true); }, "the second absence told"));
        server->comeUp();
        ASSERT_TRUE (pumpUntil ([&] { return plays() && toldAway (false); }, "the device back a second time"));
        EXPECT_EQ (stateText (*manager), savedBefore);
    }
}

TEST_F (DeviceWatch, AStartWithoutADeviceOpensOneWhenItComes)
{
    for (const auto& setup : setups)
    {
        SCOPED_TRACE (setup.name);
        start (setup.saved, false);
        ASSERT_EQ (manager->getCurrentAudioDevice(), nullptr);
        const auto savedBefore = stateText (*manager);

        startWatching();
        EXPECT_TRUE (toldAway (true)) << "away from the start";
        const auto wanted = watch->wanted();
        EXPECT_TRUE (wanted.orAnyDevice) << "like a start, any device will do";
        EXPECT_EQ (wanted.output, setup.saved != nullptr ? "headphones" : "");
        letLooksRun();
        EXPECT_FALSE (plays());

        server->comeUp();
        ASSERT_TRUE (pumpUntil ([&] { return plays() && toldAway (false); }, "the device that came to play"));
        EXPECT_EQ (playingDevice(), setup.device);
        EXPECT_EQ (stateText (*manager), savedBefore) << "the saved setup is the one the start had";
    }
}

TEST_F (DeviceWatch, ALookThatHangsHoldsUpNothingAndIsNeverJoinedByAnother)
{
    start (savedHeadphones);
    startWatching();
    server->setHanging (true);
    server->goDown();
    ASSERT_TRUE (pumpUntil ([&] { return server->scansWaiting.load() == 1; }, "a look to hang"));

    // The server is back but the look still hangs: the window's loop runs
    // on, no second look starts, and nothing reopens behind its back.
    const auto messageScans = server->messageThreadScans.load();
    server->comeUp();
    letLooksRun();
    EXPECT_EQ (server->workerScans.load(), 1);
    EXPECT_EQ (server->messageThreadScans.load(), messageScans);
    EXPECT_TRUE (watch->isLooking());
    EXPECT_TRUE (toldAway (true));
    EXPECT_FALSE (plays());

    server->setHanging (false);
    ASSERT_TRUE (pumpUntil ([&] { return plays() && toldAway (false); }, "the device once the look answers"));
    EXPECT_EQ (playingDevice(), "headphones");
}

TEST_F (DeviceWatch, AnOpenThatFailsAfterTheLookIsTriedAgain)
{
    start (savedHeadphones);
    const auto savedBefore = stateText (*manager);
    startWatching();
    server->goDown();
    ASSERT_TRUE (pumpUntil ([&] { return toldAway (true); }, "the absence told"));

    // Scans find the server, the first two opens do not: the device object
    // the failed open leaves behind is none, and the setup that ran must
    // still be what the next try opens.
    {
        std::lock_guard<std::mutex> l (server->lock);
        server->opensToRefuse = 2;
    }
    server->comeUp();
    ASSERT_TRUE (pumpUntil ([&] { return plays() && toldAway (false); }, "the device after two refused opens"));
    EXPECT_EQ (playingDevice(), "headphones");
    EXPECT_EQ (server->opensToRefuse, 0);
    EXPECT_EQ (stateText (*manager), savedBefore);
}

TEST_F (DeviceWatch, ADeviceTheUserClosedIsNotAway)
{
    // What the settings dialog sets as the user's choice.
    const struct
    {
        const char* why;
        const char* output;
        bool noChannel;
    } choices[] {
        { "\"<< none >>\" chosen", "", false },
        { "every output channel unticked", "headphones", true },
    };
    for (const auto& choice : choices)
    {
        SCOPED_TRACE (choice.why);
        start (savedHeadphones);
        startWatching();
        const auto scans = server->workerScans.load();

        auto setup = manager->getAudioDeviceSetup();
        setup.outputDeviceName = choice.output;
        if (choice.noChannel)
        {
            setup.outputChannels.clear();
            setup.useDefaultOutputChannels = false;
        }
        manager->setAudioDeviceSetup (setup, true);
        ASSERT_FALSE (plays());
        letLooksRun();
        EXPECT_TRUE (toldAway (false));
        EXPECT_EQ (server->workerScans.load(), scans) << "no look for a device nobody wants";

        // A device chosen again plays, and dying makes it away.
        auto headphones = manager->getAudioDeviceSetup();
        headphones.outputDeviceName = "headphones";
        headphones.outputChannels.setRange (0, 2, true);
        ASSERT_EQ (manager->setAudioDeviceSetup (headphones, true), juce::String());
        ASSERT_TRUE (plays());
        server->goDown();
        ASSERT_TRUE (pumpUntil ([&] { return toldAway (true); }, "the chosen device away"));
    }
}

//==============================================================================
TEST (FindWantedDevice, LooksWhereTheWantedDeviceCanBe)
{
    auto server = std::make_shared<FakeServer>();
    const auto make = fakeMaker (server);
    const juce::StringArray order { "Empty", "Fake" };

    const struct
    {
        const char* why;
        zorlin::WantedDevice wanted;
        bool serverUp;
        const char* found;
    } cases[] {
        { "the wanted device is listed", { "Fake", "headphones", "", false }, true, "Fake" },
        { "a name the server does not have", { "Fake", "monitors", "", false }, true, "" },
        { "no name: any device of the type", { "Fake", "", "", false }, true, "Fake" },
        { "the server is down", { "Fake", "headphones", "", false }, false, "" },
        { "another type's device will do at a start", { "Empty", "hw:0", "", true }, true, "Fake" },
        { "but not for a device that ran", { "Empty", "hw:0", "", false }, true, "" },
        { "no type wanted: the first with a device", { "", "", "", true }, true, "Fake" },
        { "nothing anywhere", { "", "", "", true }, false, "" },
        // A type this build cannot scan is left to the reopen to try.
        { "a type that cannot be made here", { "CoreAudio", "Built-in Output", "", false }, false, "CoreAudio" },
    };
    for (const auto& c : cases)
    {
        {
            std::lock_guard<std::mutex> l (server->lock);
            server->up = c.serverUp;
        }
        EXPECT_EQ (zorlin::findWantedDevice (c.wanted, order, make), juce::String (c.found)) << c.why;
    }
}
} // namespace
