#include "session/RunWorker.h"

#include "db/Statement.h"
#include "session/RunControl.h"

#include <QElapsedTimer>

namespace quarvel::session {

namespace {

// Rows told as soon as each arrives; after them, every so many (the window takes every row
// there is when it looks, and paces its own updates).
constexpr int kPromptRows = 256;
constexpr int kRowsBetweenNotices = 256;

// Hands a query's rows to the window while they arrive.
class Streamer : public db::ResultSink
{
public:
    Streamer(qint64 byteLimit, const RunEvents& events)
        : m_byteLimit(byteLimit)
        , m_events(events)
    {
    }
    std::shared_ptr<db::ResultSet> begin(QList<db::Field> fields) override
    {
        store = std::make_shared<db::ResultSet>(std::move(fields), m_byteLimit);
        if (m_events.resultStarted)
            m_events.resultStarted(store);
        return store;
    }
    void rowsAdded() override
    {
        ++m_rows;
        if (m_events.rowsArrived && (m_rows <= kPromptRows || m_rows % kRowsBetweenNotices == 0))
            m_events.rowsArrived();
    }

    std::shared_ptr<db::ResultSet> store;

private:
    qint64 m_byteLimit;
    const RunEvents& m_events;
    int m_rows = 0;
};

void applyMode(ServerSession& session, bool readOnly)
{
    // Re-asserted before every run in read-only mode: the text itself may have switched the
    // session. Errors other than a lost connection are left to the text guard (old servers).
    if (!readOnly && session.appliedReadOnly == false)
        return;
    db::Command set(session.connection);
    set.setSql(readOnly ? QStringLiteral("SET SESSION TRANSACTION READ ONLY")
                        : QStringLiteral("SET SESSION TRANSACTION READ WRITE"));
    try {
        set.execute();
        session.appliedReadOnly = readOnly;
    } catch (const db::DbError& e) {
        if (e.kind() == db::DbError::Kind::ConnectionLost)
            throw;
    }
}

void takeError(Outcome& outcome, const db::DbError& e)
{
    using Kind = db::DbError::Kind;
    outcome.ok = false;
    outcome.error = e.message();
    outcome.errorCode = e.code();
    outcome.failedStatement = e.statement();
    outcome.affectedBefore = e.affectedBefore();
    outcome.interrupted = e.kind() == Kind::Interrupted;
    outcome.lost = e.kind() == Kind::ConnectionLost;
    outcome.tooLarge = e.kind() == Kind::ResultTooLarge;
    outcome.refusedReadOnly = e.kind() == Kind::ReadOnlyTransaction;
    outcome.notConnected = e.kind() == Kind::NotConnected;
}

// Connects again when the connection was lost; false when there is none to be had.
bool ensureConnected(ServerSession& session, RunControl& control, Outcome& outcome)
{
    db::Connection& connection = session.connection;
    if (connection.isOpen())
        return true;
    if (!connection.lost()) {
        outcome.notConnected = true;
        return false;
    }
    try {
        connection.reopen();
    } catch (const db::DbError& e) {
        takeError(outcome, e);
        outcome.notConnected = true;
        return false;
    }
    outcome.reconnected = true;
    session.appliedReadOnly.reset();
    control.connected(connection.serverThreadId());
    return true;
}

} // namespace

Outcome runRequest(ServerSession& session, RunControl& control, const RunRequest& request,
                   const RunEvents& events)
{
    Outcome outcome;
    outcome.kind = request.kind;
    Streamer streamer(request.resultByteLimit, events);
    db::Connection& connection = session.connection;
    if (ensureConnected(session, control, outcome)) {
        try {
            applyMode(session, request.readOnly);
            if (control.stopAsked()) {
                outcome.notSent = true;
                throw db::DbError(QStringLiteral("Query execution was interrupted"), 0,
                                  db::DbError::Kind::Interrupted);
            }
            QElapsedTimer timer;
            timer.start();
            // A command's rows (SHOW, DESC, EXPLAIN, WITH ... SELECT) are kept as a query's are.
            outcome.affected = connection.run(request.text, &streamer);
            if (request.kind == RunKind::Query && !streamer.store) // no statement had columns
                streamer.store = std::make_shared<db::ResultSet>();
            outcome.seconds = double(timer.nsecsElapsed()) / 1e9;
            outcome.ok = true;
        } catch (const db::DbError& e) {
            takeError(outcome, e);
        }
    }
    control.end([&] {
        // A statement that was only waiting (SLEEP) ends without an error when killed; the
        // server says so in its warnings. Looked at under the gate: no KILL arrives meanwhile.
        if (outcome.ok && control.stopAsked()) {
            try {
                if (const auto interruption = connection.quietInterruption())
                    takeError(outcome, *interruption);
            } catch (const db::DbError&) {
                // It completed; the look at its warnings failed, which the next run will see.
            }
        }
    });
    outcome.stopped = control.stopAsked();
    outcome.result = std::move(streamer.store);
    outcome.lost = !outcome.notConnected && connection.lost();
    session.inTransaction = connection.inTransaction();
    return outcome;
}

} // namespace quarvel::session
