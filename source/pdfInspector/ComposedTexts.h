// Problem descriptions and tooltips as the inspector shows them: composed
// texts expanded with their translatable parts looked up in the "Problem"
// table. The records may come from a file's own metadata (the history of
// earlier checks), so the expansion is bounded: nested texts deeper than
// kMaxComposedDepth levels read as empty, and no text grows beyond
// kMaxComposedBytes (it is cut at a character boundary).
#pragma once

#include "utils/string/ustring.h"

#include <cstddef>

class umessage;

constexpr int kMaxComposedDepth = 16;
constexpr std::size_t kMaxComposedBytes = 64 * 1024;

// The composed text of a record ("t" the template, "p0", "p1", … its
// arguments, each a text or another composed record).
ustring expandComposedText(const umessage& composed);

// A problem record's "desc": a text looked up in "Problem" (unless it is
// empty, "%0 %1" or "#" and digits), or a composed record expanded; the
// empty text otherwise.
ustring problemDescription(const umessage& problem);
