// atspi-find: where a program on the accessibility bus shows a control, for
// tests that click it as a person does (xdotool's pointer, not the
// program's own calls).
//
//   atspi-find BUS_ADDRESS NAME [ROLE]
//
// Looks through every application object on the accessibility bus at
// BUS_ADDRESS (the bus a Qt program joins when the X root window's
// AT_SPI_BUS property names it) for the first object named NAME (and of the
// role ROLE, such as "push button", when given) that is showing and enabled,
// and prints its place on the screen as "x y width height". Exit 0 when it
// was found, 1 when it was not, 2 when the bus cannot be reached. The walk
// goes only into showing objects, at most 64 deep and over at most 20000
// objects, and visits each object once.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSet>
#include <QStringList>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr char kAccessible[] = "org.a11y.atspi.Accessible";
constexpr char kComponent[] = "org.a11y.atspi.Component";
constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";
constexpr int kCallMilliseconds = 3000;
constexpr int kMaxDepth = 64;
constexpr int kMaxObjects = 20000;
// Bits of the first word of an object's state set.
constexpr quint32 kEnabled = 1u << 8;
constexpr quint32 kShowing = 1u << 25;

struct Object {
    QString service;
    QString path;
};

class Finder {
  public:
    Finder(QDBusConnection bus, QString name, QString role)
        : mBus(std::move(bus)), mName(std::move(name)), mRole(std::move(role)) {}

    // The first match below the application object of service, or false.
    bool find(const QString& service, Object& found) {
        return walk({service, QString::fromLatin1(kRootPath)}, 0, true, found);
    }

    // The place of the object on the screen; false when it has none.
    bool extents(const Object& object, int (&box)[4]) {
        QDBusMessage call = QDBusMessage::createMethodCall(object.service, object.path,
                                                           QString::fromLatin1(kComponent),
                                                           QStringLiteral("GetExtents"));
        call << quint32(0); // screen coordinates
        const QDBusMessage reply = mBus.call(call, QDBus::Block, kCallMilliseconds);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        const QDBusArgument argument = reply.arguments().at(0).value<QDBusArgument>();
        argument.beginStructure();
        argument >> box[0] >> box[1] >> box[2] >> box[3];
        argument.endStructure();
        return box[2] > 0 && box[3] > 0;
    }

  private:
    QDBusMessage call(const Object& object, const char* method,
                      const QList<QVariant>& arguments = {}, const char* interface = kAccessible) {
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path,
                                                              QString::fromLatin1(interface),
                                                              QString::fromLatin1(method));
        message.setArguments(arguments);
        return mBus.call(message, QDBus::Block, kCallMilliseconds);
    }

    QString text(const Object& object, const char* method) {
        const QDBusMessage reply = call(object, method);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().at(0).toString()
                   : QString();
    }

    QString name(const Object& object) {
        const QDBusMessage reply =
            call(object, "Get", {QString::fromLatin1(kAccessible), QStringLiteral("Name")},
                 "org.freedesktop.DBus.Properties");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QString();
        return reply.arguments().at(0).value<QDBusVariant>().variant().toString();
    }

    quint32 state(const Object& object) {
        const QDBusMessage reply = call(object, "GetState");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return 0;
        const QDBusArgument argument = reply.arguments().at(0).value<QDBusArgument>();
        QList<quint32> words;
        argument >> words;
        return words.isEmpty() ? 0 : words.front();
    }

    std::vector<Object> children(const Object& object) {
        std::vector<Object> found;
        const QDBusMessage reply = call(object, "GetChildren");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return found;
        const QDBusArgument argument = reply.arguments().at(0).value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString service;
            QDBusObjectPath path;
            argument.beginStructure();
            argument >> service >> path;
            argument.endStructure();
            found.push_back({service, path.path()});
        }
        argument.endArray();
        return found;
    }

    bool walk(const Object& object, int depth, bool application, Object& found) {
        if (depth > kMaxDepth || mVisited.size() >= kMaxObjects)
            return false;
        const QString key = object.service + QLatin1Char(' ') + object.path;
        if (mVisited.contains(key))
            return false;
        mVisited.insert(key);
        // The application object has no state of its own worth reading.
        if (!application) {
            const quint32 flags = state(object);
            if ((flags & kShowing) == 0)
                return false;
            if ((flags & kEnabled) != 0 && name(object) == mName &&
                (mRole.isEmpty() || text(object, "GetRoleName") == mRole)) {
                found = object;
                return true;
            }
        }
        for (const Object& child : children(object))
            if (walk(child, depth + 1, false, found))
                return true;
        return false;
    }

    QDBusConnection mBus;
    QString mName;
    QString mRole;
    QSet<QString> mVisited;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: atspi-find BUS_ADDRESS NAME [ROLE]\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(args[0], QStringLiteral("atspi-find"));
    if (!bus.isConnected() || bus.interface() == nullptr) {
        std::fprintf(stderr, "atspi-find: cannot reach the bus %s\n", qPrintable(args[0]));
        return 2;
    }
    const QStringList services = bus.interface()->registeredServiceNames().value();
    Finder finder(bus, args[1], args.value(2));
    for (const QString& service : services) {
        // Each program's own connection, not the bus itself nor this tool.
        if (!service.startsWith(QLatin1Char(':')) || service == bus.baseService())
            continue;
        Object found;
        int box[4] = {0, 0, 0, 0};
        if (finder.find(service, found) && finder.extents(found, box)) {
            std::printf("%d %d %d %d\n", box[0], box[1], box[2], box[3]);
            return 0;
        }
    }
    return 1;
}
