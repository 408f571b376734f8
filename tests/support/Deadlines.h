#pragma once

// How long a test waits for something that happens well within a second on a
// quiet machine: a timer's tick, a thread's end, a process's exit, a reply
// from a local server. A wait returns as soon as its event comes, so a wide
// deadline costs nothing when all is well, and it still holds on a machine
// whose every core is busy with other work.
namespace deadlines
{
inline constexpr int eventMs = 30000;
} // namespace deadlines
