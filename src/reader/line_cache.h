// The lines of one candidate's family, kept while its lines are decoded: a
// line loaded again (to retry a character on it, the reader's own line after
// a retry, a group's line the sweep sampled, a winner's neighbour) is
// served from where it is kept instead of being sampled again. Fast form only.
#pragma once

#include <cstdint>

namespace zorv {

// SampleLine(x0, y0, x1, y1) for family line n: what a sampling leaves in
// Edges up to the farthest entry a reader of the list reaches, and its count.
uint32_t SampleCachedLine(uint32_t n, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Serves family line n as SampleCachedLine would where it is kept and every
// kept line belongs to the current family (a line's number then gives its
// ends): true, with its count. Its steps are then State.CacheFamilySteps.
bool ServeKeptLine(uint32_t n, uint32_t& count);

// Whether family lines a and b are both kept, with lists of different
// counts (then their pixels differ too).
bool CachedLinesDiffer(uint32_t a, uint32_t b);

// Whether family lines a and b are kept with the same list (found so when
// they were kept, the later next to the earlier): a reader of one finds
// every entry it can reach as on the other.
bool CachedLinesAlike(uint32_t a, uint32_t b);

// Whether family lines from, from + 1, ..., from + count - 1 are all known
// to have the same list.
bool CachedLinesAllAlike(uint32_t from, uint32_t count);

// Opens the cache, holding no line, for its lifetime (in the fast form).
struct LineCacheScope {
    LineCacheScope();
    ~LineCacheScope();
    LineCacheScope(const LineCacheScope&) = delete;
    LineCacheScope& operator=(const LineCacheScope&) = delete;
};

}  // namespace zorv
