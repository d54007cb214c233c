// The library-wide CallState instance.
#include "api/call_state.h"

namespace zorv {

constinit CallState State{.Edges = &State.EdgeStore[kEdgeGuard]};

}  // namespace zorv
