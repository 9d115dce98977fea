#include "desktop/LocalRequestServer.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The most read from a connection in one turn of the event loop.
constexpr qint64 kReadPiece = 64 * 1024;

// The user of the other end of a connected local socket; -1 when the
// system does not say.
long peerUser(QLocalSocket& socket) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0 ||
        ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
}

// Follows a JSON text as it arrives and says when its top-level object has
// closed; each byte is looked at once.
class JsonObjectEnd {
  public:
    // Reads the next bytes of the text; true once closed.
    bool closedIn(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count && !closed_; ++i) {
            const char c = bytes[i];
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
                closed_ = --depth_ <= 0;
            }
        }
        return closed_;
    }

  private:
    long depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    bool closed_ = false;
};

} // namespace

struct LocalRequestServer::Connection {
    QLocalSocket* socket = nullptr;
    QTimer* idle = nullptr;
    QTimer* record = nullptr;
    // The bytes as they came, in pieces of at most kReadPiece: a long
    // record is never copied as it grows, only once when it is whole.
    std::vector<std::string> pieces;
    std::size_t size = 0;
    JsonObjectEnd end;
};

LocalRequestServer::LocalRequestServer(QObject* parent) : QObject(parent) {}

LocalRequestServer::~LocalRequestServer() {
    for (auto& connection : reading_) {
        connection->socket->disconnect(this);
        connection->socket->deleteLater();
    }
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
        // The socket holds no more than one piece: a client sending fast
        // waits for this loop instead of piling its bytes up here.
        socket->setReadBufferSize(kReadPiece);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->idle = new QTimer(socket);
        connection->idle->setSingleShot(true);
        connection->idle->start(idleMs_);
        // Not restarted by arriving bytes: a client trickling its record
        // byte by byte is cut off all the same.
        connection->record = new QTimer(socket);
        connection->record->setSingleShot(true);
        connection->record->start(recordMs_);
        const auto timeUp = [this, socket] {
            // Silent with nothing sent: dropped; after sending: what
            // arrived is the record.
            if (Connection* c = find(socket))
                finish(*c);
        };
        connect(connection->idle, &QTimer::timeout, this, timeUp);
        connect(connection->record, &QTimer::timeout, this, timeUp);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (Connection* c = find(socket))
                readFrom(*c);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // What the socket still holds is the rest of the record.
            Connection* c = find(socket);
            for (qint64 left = socket->bytesAvailable(); c != nullptr && left > 0;) {
                readFrom(*c);
                c = find(socket);
                const qint64 now = c != nullptr ? socket->bytesAvailable() : 0;
                if (now >= left)
                    break; // nothing could be read
                left = now;
            }
            if (c != nullptr)
                finish(*c);
        });
        Connection& added = *connection;
        reading_.push_back(std::move(connection));
        // Bytes may have come with the connection.
        readFrom(added);
    }
}

void LocalRequestServer::readFrom(Connection& connection) {
    // One piece per call at most: a large record is read over many turns of
    // the event loop, each of them short.
    const qint64 available = std::min<qint64>(connection.socket->bytesAvailable(), kReadPiece);
    if (available <= 0)
        return;
    if (static_cast<quint64>(available) > kLocalRequestMaxBytes - connection.size) {
        drop(connection);
        return;
    }
    std::string piece(static_cast<std::size_t>(available), '\0');
    const qint64 read = connection.socket->read(piece.data(), available);
    if (read <= 0)
        return;
    piece.resize(static_cast<std::size_t>(read));
    connection.size += piece.size();
    const bool closed = connection.end.closedIn(piece.data(), piece.size());
    connection.pieces.push_back(std::move(piece));
    connection.idle->start(idleMs_);
    if (closed) {
        finish(connection);
        return;
    }
    // More may wait in the socket (its buffer was full): read on from the
    // event loop.
    if (connection.socket->bytesAvailable() > 0) {
        QLocalSocket* socket = connection.socket;
        QTimer::singleShot(0, this, [this, socket] {
            if (Connection* c = find(socket))
                readFrom(*c);
        });
    }
}

std::unique_ptr<LocalRequestServer::Connection> LocalRequestServer::take(Connection& connection) {
    std::unique_ptr<Connection> taken;
    for (auto it = reading_.begin(); it != reading_.end(); ++it) {
        if (it->get() == &connection) {
            taken = std::move(*it);
            reading_.erase(it);
            break;
        }
    }
    if (taken) {
        taken->idle->stop();
        taken->record->stop();
        taken->socket->disconnect(this);
        taken->socket->abort();
        taken->socket->deleteLater();
    }
    return taken;
}

void LocalRequestServer::finish(Connection& connection) {
    if (connection.size == 0) {
        drop(connection);
        return;
    }
    std::unique_ptr<Connection> taken = take(connection);
    if (!taken)
        return;
    std::string bytes;
    bytes.reserve(taken->size);
    for (const std::string& piece : taken->pieces)
        bytes += piece;
    whole_.push_back(std::move(bytes));
    serveWhole();
}

void LocalRequestServer::drop(Connection& connection) {
    if (take(connection))
        ++dropped_;
}

void LocalRequestServer::serveWhole() {
    // A handler may run an event loop (a dialog); records becoming whole
    // meanwhile wait for this loop instead of being served inside the
    // handler.
    if (serving_)
        return;
    serving_ = true;
    while (!whole_.empty()) {
        const std::string bytes = std::move(whole_.front());
        whole_.pop_front();
        const std::optional<LocalRequest> request = readLocalRequest(bytes);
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
    for (auto& connection : reading_) {
        if (connection->socket == socket)
            return connection.get();
    }
    return nullptr;
}

bool isPrivateFolder(const QString& folder, bool fix) {
    const QByteArray local = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(local.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 077) == 0)
        return true;
    return fix && ::chmod(local.constData(), 0700) == 0;
}

QString localServerFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && isPrivateFolder(runtime, false))
        return runtime;
    QString base = qEnvironmentVariable("TMPDIR");
    if (!base.startsWith(QLatin1Char('/')))
        base = QStringLiteral("/tmp");
    const QString folder = base + QStringLiteral("/tessarin-") + QString::number(::getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return isPrivateFolder(folder, true) ? folder : QString();
}
