// Decode dispatch: the seam between the reader and the symbology decoders.
#pragma once

#include <cstdint>

#include "api/call_state.h"
#include "reader/work_meter.h"

namespace zorv {

// First-pass verification at EdgeIndex (= EdgeStart) of the current line:
// 0 when a symbol of an enabled family starts there, else 48.
uint16_t VerifyCandidate();
// Full decode at EdgeStart: 0, 42 or 48.
uint16_t DecodeNextCandidate();
// Moves decoding to a neighbouring line of the multi-line family; 1 when
// decoding can resume (EdgeIndex set), 0 when no retry is possible.
uint32_t RetryNeighbourLine(uint32_t wantBarStart);
// Spends one line decode of the candidate's budget (DecodeBudget) and of
// the read's; false, spending nothing more, once either is spent.
inline bool SpendDecode() {
    if (State.DecodeBudget == 0 || !ChargeWork(State.Work.lineDecodes, 1)) return false;
    --State.DecodeBudget;
    return true;
}
// Loads line n of the current group of the line family into Edges.
void LoadScanLine(uint32_t n);
// Samples line n of the current group into Edges (through the line cache),
// uncounted; its count of entries.
uint32_t SampleGroupLine(uint32_t n);

// Whether a symbology id is enabled in a read mask (id 10: any of 0x00F).
bool SymbologyEnabled(uint32_t id, uint32_t mask);

}  // namespace zorv
