#include "FakeMidiDevices.h"
#include "OscPeers.h"
#include "OscWire.h"
#include "engine/Connections.h"
#include "tests/support/Deadlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using zorlin::ConnectionSignals;
using zorlin::Connections;

namespace
{
using oscwire::Bytes;

// Connections with OSC open on a free port of 127.0.0.1 and nothing else; a
// JUCE sender aimed at it. Their own cv output goes to a socket that nobody
// reads, never to a port another program might own.
struct OscConnections : ::testing::Test
{
    ConnectionSignals signals;
    fake::FakeMidiDevices devices;
    Connections connections { signals, devices };
    juce::DatagramSocket sink;
    juce::OSCSender sender;
    juce::DatagramSocket raw;
    int port = 0;
    int markers = 0;

    void SetUp() override
    {
        ASSERT_TRUE (sink.bindToPort (0));
        ASSERT_TRUE (openOsc (sink.getBoundPort()));
        ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    }

    // Configures OSC on a random port, trying others while ports are taken.
    bool openOsc (int sendPort)
    {
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            const int p = oscpeers::randomPort();
            if (connections.configure ({}, {}, true, p, "127.0.0.1", sendPort).isEmpty())
            {
                port = p;
                return true;
            }
        }
        return false;
    }

    void sendRaw (const Bytes& b) { raw.write ("127.0.0.1", port, b.data(), (int) b.size()); }

    // Sends a cv to channel 4 and waits until it has been applied: the
    // receiver handles datagrams in order, so everything sent before it has
    // been handled too. Returns false when it never arrived.
    bool sync()
    {
        const float v = -9.5f + (float) (markers++ % 19);
        if (! sender.send ("/qvx/cv/4", v))
            return false;
        return fake::waitFor ([&] { return signals.oscValue[3].load() == v; });
    }

    uint32_t trigger (int channel) const { return signals.oscTrigger[(size_t) channel - 1].load(); }
};

//==============================================================================
// One message at a time, from liblo's oscsend or from JUCE's sender.
struct OscMessages : OscConnections, ::testing::WithParamInterface<const char*>
{
    // False when this sender cannot express the message.
    bool send (const juce::String& address, const juce::String& types, const juce::StringArray& values)
    {
        if (juce::String (GetParam()) == "oscsend")
        {
            juce::StringArray args { address };
            if (types.isNotEmpty())
                args.add (types);
            args.addArray (values);
            EXPECT_TRUE (oscpeers::oscsend (port, args));
            return true;
        }

        juce::OSCMessage m { juce::OSCAddressPattern (address) };
        for (int i = 0; i < types.length(); ++i)
        {
            switch (types[i])
            {
                case 'i': m.addInt32 (values[i].getIntValue()); break;
                case 'f': m.addFloat32 (std::strtof (values[i].toRawUTF8(), nullptr)); break;
                case 's': m.addString (values[i]); break;
                default:  return false;
            }
        }
        EXPECT_TRUE (sender.send (m));
        return true;
    }
};

