#include "generator/Roll.h"

namespace zorlin::roll
{

juce::String finishRoll (Roll& r)
{
    auto& p = r.processor;

    // Hand-over: the rewiring planner runs here and its branch count joins
    // the voice ends in the master level. Until it exists it adds nothing.
    const int branches = 0;
    setMasterLevel (r, branches);

    // Hand-over, in this order, none of which does anything yet: sequencer
    // start, scale program, generation notice, placements and smart
    // relations, composition and programs, send levels, macro-oscillator
    // roles, REPATCH paradox and cascade re-voicing, utility bays.

    // The patch as rolled reaches the state, so it is saved and undone whole.
    p.ensureCabinetDefaults();
    p.writeCablesToState();
    p.writePlacements (r.rack);

    // Hand-over: name and idea, last-roll keys, animator re-anchor.

    p.notifyPatchChanged();

    // Hand-over: a RANDOM ends a running slot morph here.
    return {};
}

} // namespace zorlin::roll
