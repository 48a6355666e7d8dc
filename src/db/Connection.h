#pragma once

#include "core/ConnectionParams.h"
#include "db/DbError.h"
#include "db/ResultSet.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

struct st_mysql;

namespace quarvel::db {

using core::ConnectionParams;

// Where the answers of a text go while they arrive: each result that has columns, and the end
// of every answer (a statement gives one, a procedure's CALL one per result and one more).
class ResultSink
{
public:
    virtual ~ResultSink() = default;
    // A result that has columns begins: the store to fill (null: read and drop).
    virtual std::shared_ptr<ResultSet> begin(QList<Field> fields) = 0;
    // A row was added to that store (called for every row: keep it cheap).
    virtual void rowsAdded() {}
    // An answer ended: a result of `rows` rows read to its end, or a statement without columns
    // that changed `affected` rows.
    virtual void answered(bool hadColumns, quint64 rows, quint64 affected)
    {
        Q_UNUSED(hadColumns);
        Q_UNUSED(rows);
        Q_UNUSED(affected);
    }
};

// One client connection, owned for its whole life. Opened over TCP with utf8mb4, multi-statements
// and multi-results on, TLS when the server offers it, LOCAL INFILE off (no local file is ever
// sent, whatever the server asks) and no automatic reconnect; the program decides itself when to
// connect again.
//
// Threads: one thread at a time uses a connection; abandon() may be called from any thread.
class Connection
{
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Closes any open connection first. Throws DbError with the client library's message.
    void open(const ConnectionParams& params);
    void close() noexcept;
    bool isOpen() const { return m_mysql != nullptr; }

    // The parameters of the last open() call, successful or not.
    const ConnectionParams& params() const { return m_params; }

    // True after the server went away in the middle of the session (the handle is closed then);
    // reopen() connects again with the same parameters.
    bool lost() const { return m_lost; }
    void reopen() { open(m_params); }
    // Closes an open connection as if it had been lost, for reopen() to make it again.
    void giveUp() noexcept;
    // Whether the server hung up, or sent something unasked, since its last answer (a restart,
    // KILL CONNECTION, a time-out on its side): a statement sent now would be lost or read
    // that. A look at the socket, without waiting.
    bool isStale() const;

    // Throws the last error of the handle as DbError. A lost connection is closed and marked, and
    // so is one that had a client-side error (out of memory, a malformed packet): part of the
    // server's answer may be unread then, and the next statement would be shown it.
    [[noreturn]] void raise();
    [[noreturn]] void raise(unsigned int code, QString message);

    // Runs the text, which may hold several statements, to the end, and returns the affected rows
    // of the statements without columns, added up. Every answer goes to `sink` while it arrives
    // (rows the sink does not store are read and dropped). The first error stops the run and is
    // thrown, whatever ran before it having run (and the rows already in the sink's stores stay
    // there). A text over the server's packet limit is refused unsent.
    quint64 run(const QString& text, ResultSink* sink = nullptr);

    // Shuts the open connection's socket down both ways, so that whoever waits on it wakes with
    // a lost connection. Any thread. It never touches a socket the connection has closed (whose
    // number the system may have given to another socket meanwhile): closing and abandoning
    // exclude each other.
    void abandon() noexcept;
    // The connection's socket; -1 while closed.
    qintptr socketDescriptor() const;

    // After a statement that succeeded: the interruption the server notes in its warnings when
    // KILL QUERY ended it (a statement that was only waiting, such as SLEEP, ends without an
    // error when killed), if it does. Throws DbError.
    std::optional<DbError> quietInterruption();

    // The TLS cipher of the open connection; empty when it is not encrypted.
    QString tlsCipher() const;
    // The server's id of this connection (for KILL), 0 while closed.
    unsigned long serverThreadId() const;
    // Whether the server reports a transaction in progress on this connection.
    bool inTransaction() const;

private:
    // The server's max_allowed_packet, asked once per connection; -1 when it won't say.
    qint64 serverPacketLimit();
    // Reads a result's rows to the end; returns how many there were.
    quint64 readRows(ResultSink* sink);

    st_mysql* m_mysql = nullptr;
    // The socket while open, for abandon(); written under the mutex, which close() holds while
    // the library closes the socket.
    mutable std::mutex m_socketMutex;
    qintptr m_socket = -1;
    qint64 m_maxPacket = 0;
    ConnectionParams m_params;
    bool m_lost = false;
};

} // namespace quarvel::db