TEST_P (OscMessages, CvAndGateReachTheSignalsBlock)
{
    if (juce::String (GetParam()) == "oscsend" && ! oscpeers::onPath ("oscsend"))
        GTEST_SKIP() << "liblo's oscsend is not installed";

    struct Case
    {
        const char* why;
        const char* address;
        const char* types;
        juce::StringArray values;
        int channel;
        float value;      // the channel's value afterwards
        int used;         // 1 when the message counts as received
        int triggers;     // rise of the channel's trigger count
        bool wire = true; // false: only address logic, not worth a process per sender
    };

    // In order: each refused message would change the value if it were used.
    const Case cases[] = {
        { "int sets cv",                 "/qvx/cv/3", "i", { "3" }, 3, 3.0f, 1, 0 },
        { "float is limited to 10",      "/qvx/cv/3", "f", { "20" }, 3, 10.0f, 1, 0 },
        { "two arguments",               "/qvx/cv/3", "ii", { "1", "2" }, 3, 10.0f, 0, 0 },
        { "a string",                    "/qvx/cv/3", "s", { "hello" }, 3, 10.0f, 0, 0 },
        { "NaN",                         "/qvx/cv/3", "f", { "nan" }, 3, 10.0f, 0, 0 },
        { "limited to -10",              "/qvx/cv/3", "f", { "-25.5" }, 3, -10.0f, 1, 0 },
        { "infinity",                    "/qvx/cv/3", "f", { "inf" }, 3, -10.0f, 0, 0 },
        { "minus infinity",              "/qvx/cv/3", "f", { "-inf" }, 3, -10.0f, 0, 0 },
        { "a double",                    "/qvx/cv/3", "d", { "2" }, 3, -10.0f, 0, 0 },
        { "a 64-bit int",                "/qvx/cv/3", "h", { "2" }, 3, -10.0f, 0, 0 },
        { "no argument",                 "/qvx/cv/3", "", {}, 3, -10.0f, 0, 0 },
        { "fractional cv",               "/qvx/cv/3", "f", { "2.5" }, 3, 2.5f, 1, 0 , false },
        { "channel 5 does not exist",    "/qvx/cv/5", "f", { "1" }, 3, 2.5f, 0, 0 , false },
        { "no pattern matching",         "/qvx/cv/*", "f", { "7" }, 3, 2.5f, 0, 0 , false },
        { "case matters",                "/QVX/cv/3", "f", { "7" }, 3, 2.5f, 0, 0 , false },
        { "nothing may follow",          "/qvx/cv/34", "f", { "7" }, 3, 2.5f, 0, 0 , false },
        { "gate above 0 is high",        "/qvx/gate/2", "f", { "0.5" }, 2, 10.0f, 1, 1 },
        { "gate 0 is low, no trigger",   "/qvx/gate/2", "i", { "0" }, 2, 0.0f, 1, 0 },
        { "gate 1 triggers",             "/qvx/gate/2", "i", { "1" }, 2, 10.0f, 1, 1 },
        { "again while high, again",     "/qvx/gate/2", "i", { "1" }, 2, 10.0f, 1, 1 , false },
        { "negative is low",             "/qvx/gate/2", "f", { "-3" }, 2, 0.0f, 1, 0 },
        { "gate NaN",                    "/qvx/gate/2", "f", { "nan" }, 2, 0.0f, 0, 0 },
        { "gate true",                   "/qvx/gate/2", "T", {}, 2, 0.0f, 0, 0 },
        { "cv shares the gate's value",  "/qvx/cv/2", "f", { "4" }, 2, 4.0f, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto inBefore = signals.oscInCount.load();
        const auto trigBefore = trigger (c.channel);

        if (! c.wire && juce::String (GetParam()) == "oscsend")
            continue;
        if (! send (c.address, c.types, c.values))
            continue;
        ASSERT_TRUE (sync());

        EXPECT_EQ (signals.oscValue[(size_t) c.channel - 1].load(), c.value);
        EXPECT_EQ (signals.oscInCount.load() - inBefore, (uint32_t) c.used + 1);   // + the marker
        EXPECT_EQ (trigger (c.channel) - trigBefore, (uint32_t) c.triggers);
    }

    // Closing forgets the values.
    connections.close();
    for (auto& v : signals.oscValue)
        EXPECT_EQ (v.load(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Senders, OscMessages, ::testing::Values ("oscsend", "juce"));

//==============================================================================
// Bundles sent by JUCE's sender: five levels and 256 elements are read.
TEST_F (OscConnections, BundleDepthAndSizeAreLimited)
{
    auto gate = [] (int channel) { return juce::OSCMessage (juce::OSCAddressPattern ("/qvx/gate/" + juce::String (channel)), (juce::int32) 1); };
    auto many = [&] (juce::OSCBundle& b, int channel, int n) { for (int i = 0; i < n; ++i) b.addElement (gate (channel)); };

    // level 0 holds a gate 1 and level 1, ... level 5 holds a gate 2.
    auto nested = [&] (int levels)
    {
        juce::OSCBundle inner;
        inner.addElement (gate (2));
        for (int level = levels - 2; level >= 0; --level)
        {
            juce::OSCBundle outer;
            outer.addElement (gate (1));
            outer.addElement (inner);
            inner = outer;
        }
        return inner;
    };

    struct Case
    {
        const char* why;
        juce::OSCBundle bundle;
        uint32_t gate1, gate2;
    };

    std::vector<Case> cases;
    cases.push_back ({ "five levels are read", nested (5), 4, 1 });
    cases.push_back ({ "the sixth level is ignored", nested (6), 5, 0 });
    {
        juce::OSCBundle b;
        many (b, 1, 256);
        many (b, 2, 44);
        cases.push_back ({ "300 messages: the first 256 are used", b, 256, 0 });
    }
    {
        juce::OSCBundle b, inner;
        many (b, 1, 200);
        many (inner, 2, 100);
        b.addElement (inner);
        cases.push_back ({ "the 256 are counted over all levels", b, 200, 55 });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto t1 = trigger (1), t2 = trigger (2);
        ASSERT_TRUE (sender.send (c.bundle));
        ASSERT_TRUE (sync());
        EXPECT_EQ (trigger (1) - t1, c.gate1);
        EXPECT_EQ (trigger (2) - t2, c.gate2);
    }
}

// 5000 messages inside one second: the first 4096 are used. They travel in
// bundles of 250 so the socket's buffer never overflows and drops some.
TEST_F (OscConnections, AtMost4096MessagesASecondAreUsed)
{
    juce::OSCBundle bundle;
    for (int i = 0; i < 250; ++i)
        bundle.addElement (juce::OSCMessage (juce::OSCAddressPattern ("/qvx/gate/1"), (juce::int32) 1));

    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    for (int b = 1; b <= 20; ++b)
    {
        ASSERT_TRUE (sender.send (bundle));
        const auto expected = (uint32_t) std::min (250 * b, 4096);
        if (250 * (b - 1) < 4096)
            ASSERT_TRUE (fake::waitFor ([&] { return signals.oscInCount.load() >= expected; }, deadlines::eventMs))
                << "waited for bundle " << b << " to be counted";
    }
    juce::Thread::sleep (50);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - t0;
    // The limit counts per second: a burst that outlasted one (a busy
    // machine) may rightly use more.
    if (elapsed > 900.0)
        GTEST_SKIP() << "the burst took " << elapsed << " ms, longer than one rate window";

    EXPECT_EQ (signals.oscInCount.load(), 4096u);
    EXPECT_EQ (trigger (1), 4096u);
}

// Datagrams no OSC sender would write: nothing crashes, nothing is applied,
// and the port keeps working.
TEST_F (OscConnections, GarbageIsIgnored)
{
    using namespace oscwire;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    Bytes damaged = bundle ({ message ("/qvx/cv/1", "f", f32 (3)) });
    damaged.resize (damaged.size() - 4);
    Bytes hugeElement = bundle ({});
    append (hugeElement, be32 (0x7FFFFFF0));
    append (hugeElement, message ("/qvx/cv/1", "f", f32 (3)));

    const std::vector<std::pair<const char*, Bytes>> crafted = {
        { "empty datagram", {} },
        { "three bytes", { '/', 'q', 0 } },
        { "NaN cv", message ("/qvx/cv/1", "f", f32 (nan)) },
        { "infinite cv", message ("/qvx/cv/2", "f", f32 (inf)) },
        { "minus infinite gate", message ("/qvx/gate/3", "f", f32 (-inf)) },
        { "NaN in a bundle", bundle ({ message ("/qvx/cv/1", "f", f32 (nan)) }) },
        { "cut-off bundle", damaged },
        { "element larger than the datagram", hugeElement },
        { "int with a missing value", message ("/qvx/cv/1", "i") },
        { "largest datagram of zeros", Bytes (65507, 0) },
        { "largest datagram of bundle tags", [] { Bytes b; while (b.size() + 8 <= 65504) append (b, str ("#bundle")); return b; }() },
    };

    for (const auto& [why, bytes] : crafted)
    {
        SCOPED_TRACE (why);
        sendRaw (bytes);
        ASSERT_TRUE (sync());
    }

    juce::Random random (99);
    for (int i = 0; i < 600; ++i)
    {
        Bytes b ((size_t) random.nextInt (1500));
        for (auto& x : b)
            x = (uint8_t) random.nextInt (256);
        if (b.size() >= 8 && i % 2 == 0)
            std::memcpy (b.data(), i % 4 == 0 ? "#bundle" : "/qvx/cv", 8);
        sendRaw (b);
        if (i % 50 == 49)
            ASSERT_TRUE (sync());
    }
    ASSERT_TRUE (sync());

    for (int channel = 1; channel <= 3; ++channel)
    {
        EXPECT_EQ (signals.oscValue[(size_t) channel - 1].load(), 0.0f);
        EXPECT_EQ (trigger (channel), 0u);
    }
    EXPECT_EQ (signals.oscInCount.load(), (uint32_t) markers) << "only the markers were used";
}

// A bundle nested as deep as a datagram allows: the five outer levels are
// used at once, the rest is never even read.
// How long this takes is measured in bench/ConnectionsBench.cpp.
TEST_F (OscConnections, DeepestPossibleNestingIsRead)
{
    const auto packet = oscwire::nested (3260, [] (int level) {
        return level < 8 ? std::vector<Bytes> { oscwire::message ("/qvx/gate/1", "i", oscwire::i32 (1)) } : std::vector<Bytes> {};
    });
    ASSERT_LE (packet.size(), 65507u);

    sendRaw (packet);
    ASSERT_TRUE (sync());

    EXPECT_EQ (trigger (1), 5u);
}

TEST_F (OscConnections, ReceivePortsAreExclusiveAndReleasedOnClose)
{
    // A port some other socket holds, even one that allows reuse, is refused.
    juce::DatagramSocket other;
    int taken = 0;
    for (int attempt = 0; attempt < 50 && taken == 0; ++attempt)
    {
        const int p = oscpeers::randomPort();
        if (p != port && other.bindToPort (p))
            taken = p;
    }
    ASSERT_NE (taken, 0);

    ConnectionSignals otherSignals;
    Connections second { otherSignals, devices };
    EXPECT_EQ (second.configure ({}, {}, true, taken, "127.0.0.1", sink.getBoundPort()), "OSC receive port unavailable. ");
    EXPECT_TRUE (second.isOscEnabled());
    EXPECT_FALSE (second.isOscReceiving());
    EXPECT_TRUE (second.isOscSending());
    EXPECT_TRUE (second.isWorkerRunning()) << "the sender still runs";
    second.close();

    // Once closed, the port is free for anyone.
    connections.close();
    juce::DatagramSocket after;
    after.setEnablePortReuse (false);
    EXPECT_TRUE (after.bindToPort (port));
}

//==============================================================================
// What the worker sends, seen by JUCE's receiver and by liblo's oscdump.
struct OscOutput : ::testing::TestWithParam<const char*>
{
    ConnectionSignals signals;
    fake::FakeMidiDevices devices;
    Connections connections { signals, devices };
};

TEST_P (OscOutput, GateEdgesAndCvValuesAreSent)
{
    std::unique_ptr<oscpeers::Capture> capture;
    if (juce::String (GetParam()) == "oscdump")
    {
        if (! oscpeers::onPath ("oscdump"))
            GTEST_SKIP() << "liblo's oscdump is not installed";
        capture = std::make_unique<oscpeers::OscdumpCapture>();
    }
    else
    {
        capture = std::make_unique<oscpeers::JuceCapture>();
    }
    ASSERT_NE (capture->port(), 0);

    const float cv[] = { 1.5f, -2.25f, 0.125f, 10.0f };
    for (size_t n = 0; n < 4; ++n)
        signals.cvOut[n].store (cv[n]);

    bool opened = false;
    for (int attempt = 0; attempt < 50 && ! opened; ++attempt)
        opened = connections.configure ({}, {}, true, oscpeers::randomPort(), "127.0.0.1", capture->port()).isEmpty();
    ASSERT_TRUE (opened);

    // Gate edges as the translator queues them: controller = channel index,
    // 127 rising, 0 falling. One is left from an earlier session.
    const auto g = signals.generation.load();
    auto gate = [&] (uint8_t index, uint8_t value, uint32_t generation)
    {
        const uint8_t bytes[] = { 0xB0, index, value };
        ASSERT_TRUE (signals.gateOut.push (bytes, 3, generation, 0.0));
    };
    gate (0, 127, g);
    gate (1, 127, g - 1);
    gate (0, 0, g);
    gate (2, 127, g);

    auto count = [&] (const std::string& address)
    {
        int n = 0;
        for (auto& r : capture->received())
            n += r.address == address ? 1 : 0;
        return n;
    };
    ASSERT_TRUE (fake::waitFor ([&] { return count ("/qvx/cv/1") >= 20 && count ("/qvx/gate/3") == 1; }, deadlines::eventMs)) << "waited for 20 CV messages and the gate";
    connections.close();

    std::vector<std::tuple<std::string, char, double>> gates;
    std::map<std::string, std::pair<char, double>> lastCv;
    std::vector<double> cv1Times;
    for (auto& r : capture->received())
    {
        if (r.address.rfind ("/qvx/gate/", 0) == 0)
            gates.emplace_back (r.address, r.type, r.value);
        if (r.address.rfind ("/qvx/cv/", 0) == 0)
            lastCv[r.address] = { r.type, r.value };
        if (r.address == "/qvx/cv/1")
            cv1Times.push_back (r.seconds);
    }

    using G = std::tuple<std::string, char, double>;
    EXPECT_EQ (gates, (std::vector<G> { G { "/qvx/gate/1", 'i', 1.0 }, G { "/qvx/gate/1", 'i', 0.0 }, G { "/qvx/gate/3", 'i', 1.0 } }));

    for (int n = 1; n <= 4; ++n)
    {
        const auto& [type, value] = lastCv["/qvx/cv/" + std::to_string (n)];
        EXPECT_EQ (type, 'f');
        EXPECT_NEAR (value, cv[n - 1], 1.0e-6);
    }

    // About 50 cv messages a second per channel.
    ASSERT_GE (cv1Times.size(), 20u);
    const double rate = (double) (cv1Times.size() - 1) / (cv1Times.back() - cv1Times.front());
    EXPECT_GT (rate, 30.0);
    EXPECT_LT (rate, 55.0);
    RecordProperty ("cvRateHz", juce::String (rate, 1).toStdString());

    // Everything the sender accepted arrived, and nothing else was counted.
    const auto sent = signals.oscOutCount.load();
    EXPECT_TRUE (fake::waitFor ([&] {
        int n = 0;
        for (auto& r : capture->received())
            n += r.address.rfind ("/qvx/", 0) == 0 ? 1 : 0;
        return (uint32_t) n == sent;
    }, deadlines::eventMs)) << "waited for all " << sent << " sent messages to arrive";
}

INSTANTIATE_TEST_SUITE_P (Receivers, OscOutput, ::testing::Values ("juce", "oscdump"));

} // namespace
