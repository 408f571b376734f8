#include "library/Presets.h"

namespace presets
{

const std::vector<Def>& factory()
{
    static const std::vector<Def> list {
        { "Init", "Basics", "midi,out", {} },
    };
    return list;
}

} // namespace presets
