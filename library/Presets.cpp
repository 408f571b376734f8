/*
 * Keeps the factory list as a function-local static, built on the first call of factory() and
 * returned by reference afterwards.
 */
#include "library/Presets.h"

namespace presets
{

const std::vector<Def>& factory()
{
    // The language guarantees this initialisation runs once, even when threads call factory()
    // together.
    static const std::vector<Def> list {
        { "First Light", "Basics", "midi@0,osc1@1,envA@2,lpgA@3,revA@4,out@5", 24, 0.0f,
          {
              { "midi", 0, "osc1", 0, 0 },
              { "midi", 1, "envA", 0, 1 },
              { "envA", 0, "lpgA", 4, 2 },
              { "osc1", 0, "lpgA", 0, 3 },
              { "lpgA", 0, "out", 0, 4 },
              { "lpgA", 0, "revA", 0, 4 },
              { "revA", 0, "out", 2, 5 },
              { "revA", 1, "out", 3, 5 },
          },
          { { "osc1.timbre", 2.0f }, { "envA1.decay", 0.6f } } },
    };
    return list;
}

} // namespace presets
