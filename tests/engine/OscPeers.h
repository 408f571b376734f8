#pragma once

// OSC peers for the connection tests: liblo's command-line tools (written by
// others, so they check our reading and writing of the wire format against an
// independent implementation) and JUCE's own sender and receiver.

#include "tests/support/Deadlines.h"

#include <juce_osc/juce_osc.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oscpeers
{

inline bool onPath (const juce::String& tool)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (dir.isNotEmpty() && juce::File (dir).getChildFile (tool).existsAsFile())
            return true;
    return false;
}

// A port in the dynamic range, chosen at random so parallel runs rarely meet;
// callers retry with another when a bind fails.
inline int randomPort() { return juce::Random::getSystemRandom().nextInt (juce::Range<int> (20000, 60000)); }

// Whether a plain UDP socket, asking for no address reuse, can bind the port
// on every interface: false while another socket holds it. (JUCE's own
// sockets all ask for reuse, and so could share a port that is taken.)
inline bool udpPortFree (int port)
{
    const int fd = ::socket (AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_ANY);
    address.sin_port = htons ((uint16_t) port);
    const bool bound = ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::close (fd);
    return bound;
}

// Runs liblo's oscsend once: address, then an optional type string and values.
inline bool oscsend (int port, const juce::StringArray& arguments)
{
    juce::StringArray command { "oscsend", "127.0.0.1", juce::String (port) };
    command.addArray (arguments);
    juce::ChildProcess p;
    return p.start (command, 0) && p.waitForProcessToFinish (deadlines::eventMs) && p.getExitCode() == 0;
}

struct Received
{
    std::string address;
    char type = 0;          // 'i', 'f' or '?' for anything else
    double value = 0.0;
    double seconds = 0.0;   // arrival time
};

class Capture
{
public:
    virtual ~Capture() = default;
    virtual int port() const = 0;

    std::vector<Received> received() const
    {
        std::lock_guard<std::mutex> l (lock);
        return messages;
    }

protected:
    void add (Received r)
    {
        std::lock_guard<std::mutex> l (lock);
        messages.push_back (std::move (r));
    }

private:
    mutable std::mutex lock;
    std::vector<Received> messages;
};

// JUCE's receiver, recording on its own thread.
class JuceCapture : public Capture, private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    JuceCapture()
    {
        receiver.addListener (this);
        for (int attempt = 0; attempt < 50 && boundPort == 0; ++attempt)
        {
            const int p = randomPort();
            if (receiver.connect (p))
                boundPort = p;
        }
    }

    ~JuceCapture() override
    {
        receiver.disconnect();
        receiver.removeListener (this);
    }

    int port() const override { return boundPort; }

private:
    void oscMessageReceived (const juce::OSCMessage& m) override
    {
        Received r;
        r.address = m.getAddressPattern().toString().toStdString();
        r.seconds = juce::Time::getMillisecondCounterHiRes() * 0.001;
        r.type = '?';
        if (m.size() == 1 && m[0].isInt32())   { r.type = 'i'; r.value = m[0].getInt32(); }
        if (m.size() == 1 && m[0].isFloat32()) { r.type = 'f'; r.value = m[0].getFloat32(); }
        add (r);
    }

    juce::OSCReceiver receiver;
    int boundPort = 0;
};

// liblo's oscdump in a child process; its output lines are parsed as they come.
class OscdumpCapture : public Capture
{
public:
    OscdumpCapture()
    {
        for (int attempt = 0; attempt < 10 && boundPort == 0; ++attempt)
            if (start (randomPort()))
                return;
    }

    ~OscdumpCapture() override { stop(); }

    int port() const override { return boundPort; }

private:
    bool start (int p)
    {
        stop();
        process = std::make_unique<juce::ChildProcess>();
        if (! process->start (juce::StringArray { "oscdump", "-L", juce::String (p) }, juce::ChildProcess::wantStdOut))
            return false;
        reader = std::thread ([this] { readLines(); });

        // Ready once a probe sent to it comes back out; a port already in use
        // makes it exit instead.
        juce::DatagramSocket probe;
        const std::vector<uint8_t> ping { '/', 'p', 'i', 'n', 'g', 0, 0, 0, ',', 0, 0, 0 };
        const auto end = juce::Time::getMillisecondCounterHiRes() + deadlines::eventMs;
        while (juce::Time::getMillisecondCounterHiRes() < end && process->isRunning())
        {
            probe.write ("127.0.0.1", p, ping.data(), (int) ping.size());
            juce::Thread::sleep (20);
            for (auto& r : received())
                if (r.address == "/ping")
                {
                    boundPort = p;
                    return true;
                }
        }
        return false;
    }

    void stop()
    {
        if (process != nullptr)
            process->kill();
        if (reader.joinable())
            reader.join();
        process.reset();
    }

    void readLines()
    {
        std::string line;
        char c;
        // One byte at a time: the pipe is read through a blocking fread.
        while (process->readProcessOutput (&c, 1) == 1)
        {
            if (c != '\n')
            {
                line += c;
                continue;
            }
            parse (line);
            line.clear();
        }
    }

    // "<seconds hex>.<fraction hex> <address> <types> <values...>"
    void parse (const std::string& line)
    {
        const auto parts = juce::StringArray::fromTokens (juce::String (line), " ", "\"");
        if (parts.size() < 2)
            return;

        Received r;
        const auto stamp = parts[0];
        r.seconds = (double) (uint32_t) stamp.upToFirstOccurrenceOf (".", false, false).getHexValue64()
                  + (double) (uint32_t) stamp.fromFirstOccurrenceOf (".", false, false).getHexValue64() / 4294967296.0;
        r.address = parts[1].toStdString();
        r.type = '?';
        if (parts.size() == 4 && (parts[2] == "i" || parts[2] == "f"))
        {
            r.type = parts[2][0] == 'i' ? 'i' : 'f';
            r.value = parts[3].getDoubleValue();
        }
        add (r);
    }

    std::unique_ptr<juce::ChildProcess> process;
    std::thread reader;
    int boundPort = 0;
};

} // namespace oscpeers
