#pragma once

#include "db/Connection.h"
#include "db/ResultSet.h"
#include "session/Outcome.h"
#include "session/RunWorker.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <memory>

namespace quarvel::session {

class HelperConnections;
class RunControl;

// The window's one way to the database, in three parts: a run worker that has the connection
// to itself while it runs a text (RunWorker), a stopper that sends KILL for a run and no other
// (Stopper), and a reader of the database's names (SchemaReader). The session applies the
// server's read-only session before every run in read-only mode and once after a switch to
// writable, reconnects a lost connection at the next run, and stops a run: KILL QUERY from a
// second, short-lived connection, and when that does not end it within two seconds (or the
// server can't be reached), KILL CONNECTION and the working socket abandoned, so that the
// worker returns with a lost connection and the next run connects again.
//
// Threads: every member is for the thread that made the session (the user-interface thread),
// and every signal is emitted there. The connection may be touched through connection() only
// while no run is in flight. Jobs run on the session's own pool, so that a stop never queues
// behind other work.
class Session : public QObject
{
    Q_OBJECT
public:
    explicit Session(QObject* parent = nullptr);
    // Stops a run in flight and waits for it, and cuts the helpers' connections: it waits a few
    // seconds at most, whatever the server does.
    ~Session() override;

    // Connects on the calling thread, while no run is in flight. Throws DbError.
    void open(const db::ConnectionParams& params);
    void close();
    // Open, or lost and to be made again at the next run.
    bool canRun() const;
    db::Connection& connection();
    // The parameters the connection was last opened with (also when that failed).
    const db::ConnectionParams& params() const { return m_params; }
    // Whether the server reported an open transaction at the end of the last run.
    bool inTransaction() const;

    // The most a query's result may hold (default: three quarters of the machine's memory).
    void setResultByteLimit(qint64 bytes);

    // Starts a run; `finished` follows. Nothing is started while a run is in flight.
    bool start(RunKind kind, const QString& text, bool readOnly);
    bool isRunning() const;
    // Asks the run in flight to stop (see the class comment). Harmless when idle.
    void stop();
    // Stops a run in flight and waits for it; its outcome is dropped. For closing the window.
    void stopAndWait();

    // Reads the database's table and column names in the background; `schemaRead` follows
    // unless the read failed or a later read overtook it.
    void readSchema();

    // Grace a killed statement has to end before its connection is abandoned.
    static constexpr int kAbandonAfterMs = 2000;

signals:
    // A result of the run has begun (the head of the statement that gives it, and its number,
    // 0-based): its rows follow into `result` while they arrive.
    void resultStarted(const std::shared_ptr<const quarvel::db::ResultSet>& result,
                       const QString& head, int statement);
    // More rows are in the last result begun (at most one notice waits at a time).
    void rowsArrived();
    void finished(const quarvel::session::Outcome& outcome);
    void schemaRead(const quarvel::session::SchemaNames& names);

private:
    void assertOwnThread() const;
    void finishRun();
    void postRowsArrived(const std::shared_ptr<RunControl>& run);

    ServerSession m_server;
    db::ConnectionParams m_params; // as opened; the helpers use them
    qint64 m_resultByteLimit;

    QThreadPool m_pool;
    std::shared_ptr<HelperConnections> m_helpers;
    std::shared_ptr<RunControl> m_run; // the run in flight
    QFutureWatcher<Outcome> m_runWatcher;
    std::shared_ptr<std::atomic<bool>> m_rowsNoticePending;
    QFutureWatcher<SchemaNames> m_schemaWatcher;
};

} // namespace quarvel::session
