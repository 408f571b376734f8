// Factory rows with a rack of their own (16-31, 48-71, 112-143): their
// placements, case size, cables, values, idea and category, assembled with
// the builders of PresetBuilders.h over the name and tempo of the listing.

#include "library/FactoryRows.h"

namespace presets::rows
{

void addRackRecipe (Def& row, int index)
{
    // Without a recipe a rack row keeps only its listed name and tempo, and
    // applies as the bare keyboard rack.
    juce::ignoreUnused (row, index);
}

} // namespace presets::rows
