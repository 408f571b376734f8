// Factory rows with a rack of their own (16-31, 48-71, 112-143): their
// placements, case size, cables, values, idea and category, assembled with
// the builders of PresetBuilders.h over the name and tempo of the listing.

#include "library/FactoryRows.h"

namespace presets::rows
{

void addRackRecipe (Def& row, int index)
{
    // No rack recipe is written yet: such a row keeps its name, tempo and
    // look and applies as a bare keyboard voice.
    juce::ignoreUnused (row, index);
}

} // namespace presets::rows
