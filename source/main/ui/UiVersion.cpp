// The GUI library's link anchor: the Qt version the helpers were built
// against, for the about box and the log.
#include "main/ui/UiVersion.h"

#include <QtGlobal>

namespace tsui {

const char* builtQtVersion() {
    return QT_VERSION_STR;
}

} // namespace tsui
