// The reader's hot paths come in two forms with identical results: the fast
// form, always in use, and the plain form it replaces, which follows the
// algorithm step by step (whole-line extraction for every traced line, one
// strided column at a time, one pixel per step). The plain form is kept so
// that the tests can run both over the same images and compare everything
// they produce.
#pragma once

#include <cstdint>

namespace zorv {

enum class PathForm : uint8_t { Fast, Plain };

// Which form runs; only tests change it.
inline PathForm HotPathForm = PathForm::Fast;

inline bool FastPaths() { return HotPathForm == PathForm::Fast; }

}  // namespace zorv
