// The desktop program's per-user local server: local clients connect and
// send one JSON record each (LocalRequest.h); nothing is written back.
//
// The socket lives in a folder only this user can enter and is itself
// readable and writable only by this user; a peer of another user is
// dropped. Reading never blocks the GUI thread: a connection's bytes are
// gathered as they arrive, a record is taken when its JSON object closes or
// the client stops sending, a client silent for the idle time is dropped,
// and so is one that sends more than the record limit. A record must be
// whole within the record time however its bytes trickle in: what arrived
// by then is taken as the record. Records are handed on one at a time, in
// the order they became whole, so a slow client holds up no other.
#pragma once

#include "desktop/LocalRequest.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;
class QTimer;

class LocalRequestServer : public QObject {
    Q_OBJECT
  public:
    using Handler = std::function<void(const LocalRequest&)>;

    explicit LocalRequestServer(QObject* parent = nullptr);
    ~LocalRequestServer() override;

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // How long a connection may stay silent before it is dropped (2 s).
    void setIdleTimeout(int milliseconds) { idleMs_ = milliseconds; }
    // How long a connection may take for its whole record (30 s, as long
    // as a client is waited for).
    void setRecordTimeout(int milliseconds) { recordMs_ = milliseconds; }

    // Listens at folder/name. A socket left there by an ended program is
    // replaced; one that still answers is left alone and false returned.
    // False too when the folder is not a private folder of this user.
    bool listen(const QString& folder, const QString& name);
    QString socketPath() const { return path_; }

    // Records handed on, connections dropped (tests and the log).
    int served() const { return served_; }
    int dropped() const { return dropped_; }
    // Connections accepted whose record is not yet handed on.
    int waiting() const { return int(reading_.size() + whole_.size()); }

  private:
    struct Connection;

    void acceptConnections();
    void readFrom(Connection& connection);
    // The record is whole (or the time is up): the connection closes and
    // what arrived waits for its turn; nothing arrived: dropped.
    void finish(Connection& connection);
    void drop(Connection& connection);
    std::unique_ptr<Connection> take(Connection& connection);
    void serveWhole();
    Connection* find(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    QString path_;
    Handler handler_;
    int idleMs_ = 2000;
    int recordMs_ = 30000;
    // Connections still reading, and whole records in the order they
    // became whole.
    std::deque<std::unique_ptr<Connection>> reading_;
    std::deque<std::string> whole_;
    bool serving_ = false;
    int served_ = 0;
    int dropped_ = 0;
};

// The folder the server's socket goes in: $XDG_RUNTIME_DIR when it is a
// private folder of this user, else "<TMPDIR or /tmp>/tessarin-<uid>",
// made private when missing. Empty when no private folder can be had.
QString localServerFolder();

// True when the path is a folder owned by this user that nobody else may
// enter (mode 0700 or stricter); a folder of ours with wider rights is
// narrowed first when fix is true.
bool isPrivateFolder(const QString& folder, bool fix);
