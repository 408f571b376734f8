// Shapes 24..46 ("Harmonics" to "Digital Mod") are not written yet.
//
// FALLBACK - TO BE REPLACED: until each of those models has its own renderer,
// its slot in the table in MacroOscillator.cpp points at renderPendingModel,
// a plain band-limited saw at the note that ignores Timbre, Colour and strike.
// Replace the slot (and add the renderer to Models.h) model by model; nothing
// else needs to change.

#include "modules/braids/Models.h"
#include "modules/braids/Primitives.h"

namespace braids
{

void renderPendingModel (ModelState& state, const BlockControls& c, float* out)
{
    auto& saw = state.use<SawOscillator>();
    for (size_t i = 0; i < c.size; ++i)
        out[i] = 0.8f * saw.next (c.increment[i], c.sync[i] != 0);
}

// The oscillator accepts one shape more than the voice ever selects; it stays
// silent so that selecting it by mistake is heard at once.
void renderSilence (ModelState&, const BlockControls& c, float* out)
{
    for (size_t i = 0; i < c.size; ++i)
        out[i] = 0.0f;
}

} // namespace braids
