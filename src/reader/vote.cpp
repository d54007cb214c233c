// Multi-line decoding: the candidate is decoded along a family of parallel
// lines across it, first in one sweep over all lines, then in up to six
// groups; every read of an enabled symbology votes for its text.
#include "reader/vote.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "api/call_state.h"
#include "image/hot_paths.h"
#include "reader/line_cache.h"
#include "reader/line_step.h"
#include "reader/sample_line.h"
#include "reader/work_meter.h"
#include "symbologies/dispatch.h"

namespace zorv {

namespace {

constexpr uint32_t kCursorLimit = kEdgeCapacity - kEdgeReserve;
constexpr uint32_t kCleanVotes = 3;
constexpr uint32_t kUnconfirmedVotes = 1;

// The family's step from line to line: from the scan start towards the
// step-to point (no movement when they coincide).
struct FamilyStep {
    LineStep step;
    bool moves;

    FamilyStep()
        : step(LineStep::Towards(State.StepToX - State.ScanStartX, State.StepToY - State.ScanStartY)),
          moves(State.StepToX != State.ScanStartX || State.StepToY != State.ScanStartY) {}

    void Apply(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
        if (moves) step.Step(x0, y0, x1, y1);
    }
};

// A kept unconfirmed read: its text lives in ScratchText.
struct KeptRead {
    bool kept = false;
    size_t length = 0;
    uint8_t symbology = 0;
    uint32_t line = 0;
    uint32_t left = 0, top = 0, width = 0, height = 0;

    void Keep() {
        const size_t n = strnlen(State.Text, kTextSize - 1);
        if (kept && n <= length) return;   // of equal lengths the first stays
        kept = true;
        length = n;
        std::memcpy(State.ScratchText, State.Text, n);
        std::memset(State.ScratchText + n, 0, kTextSize - n);
        symbology = State.Symbology;
        line = State.LineOffset + State.ScanLineIndex;
        left = State.FoundLeft;
        top = State.FoundTop;
        width = State.FoundWidth;
        height = State.FoundHeight;
    }

    void Restore() const {
        std::memcpy(State.Text, State.ScratchText, kTextSize);
        State.Symbology = symbology;
        State.ReadLine = line;
        State.FoundLeft = left;
        State.FoundTop = top;
        State.FoundWidth = width;
        State.FoundHeight = height;
    }
};

// The number of lines in the family.
uint32_t FamilySpan() {
    return static_cast<uint32_t>(std::max(std::llabs(int64_t{State.ScanStartX} - State.StepToX),
                                          std::llabs(int64_t{State.ScanStartY} - State.StepToY)) + 1);
}

uint32_t VotesFor(uint16_t code) { return code == 0 ? kCleanVotes : kUnconfirmedVotes; }

void OpenSlot(uint32_t k, uint16_t code) {
    const size_t n = strnlen(State.Text, kTextSize - 1);
    std::memcpy(State.VoteText[k], State.Text, n);
    std::memset(State.VoteText[k] + n, 0, kTextSize - n);
    State.VoteSymbology[k] = State.Symbology;
    State.VoteResult[k] = code;
    State.Votes[k] = VotesFor(code);
    State.VoteLine[k] = State.ReadLine;
    State.VoteSeenTwice[k] = false;
}

// The read in Text votes: for the slot holding the same text, or a new slot.
void CountRead(uint16_t code) {
    for (uint32_t k = 0; k < kVoteSlots; ++k) {
        if (State.Votes[k] == 0) {
            OpenSlot(k, code);
            return;
        }
        if (std::strncmp(State.VoteText[k], State.Text, kTextSize) == 0) {
            State.Votes[k] += VotesFor(code);
            if (State.ReadLine != State.VoteLine[k]) State.VoteSeenTwice[k] = true;
            return;
        }
    }
}

// What the sweep found, for the first group, which begins with the same
// lines. Lines are decoded alike whatever was decoded before them, so where
// the first group would meet exactly the sweep's lines with the same retries
// it would repeat the sweep's work decode by decode and end in its state:
// when it holds every line (one group), or when the sweep's clean read lies
// inside it and no line is retried on another (a retry's neighbours depend
// on the line count). The repeat is only skipped when the budget would carry
// it to the same end; the budget then loses what the repeat would spend.
struct SweepRecord {
    uint16_t result;
    uint32_t line;     // ScanLineIndex when the sweep ended
    uint32_t spent;    // line decodes the sweep spent
    ReadWork work;     // the read's work the sweep did
    uint64_t charged;  // and the part of its budget that took

