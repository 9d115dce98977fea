// What the files of the preferences share and nothing else includes: which
// lock the calling thread holds on a preferences object.
#pragma once

class TSPreferences;

namespace preferencelocks {

// Whether the calling thread holds the write lock of the object.
bool holdsWrite(const TSPreferences* object);

} // namespace preferencelocks
