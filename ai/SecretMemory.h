#pragma once

#include <cstddef>

namespace zorlin::ai
{

// The bytes of a secret (an API key) for as long as one request needs them:
// one heap block, kept out of swap where the system allows, overwritten
// before it is freed or replaced. The class never copies the bytes anywhere
// else; whoever reads data() must not either, beyond what the request needs.
class SecretBuffer
{
public:
    SecretBuffer() = default;
    ~SecretBuffer();

    SecretBuffer (const SecretBuffer&) = delete;
    SecretBuffer& operator= (const SecretBuffer&) = delete;
    SecretBuffer (SecretBuffer&& other) noexcept;
    SecretBuffer& operator= (SecretBuffer&& other) noexcept;

    // Appends bytes; the old block is wiped when a larger one replaces it.
    // False (and nothing appended) when no memory could be had.
    bool append (const char* data, size_t count);

    // The bytes, always followed by a NUL that is not counted.
    const char* data() const { return bytes != nullptr ? bytes : ""; }
    size_t size() const { return used; }
    bool empty() const { return used == 0; }

    // Overwrites and frees the bytes.
    void wipe();

private:
    char* bytes = nullptr;
    size_t used = 0, capacity = 0;
};

// Overwrites memory in a way the compiler may not leave out.
void wipeMemory (void* data, size_t count);

// Marks this process as one whose memory no core file and no other process
// of the user may read: on Linux not dumpable (no core file is written at
// all, and /proc/<pid>/mem and ptrace are closed to the user's other
// programs); on macOS, which has no such mark, core files are turned off.
// For the whole life of the process: keys typed into the assistant stay in
// memory while it is open, not only during requests. False when the system
// refused.
bool protectProcessMemory();

} // namespace zorlin::ai
