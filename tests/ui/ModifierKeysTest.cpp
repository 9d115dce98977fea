// The modifier keys as the X server has them now (run under xvfb-run).
#include "widgets/ModifierKeys.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

void xdotool(const QStringList& arguments) {
    // execute() blocks until xdotool ends and gives a negative value if it cannot start or
    // crashes. A failed ASSERT leaves this helper only, so the calling test goes on.
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

} // namespace

TEST(XvfbModifierKeys, ReadTheKeysHeldNowWithoutAnEvent) {
    struct Case {
        const char* key;
        bool control, alt, shift;
    } cases[] = {{"Control_L", true, false, false},
                 {"Alt_L", false, true, false},
                 {"Shift_L", false, false, true}};
    // With a modifier already held, the expectations below would not hold.
    EXPECT_FALSE(isControlKeyDown() || isAltKeyDown() || isShiftKeyDown());
    for (const Case& c : cases) {
        xdotool({"keydown", c.key});
        EXPECT_EQ(isControlKeyDown(), c.control) << c.key;
        EXPECT_EQ(isAltKeyDown(), c.alt) << c.key;
        EXPECT_EQ(isShiftKeyDown(), c.shift) << c.key;
        // Released before the next case, or this key would still count as down there.
        xdotool({"keyup", c.key});
        EXPECT_FALSE(isControlKeyDown() || isAltKeyDown() || isShiftKeyDown()) << c.key;
    }
}
