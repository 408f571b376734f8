#pragma once

#include <array>

namespace zorlin
{

// What the rack shows of a module type: the name on its panel and drawer
// tile and the line under it. The order is the drawer's, the add-module
// menu's and the module pool's. Instance counts, keys and widths are the
// registry's (ModuleTypes.h); the preset computer is not a rack type.
struct RackTypeRow
{
    const char* type;
    const char* panelName;
    const char* description;
};

inline constexpr int numRackTypes = 23;

const std::array<RackTypeRow, numRackTypes>& rackTypeTable();

} // namespace zorlin
