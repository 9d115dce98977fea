#pragma once

namespace tsui {

// The Qt version the GUI was compiled against ("5.15.8").
const char* builtQtVersion();

} // namespace tsui