    bool Repeats(uint32_t span) const {
        if (State.DecodeBudget < spent || State.WorkLeft < charged) return false;
        if (State.LineCount == span) return true;
        return result == 0 && line < State.LineCount && !State.OptionBit2;
    }

    uint16_t Replay() const {
        State.DecodeBudget -= spent;
        State.WorkLeft -= charged;
        State.Work.sampledSteps += work.sampledSteps;
        State.Work.lineDecodes += work.lineDecodes;
        return result;
    }
};

// The lines next to a winner's only line that are decoded to see its text
// again, nearest first.
constexpr int32_t kCorroborationOffsets[] = {1, -1, 2, -2, 3, -3};

// Whether the winner's text was read from two lines of the family. The
// lines of a symbol repeat its bars, so a real symbol's text comes from
// line after line; a text that one line alone yields is a pattern that the
// candidate's content happened to form there (noise, texture, print), unless
// a line next to it yields it again. A text accepted unconfirmed is
// what the caller asked for when unconfirmed reads are accepted.
bool Corroborated(uint32_t winner, uint32_t span) {
    if (State.VoteSeenTwice[winner]) return true;
    if (State.VoteResult[winner] == 42 && State.OptionBit1) return true;
    const uint32_t line = State.VoteLine[winner];
    for (const int32_t offset : kCorroborationOffsets) {
        const int64_t other = int64_t{line} + offset;
        if (other < 0 || other >= span) continue;
        State.LineOffset = static_cast<uint32_t>(other);
        State.LineCount = 1;
        const uint16_t r = DecodeLines();
        if ((r == 0 || r == 42) && std::strncmp(State.VoteText[winner], State.Text, kTextSize) == 0) return true;
    }
    return false;
}

}  // namespace

namespace {

// What a line of the family decoded to, for the next line when its list is
// the same. A line is decoded from its own list alone unless a character is
// retried on other lines of the group; a retry visits every other line of
// the group once in turn, so where all of them have the same list as well
// the outcome is again the list's alone. Where the line before found
// nothing and ended by the end of its list, never by a budget, the next
// line with the same list (starting on the border or not as it did) would
// find nothing the same way and do the same work; with the budgets to do it
// once more it is passed over, that work counted as done (fast form).
struct LineRecord {
    bool repeatable = false;
    bool border = false;
    uint32_t ahead = 0;   // group lines past the line that its retries reached
    uint32_t decodes = 0;
    uint64_t charged = 0;
    ReadWork work{};

    // Line n (of the group, n > 0) would decode as the one before: the
    // lines its retries could reach have the same list. Those are the lines
    // up to `ahead` past it, or any line of the group where a retry of the
    // line before reached past the group's end (and turned back from it).
    // Lines after n are sampled first if need be (uncounted: the retries or
    // the lines' own turns sample them anyway).
    bool RepeatedBy(uint32_t n) {
        CallState& s = State;
        if (!repeatable || s.LineStartsAtBorder != border || s.DecodeBudget <= decodes || s.WorkLeft <= charged)
            return false;
        const bool within = uint64_t{n} + ahead < s.LineCount;
        const uint32_t from = within ? n - 1 : 0, to = within ? n + ahead : s.LineCount - 1;
        const uint32_t line = s.LineOffset + n;
        if (!CachedLinesAllAlike(s.LineOffset + from, n + 1 - from)) return false;   // lines up to n are kept
        bool sampled = false;
        for (uint32_t m = n + 1; m <= to; ++m) {
            if (CachedLinesAlike(line, s.LineOffset + m)) continue;
            SampleGroupLine(m);
            sampled = true;
            if (!CachedLinesAlike(line, s.LineOffset + m)) break;
        }
        if (sampled) s.EdgeEntries = SampleGroupLine(n);   // the line's own list again
        return CachedLinesAllAlike(s.LineOffset + from, to - from + 1);
    }

