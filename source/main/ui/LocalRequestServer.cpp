/*
 * Accepts connections from the same user on a local socket, collects one JSON record from each and
 * hands the records to a handler in the order the connections came in. acceptConnections queues a
 * connection, readFrom gathers its bytes and marks it finished, and serveFinished takes finished
 * ones off the front. An unfinished front holds back those behind it until it finishes or is
 * dropped. Entries can leave the queue during a callback, so the socket callbacks look theirs up
 * with find instead of keeping a pointer.
 */
#include "main/ui/LocalRequestServer.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// The user of the other end of a connected local socket; -1 when the
// system does not say.
long peerUser(QLocalSocket& socket) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    // The user comes from the kernel's record of the connection, not from anything the peer sends.
    if (descriptor < 0 ||
        ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
}

// Follows a JSON text as it arrives and says when its top-level object has
// closed; each byte is looked at once.
class JsonObjectEnd {
  public:
    // Reads the bytes from where the last call stopped; true once closed.
    bool closedIn(const std::string& text) {
        // The state carries over between calls, so text must be the same buffer, only grown at its
        // end. In {"a":"}"} the brace inside the string is skipped and the last one brings the
        // depth from 1 to 0.
        for (; scanned_ < text.size() && !closed_; ++scanned_) {
            const char c = text[scanned_];
            if (inString_) {
                if (escaped_)
                    escaped_ = false;
                else if (c == '\\')
                    escaped_ = true;
                else if (c == '"')
                    inString_ = false;
            } else if (c == '"') {
                inString_ = true;
            } else if (c == '{' || c == '[') {
                ++depth_;
            } else if (c == '}' || c == ']') {
                // Braces and brackets share one count, and a closer with nothing open also ends
                // the record (0 becomes -1); readLocalRequest judges the text later.
                closed_ = --depth_ <= 0;
            }
        }
        return closed_;
    }

  private:
    std::size_t scanned_ = 0;
    long depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    bool closed_ = false;
};

} // namespace

// An entry does not own its socket: the code that takes it out of the queue must also call
// deleteLater on the socket.
struct LocalRequestServer::Connection {
    QLocalSocket* socket = nullptr;
    QTimer* idle = nullptr;
    std::string bytes;
    JsonObjectEnd end;
    bool finished = false; // the record is whole: take it when its turn comes
};

LocalRequestServer::LocalRequestServer(QObject* parent) : QObject(parent) {}

LocalRequestServer::~LocalRequestServer() {
    for (auto& connection : queue_)
        connection->socket->deleteLater();
    if (server_ != nullptr)
        server_->close();
}

bool LocalRequestServer::listen(const QString& folder, const QString& name) {
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) ||
        !isPrivateFolder(folder, false))
        return false;
    const QString path = folder + QLatin1Char('/') + name;
    const QByteArray local = QFile::encodeName(path);
    struct stat info {};
    // lstat does not follow links, so a link or a plain file at the path is refused and left in
    // place. A socket that accepts a connection within 500 ms has a running server and is kept;
    // otherwise its file is removed, since it would make the listen below fail.
    if (::lstat(local.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return false;
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return false;
        }
        QLocalServer::removeServer(path);
    }
    delete server_;
    server_ = new QLocalServer(this);
    // The option takes effect only when it is set before listen.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &LocalRequestServer::acceptConnections);
    if (!server_->listen(path)) {
        delete server_;
        server_ = nullptr;
        return false;
    }
    ::chmod(local.constData(), 0600);
    path_ = path;
    return true;
}

