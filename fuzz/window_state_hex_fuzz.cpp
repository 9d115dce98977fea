// The reader of stored window geometries: what it accepts is exactly the
// hexadecimal text of the bytes it returns, and those bytes are given to a
// window as loadWindowState gives them; what it refuses leaves no bytes.
#include "widgets/WindowStateHex.h"

#include <QApplication>
#include <QByteArray>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
// Made once and kept for the whole run (reachable, so not reported as
// leaks when the process ends).
QApplication* g_application = nullptr;
QWidget* g_window = nullptr;
} // namespace

// Fontconfig keeps caches that the application's font set-up fills and
// nobody frees; they are not this reader's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_application = new QApplication(*argc, *argv);
    g_window = new QWidget;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(kMaxWindowStateHexLength) + 16)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    QByteArray bytes;
    if (readWindowStateHex(text, bytes)) {
        if (bytes.size() * 2 != text.size() || bytes.toHex() != text.toLower())
            std::abort();
        g_window->restoreGeometry(bytes);
    } else if (!bytes.isEmpty()) {
        std::abort();
    }
    return 0;
}
