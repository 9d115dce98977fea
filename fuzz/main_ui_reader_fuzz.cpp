// The reader of main_ui.xml, then every condition it found.
//
// Checked: a file is read or refused with "cannot initialise ui", nothing
// else escapes; an item or separator belongs to a menu that was read.
#include "desktop/MainUiFile.h"
#include "desktop/MenuCondition.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

void evaluate(const QString& cond) {
    static const tsui::DefinedWords defined{"win", "mdi"};
    const QByteArray text = cond.toUtf8();
    tsui::evaluateCondition(std::string_view(text.constData(), size_t(text.size())), defined);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), int(size));
    try {
        const tsui::MainUiDeclarations ui = tsui::readMainUi(content);
        for (const tsui::ActionDeclaration& a : ui.actions)
            evaluate(a.cond);
        for (const tsui::MenuDeclaration& m : ui.menus) {
            evaluate(m.cond);
            for (const tsui::MenuEntry& e : m.entries) {
                evaluate(e.cond);
                if (e.separator && !e.action.isEmpty())
                    std::abort();
            }
        }
    } catch (const std::runtime_error& e) {
        if (std::strcmp(e.what(), "cannot initialise ui") != 0)
            std::abort();
    }
    return 0;
}