    void Replay() const {
        CallState& s = State;
        s.DecodeBudget -= decodes;
        ReplayWork(charged, work);
        s.CurrentLine = s.ScanLineIndex;
    }
};

}  // namespace

uint16_t DecodeLines() {
    int32_t x0 = State.ScanStartX, y0 = State.ScanStartY, x1 = State.ScanEndX, y1 = State.ScanEndY;
    State.LineLength = static_cast<uint32_t>(
        std::max(std::llabs(int64_t{x1} - x0), std::llabs(int64_t{y1} - y0)));
    FamilyStep family;
    for (uint32_t i = 0; i < State.LineOffset; ++i) family.Apply(x0, y0, x1, y1);

    KeptRead unconfirmed;
    LineRecord last;
    const bool fast = FastPaths();
    for (State.ScanLineIndex = 0; State.ScanLineIndex < State.LineCount; ++State.ScanLineIndex) {
        const uint32_t line = State.LineOffset + State.ScanLineIndex;
        State.EdgeEntries = SampleCachedLine(line, x0, y0, x1, y1);
        if (!ChargeWork(State.Work.sampledSteps, State.LineLength)) break;   // the read's bound is spent
        State.LineStartsAtBorder = x0 <= 0 || y0 <= 0 || int64_t{x0} + 1 >= State.ImageWidth ||
                                   int64_t{y0} + 1 >= State.ImageHeight;
        if (fast && State.ScanLineIndex > 0 && last.RepeatedBy(State.ScanLineIndex)) {
            last.Replay();
            family.Apply(x0, y0, x1, y1);
            continue;
        }
        const uint32_t budget = State.DecodeBudget;
        State.RetryReach = State.ScanLineIndex;
        const uint64_t left = State.WorkLeft;
        const ReadWork work = State.Work;
        bool found = false;
        if (State.EdgeEntries > 10 && uint64_t{State.Edges[1]} + 50 < State.LineLength) {
            State.EdgeStart = 1;
            while (State.EdgeStart < kCursorLimit &&
                   uint64_t{State.Edges[State.EdgeStart]} + 50 < State.LineLength) {
                if (!SpendDecode()) break;   // a spent budget leaves the rest unread
                const uint16_t r = DecodeNextCandidate();
                if (r == 0) {
                    State.ReadLine = State.LineOffset + State.ScanLineIndex;
                    State.LineStartsAtBorder = true;
                    return 0;
                }
                if (r == 42) {
                    unconfirmed.Keep();
                    found = true;
                }
            }
        }
        if (fast) {
            // A budget once short stays spent: both left above zero, none ran short.
            last.repeatable = !found && State.DecodeBudget > 0 && State.WorkLeft > 0;
            last.ahead = State.RetryReach - State.ScanLineIndex;
            last.border = State.LineStartsAtBorder;
            last.decodes = budget - State.DecodeBudget;
            last.charged = left - State.WorkLeft;
            last.work = WorkSince(work);
        }
        family.Apply(x0, y0, x1, y1);
    }
    State.LineStartsAtBorder = true;
    if (!unconfirmed.kept) return 48;
    unconfirmed.Restore();
    return 42;
}

namespace {

// Bars of a line compared with the next line's, at most, and the steps of
// a line sampled for them: the start of the line, where a symbol begins.
constexpr uint32_t kComparedBars = 512;
constexpr int64_t kComparedSteps = 1024;
// How far a bar's ends may lie from the next line's, and the fewest bars
// a line across a symbol has.
constexpr uint32_t kRepeatTolerance = 1;
constexpr uint32_t kLeastBars = 5;

uint32_t Gap(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// The transitions of the first kComparedSteps steps of family line n (from
// line 0), into `out` (at most `room` entries, the closing ones left out);
// the count of them.
uint32_t SampleFamilyLine(uint32_t n, uint32_t* out, uint32_t room) {
    int32_t x0 = State.ScanStartX, y0 = State.ScanStartY, x1 = State.ScanEndX, y1 = State.ScanEndY;
    LineStep::Towards(State.StepToX - State.ScanStartX, State.StepToY - State.ScanStartY).Advance(n, x0, y0, x1, y1);
    const int64_t steps = static_cast<int64_t>(LineSteps(x0, y0, x1, y1));
    if (steps > kComparedSteps) {   // the same direction, shortened
        x1 = static_cast<int32_t>(x0 + (int64_t{x1} - x0) * kComparedSteps / steps);
        y1 = static_cast<int32_t>(y0 + (int64_t{y1} - y0) * kComparedSteps / steps);
    }
    const uint32_t entries = SampleLine(x0, y0, x1, y1);
    CountWork(State.Work.sampledSteps, LineSteps(x0, y0, x1, y1));
    const uint32_t changes = entries >= 5 && entries <= kEdgeCapacity ? entries - 4 : 0;
    const uint32_t kept = std::min(changes, room);
    std::memcpy(out, State.Edges, kept * sizeof *out);
    return kept;
}

// Whether family lines n and n + 1 repeat: of the bars of line n (entries
// 1, 2; 3, 4; ...), at least three quarters have a bar on line n + 1 whose
// start and end lie within kRepeatTolerance of theirs, and there are at
// least kLeastBars. Neighbouring lines across a symbol cross the same bars
// (the lines of a clean or printed and scanned symbol repeat 90 to 100 % of
// them); across pixel noise they share 30 to 50 %.
bool PairRepeats(uint32_t n) {
    uint32_t a[2 * kComparedBars + 1], b[2 * kComparedBars + 1];
    const uint32_t na = SampleFamilyLine(n, a, 2 * kComparedBars + 1);
    const uint32_t nb = SampleFamilyLine(n + 1, b, 2 * kComparedBars + 1);
    uint32_t bars = 0, matched = 0, j = 1;
    for (uint32_t i = 1; i + 1 < na; i += 2) {
        ++bars;
        while (j + 1 < nb && b[j] + kRepeatTolerance < a[i]) j += 2;
        if (j + 1 < nb && Gap(b[j], a[i]) <= kRepeatTolerance && Gap(b[j + 1], a[i + 1]) <= kRepeatTolerance)
            ++matched;
    }
    return bars >= kLeastBars && 4 * matched >= 3 * bars;
}

}  // namespace

bool LinesRepeat() {
    const uint32_t span = FamilySpan();
    if (span < 2) return true;
    for (const uint32_t quarter : {2u, 1u, 3u}) {
        const uint32_t n = std::min(span * quarter / 4, span - 2);
        if (PairRepeats(n)) return true;
    }
    return false;
}

uint16_t DecodeAndVote(uint32_t mask) {
    const LineCacheScope cache;   // the sweep, the groups and the neighbours read the same lines
    const uint32_t span = FamilySpan();

    // Sweep: all lines until the first clean read.
    State.LineOffset = 0;
    State.LineCount = span;
    const uint32_t budget = State.DecodeBudget;
    const ReadWork work = State.Work;
    const uint64_t left = State.WorkLeft;
    uint16_t r = DecodeLines();
    if (r != 0 && r != 42) return kRejected;
    const SweepRecord sweep{r, State.ScanLineIndex, budget - State.DecodeBudget,
                            {0, 0, State.Work.sampledSteps - work.sampledSteps, 0,
                             State.Work.lineDecodes - work.lineDecodes},
                            left - State.WorkLeft};

    for (uint32_t k = 0; k < kVoteSlots; ++k) {
        State.Votes[k] = 0;
        State.VoteText[k][0] = '\0';
    }
    if (SymbologyEnabled(State.Symbology, mask)) OpenSlot(0, r);

    // Groups: one of all lines below 30 lines, else six, the first
    // (span mod 6) of them one line longer.
    const uint32_t g = span / 6;
    const uint32_t groups = g < 5 ? 1 : 6;
    State.LineOffset = 0;
    for (uint32_t i = 0; i < groups; ++i) {
        State.LineCount = groups == 1 ? span : g + (i < span % 6 ? 1 : 0);
        r = i == 0 && FastPaths() && sweep.Repeats(span) ? sweep.Replay() : DecodeLines();
        if ((r == 0 || r == 42) && SymbologyEnabled(State.Symbology, mask)) CountRead(r);
        State.LineOffset += State.LineCount;
    }

    // The most votes win; a tie goes to the later slot.
    uint32_t winner = 0;
    for (uint32_t k = 1; k < kVoteSlots; ++k)
        if (State.Votes[k] >= State.Votes[winner]) winner = k;
    if (State.Votes[winner] == 0) return kRejected;
    if (!Corroborated(winner, span)) return kRejected;
    std::memcpy(State.Text, State.VoteText[winner], kTextSize);
    State.Symbology = State.VoteSymbology[winner];
    return static_cast<uint16_t>(State.VoteResult[winner]);
}

}  // namespace zorv
