#pragma once

#include "utils/string/ustring.h"

#include <QString>

// The last chosen path of a file-dialog purpose, kept as a per-user setting
// under the purpose's key. Settings that cannot be read give the empty text;
// a failed write is logged and otherwise silent; an empty path is no choice
// and leaves the remembered one.
namespace filedialog {

ustring rememberedPath(const ustring& settingsKey);
void rememberPath(const ustring& settingsKey, const QString& path);

} // namespace filedialog
