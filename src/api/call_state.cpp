// The library-wide CallState instance.
#include "api/call_state.h"

namespace zorv {

// All zero before the library loads, so its megabyte of fixed state takes no
// room in the library's file.
constinit CallState State{};

namespace {

// The fields whose value at rest is not zero, set as the library loads.
[[maybe_unused]] const bool kRestSet = [] {
    State.Edges = State.EdgeStore + kEdgeGuard;
    State.LineStartsAtBorder = true;
    State.DecodeBudget = kDecodeBudget;
    State.WorkLeft = UINT64_MAX;
    return true;
}();

}  // namespace

}  // namespace zorv
