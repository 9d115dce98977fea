#include "softproofing/MonitorProfile.h"

#include "softproofing/IccHeaderDate.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/FileTree.h"
#include "utils/log/Logger.h"

#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

QString preferenceProfilePath() {
    return QString::fromStdString(TSPreferences::read(ustring("MonitorProfile")).str());
}

// Up to `limit` bytes of the preference's file; empty (and logged) when it
// cannot be opened or is no regular file (a pipe in its place is refused at
// the opening, never waited on).
QByteArray readPreferenceProfile(const QString& path, qint64 limit) {
    const int fd = tsu::file::open_regular_file(QFile::encodeName(path).constData());
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        TS_LOG_ERROR("monitorCalibrationDate")
            .put_cstr("monitor ")
            .put_int(0)
            .put_cstr(", error: ")
            .put_std_string(fd < 0 && error == EINVAL ? std::string("not a regular file")
                            : fd < 0                  ? tsu::file::error_text(error)
                                                      : file.errorString().toStdString());
        return QByteArray();
    }
    return file.read(limit);
}

// Up to `maxBytes` of the property (whole when `whole`: then a larger
// property gives nothing).
QByteArray rootWindowProperty(qint64 maxBytes, bool whole) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QByteArray();
    // A connection of its own to the display Qt uses (DISPLAY): the property
    // is read once per proof, so the cost of connecting does not matter.
    XcbConnection connection(xcb_connect(nullptr, nullptr));
    if (!connection || xcb_connection_has_error(connection.get()))
        return QByteArray();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    if (screens.rem < 1)
        return QByteArray();
    const xcb_window_t root = screens.data->root;

    static const char kAtomName[] = "_ICC_PROFILE";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            connection.get(),
            xcb_intern_atom(connection.get(), 1, sizeof(kAtomName) - 1, kAtomName), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return QByteArray();
    // The length is asked in 32-bit words, rounded up.
    const auto words = static_cast<uint32_t>((maxBytes + 3) / 4);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection.get(),
                               xcb_get_property(connection.get(), 0, root, atom->atom,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, words),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 8)
        return QByteArray();
    const qint64 length = xcb_get_property_value_length(reply.get());
    if (length <= 0 || (whole && (reply->bytes_after != 0 || length > maxBytes)))
        return QByteArray();
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      static_cast<int>(std::min(length, maxBytes)));
}

} // namespace

QByteArray rootWindowIccProfile() {
    return rootWindowProperty(kMaxMonitorProfileBytes, true);
}

UFileSpecCore monitorProfileFile() {
    // A preference that names no readable file gives no profile, as it gives
    // no calibration date: the proof and its test go by the same profile.
    const QString preferred = preferenceProfilePath();
    if (!preferred.isEmpty())
        return readPreferenceProfile(preferred, kIccHeaderSize).isEmpty()
                   ? UFileSpecCore()
                   : UFileSpecCore(ustring(preferred.toStdString()));
    const QByteArray bytes = rootWindowIccProfile();
    if (bytes.isEmpty())
        return UFileSpecCore();
    UFileSpecCore file;
    if (!UFileSpecCore::temporary_folder(file) || !file.append(ustring("monitor.icc")))
        return UFileSpecCore();
    // Written whole and then renamed, so a render never reads half a profile.
    QSaveFile out(QString::fromStdString(file.native_path()));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        TS_LOG_ERROR("monitorProfileFile")
            .put_cstr("cannot write ")
            .put_ustring(file.path())
            .put_cstr(": ")
            .put_std_string(out.errorString().toStdString());
        return UFileSpecCore();
    }
    return file;
}

UDateTime monitorCalibrationDate(int screen) {
    if (screen != 0)
        return UDateTime(UDateTime::kLocal);
    const QString preferred = preferenceProfilePath();
    const QByteArray header = preferred.isEmpty()
                                  ? rootWindowProperty(kIccHeaderSize, false)
                                  : readPreferenceProfile(preferred, kIccHeaderSize);
    return iccHeaderDate(reinterpret_cast<const unsigned char*>(header.constData()),
                         static_cast<std::size_t>(header.size()));
}
