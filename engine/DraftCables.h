#pragma once

#include "engine/PatchDraft.h"
#include "engine/PatchGraph.h"
#include "engine/PatchView.h"

#include <vector>

class ZorlinProcessor;

namespace zorlin
{

// The cable list of a draft as a writer patches it: by graph index,
// with the rules the graph applies to a cable it is handed (both modules and
// ports exist, audio meets audio, no second cable between the same ends), so
// the draft holds exactly what the graph will take when it is applied.
class DraftCables
{
public:
    // A draft without a cable list starts from the live patch's cables.
    DraftCables (ZorlinProcessor& processor, PatchDraft& draft);

    std::vector<Cable> list() const { return view.cables(); }
    int size() const noexcept { return (int) draft.cables->size(); }
    bool has (const Cable& ends) const;

    // False, and nothing added, for a cable the graph would refuse.
    bool add (const Cable& cable);
    // False when no cable has these ends.
    bool remove (const Cable& ends);

private:
    PatchDraft::Cable named (const Cable& c) const;

    PatchDraft& draft;
    PatchView view;
};

} // namespace zorlin
