#pragma once

#include <juce_core/juce_core.h>

namespace zorlin
{
// Which copy of the app this is on this account. Several copies may run at
// once and would otherwise save over each other's settings file, so each
// holds an advisory lock (flock) on a lock file of its own number for its
// whole life: "<name>.lock" for the first, "<name>-2.lock", "<name>-3.lock"
// ... for the others. The system drops a lock when its process ends however
// it ends, so a crash leaves no stale claim.
class InstanceLock
{
public:
    // Takes the lowest free number in `folder` (created if need be). Where no
    // lock can be taken at all (no folder, a file system without locks) the
    // copy counts as the first, as it would without locking.
    InstanceLock (const juce::File& folder, const juce::String& name, int most = 64);
    ~InstanceLock();

    // 1 for the first copy, 2 and up for the others.
    int number() const noexcept { return instance; }

private:
    int fd = -1;
    int instance = 1;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};
} // namespace zorlin