void LocalRequestServer::acceptConnections() {
    while (server_ != nullptr && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        if (socket == nullptr)
            break;
        if (peerUser(*socket) != static_cast<long>(::getuid())) {
            ++dropped_;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        // As a child of the socket, the timer is deleted together with it.
        connection->idle = new QTimer(socket);
        connection->idle->setSingleShot(true);
        connection->idle->start(idleMs_);
        connect(connection->idle, &QTimer::timeout, this, [this, socket] {
            if (Connection* c = find(socket)) {
                // Silent with nothing sent: dropped; silent after sending:
                // what arrived is the record.
                if (c->bytes.empty())
                    drop(*c);
                else
                    c->finished = true;
                // Needed after a drop too: the dropped entry may have been the front that held
                // finished ones back.
                serveFinished();
            }
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (Connection* c = find(socket))
                readFrom(*c);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (Connection* c = find(socket)) {
                readFrom(*c);
                // readFrom may have dropped or served the entry, which would leave c dangling;
                // only a new lookup shows that it is still queued.
                if (find(socket) != nullptr) {
                    c->finished = true;
                    serveFinished();
                }
            }
        });
        // The reference survives the move, because only the pointer changes hands and the object
        // stays where it is. After readFrom the object may be gone.
        Connection& added = *connection;
        queue_.push_back(std::move(connection));
        // Bytes may have come with the connection.
        readFrom(added);
    }
}

void LocalRequestServer::readFrom(Connection& connection) {
    if (connection.finished)
        return;
    const qint64 available = connection.socket->bytesAvailable();
    if (available <= 0)
        return;
    // The stored size stays within the limit, so the subtraction cannot wrap. With room for 10
    // more bytes, 10 are taken and 11 drop the connection.
    if (static_cast<quint64>(available) > kLocalRequestMaxBytes - connection.bytes.size()) {
        drop(connection);
        serveFinished();
        return;
    }
    const std::size_t had = connection.bytes.size();
    // The buffer grows by the announced size and is then cut to what was read: 5 bytes held, 8
    // announced and 6 read leave 11, and a failed read leaves 5.
    connection.bytes.resize(had + static_cast<std::size_t>(available));
    const qint64 read = connection.socket->read(connection.bytes.data() + had, available);
    connection.bytes.resize(had + static_cast<std::size_t>(read > 0 ? read : 0));
    connection.idle->start(idleMs_);
    if (connection.end.closedIn(connection.bytes)) {
        connection.finished = true;
        serveFinished();
    }
}

void LocalRequestServer::drop(Connection& connection) {
    ++dropped_;
    QLocalSocket* socket = connection.socket;
    // The entry leaves the queue before the abort, which can emit disconnected: that callback then
    // finds nothing to do. Erasing destroys connection, so the socket pointer is copied
    // beforehand.
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->get() == &connection) {
            queue_.erase(it);
            break;
        }
    }
    socket->abort();
    socket->deleteLater();
}

void LocalRequestServer::serveFinished() {
    // A handler may run an event loop (a dialog); records arriving meanwhile
    // wait for this loop instead of being served inside the handler.
    if (serving_)
        return;
    serving_ = true;
    while (!queue_.empty() && queue_.front()->finished) {
        // Out of the queue before the handler runs, the entry cannot be found or served a second
        // time from a nested event loop.
        std::unique_ptr<Connection> connection = std::move(queue_.front());
        queue_.pop_front();
        connection->idle->stop();
        connection->socket->disconnect(this);
        connection->socket->abort();
        connection->socket->deleteLater();
        const std::optional<LocalRequest> request = readLocalRequest(connection->bytes);
        if (!request) {
            ++dropped_;
            continue;
        }
        ++served_;
        if (handler_)
            handler_(*request);
    }
    serving_ = false;
}

LocalRequestServer::Connection* LocalRequestServer::find(QLocalSocket* socket) {
    for (auto& connection : queue_) {
        if (connection->socket == socket)
            return connection.get();
    }
    return nullptr;
}

bool isPrivateFolder(const QString& folder, bool fix) {
    const QByteArray local = QFile::encodeName(folder);
    struct stat info {};
    // A link to a folder fails here as well, since lstat describes the link itself.
    if (::lstat(local.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return false;
    // Mode 0700 leaves no group or other bits and passes; 0750 leaves 050 and passes only if fix
    // is set and the chmod succeeds.
    if ((info.st_mode & 077) == 0)
        return true;
    return fix && ::chmod(local.constData(), 0700) == 0;
}

QString localServerFolder() {
    // The runtime folder is taken only as it is, with its mode never changed here.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && isPrivateFolder(runtime, false))
        return runtime;
    QString base = qEnvironmentVariable("TMPDIR");
    if (!base.startsWith(QLatin1Char('/')))
        base = QStringLiteral("/tmp");
    // User 1000 gets a folder ending in -1000. The result of mkdir is not needed, as the folder
    // may exist already; isPrivateFolder decides, and a refusal gives an empty string, which
    // listen turns down.
    const QString folder = base + QStringLiteral("/tessarin-") + QString::number(::getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return isPrivateFolder(folder, true) ? folder : QString();
}
