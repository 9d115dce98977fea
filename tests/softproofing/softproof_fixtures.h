// What the soft-proof tests share: the monitor-profile fixtures of
// tests/data/softproof/make_icc_dates.py, the root window's _ICC_PROFILE
// property set and removed over xcb (as a colour manager would), and the
// preference "MonitorProfile" for one scope.
#pragma once

#include "ticketHandling/TicketSettings.h"
#include "utils/time/UDateTime.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace softprooftest {

inline QString fixturePath(const char* name) {
    return QString::fromUtf8(TS_SOFTPROOF_FIXTURES) + QLatin1Char('/') + QLatin1String(name);
}

// The fixture's bytes; a missing fixture fails the test.
inline QByteArray fixture(const char* name) {
    QFile file(fixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing fixture " << name;
    return file.readAll();
}

// The date that dated.icc holds, 2026-03-01 10:00:00 local time.
inline UDateTime datedProfileDate() {
    UDateTime date(UDateTime::kLocal);
    date.set(2026, 3, 1, 10, 0, 0);
    return date;
}

// Sets (bytes not null) or deletes the property on screen 0's root window.
inline void setRootIccProfile(const QByteArray* bytes) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    static const char kName[] = "_ICC_PROFILE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof(kName) - 1, kName), nullptr);
    ASSERT_NE(atom, nullptr);
    if (bytes != nullptr)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL,
                            8, static_cast<uint32_t>(bytes->size()), bytes->constData());
    else
        xcb_delete_property(connection, root, atom->atom);
    std::free(atom);
    // A round trip, so the change is made before the test reads it back.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

// The preference for the scope, empty again afterwards.
class MonitorProfilePreference {
  public:
    explicit MonitorProfilePreference(const QString& path) {
        TSPreferences::instance().setValue(ustring("MonitorProfile"), ustring(path.toStdString()));
    }
    ~MonitorProfilePreference() {
        TSPreferences::instance().setValue(ustring("MonitorProfile"), ustring());
    }
    MonitorProfilePreference(const MonitorProfilePreference&) = delete;
    MonitorProfilePreference& operator=(const MonitorProfilePreference&) = delete;
};

} // namespace softprooftest
