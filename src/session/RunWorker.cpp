#include "session/RunWorker.h"

#include "core/StatementSplitter.h"
#include "db/Statement.h"
#include "session/RunControl.h"

#include <QElapsedTimer>

namespace quarvel::session {

namespace {

// Rows told as soon as each arrives; after them, every so many (the window takes every row
// there is when it looks, and paces its own updates).
constexpr int kPromptRows = 256;
constexpr int kRowsBetweenNotices = 256;
// Statements sent together once they prove quick: doubling up to this many, or this much text.
constexpr int kMostPerPacket = 512;
constexpr qsizetype kMostPacketChars = 256 * 1024;
// A packet whose statements took longer than this each sends the next statement on its own, so
// that a stop comes between slow statements.
constexpr qint64 kQuickStatementNs = 5'000'000;
constexpr qsizetype kHeadChars = 60;

const QString kReadOnlySession = QStringLiteral("SET SESSION TRANSACTION READ ONLY");

// The statements of a packet and what their answers come to. Each statement gives one answer,
// except one sent on its own (a CALL), whose answers are all its own; in read-only mode each
// statement follows the statement that puts the session back to read-only, whose answers are
// skipped.
class PacketSink : public db::ResultSink
{
public:
    PacketSink(Outcome& outcome, const RunEvents& events, qint64 byteLimit,
               std::function<QString(int)> headOf)
        : m_outcome(outcome)
        , m_events(events)
        , m_byteLimit(byteLimit)
        , m_headOf(std::move(headOf))
    {
        m_clock.start();
    }

    // Starts a packet of `count` statements from statement `first`; `guarded`: each after the
    // read-only statement.
    void startPacket(int first, int count, bool guarded)
    {
        m_first = first;
        m_sentAlone = count == 1;
        m_guarded = guarded;
        m_answers = 0;
        m_current = {};
        m_done = 0;
        m_statementStart = m_clock.nsecsElapsed();
    }
    // Statements of the packet whose answers are complete.
    int done() const { return m_done; }

    std::shared_ptr<db::ResultSet> begin(QList<db::Field> fields) override
    {
        if (isGuardAnswer())
            return nullptr;
        m_rows = 0;
        m_streaming = false;
        if (m_outcome.results.size() >= kMostResultsKept) {
            ++m_outcome.resultsDropped;
            return nullptr;
        }
        qint64 held = 0;
        for (const ResultOutcome& result : m_outcome.results)
            held += qint64(result.rows->memoryBytes());
        auto store = std::make_shared<db::ResultSet>(std::move(fields), m_byteLimit - held);
        const int statement = m_first + m_done;
        const QString head = m_headOf(statement);
        m_outcome.results.append({store, statement, head, 0, false});
        // Each result shows while its rows arrive.
        m_streaming = true;
        if (m_events.resultStarted)
            m_events.resultStarted(store, head, statement);
        return store;
    }

    void rowsAdded() override
    {
        ++m_rows;
        if (m_streaming && m_events.rowsArrived &&
            (m_rows <= kPromptRows || m_rows % kRowsBetweenNotices == 0))
            m_events.rowsArrived();
    }

    void answered(bool hadColumns, quint64 rows, quint64 affected) override
    {
        const bool guard = isGuardAnswer();
        ++m_answers;
        const qint64 now = m_clock.nsecsElapsed();
        if (m_streaming) {
            ResultOutcome& result = m_outcome.results.last();
            result.seconds = double(now - m_statementStart) / 1e9;
            result.complete = true;
            m_streaming = false;
        }
        if (guard) {
            m_statementStart = now;
            return;
        }
        m_current.hasColumns = m_current.hasColumns || hadColumns;
        m_current.rows += rows;
        m_current.affected += affected;
        if (!m_sentAlone) { // one answer a statement
            endStatement();
            m_statementStart = now;
        }
    }

    // A statement sent on its own has all its answers when the packet ends.
    void endStatement()
    {
        m_finished.append(m_current);
        m_current = {};
        ++m_done;
    }

    // What the statements of the packet came to, in order, as far as they completed.
    QList<StatementOutcome> takeFinished() { return std::exchange(m_finished, {}); }

    static constexpr int kMostResultsKept = 20;

private:
    // In read-only mode the answers alternate: the guard's, then the statement's.
    bool isGuardAnswer() const { return m_guarded && m_answers % 2 == 0; }

    Outcome& m_outcome;
    const RunEvents& m_events;
    qint64 m_byteLimit;
    std::function<QString(int)> m_headOf;
    QElapsedTimer m_clock;
    qint64 m_statementStart = 0;
    int m_first = 0;
    bool m_guarded = false;
    bool m_sentAlone = false;
    int m_answers = 0;
    int m_done = 0;
    bool m_streaming = false;
    int m_rows = 0;
    StatementOutcome m_current;
    QList<StatementOutcome> m_finished;
};

void applyMode(ServerSession& session, bool readOnly)
{
    // Asserted again before the statements in read-only mode: a statement may have switched the
    // session. Errors other than a lost connection are left to the text guard (old servers).
    if (!readOnly && session.appliedReadOnly == false)
        return;
    db::Command set(session.connection);
    set.setSql(readOnly ? kReadOnlySession : QStringLiteral("SET SESSION TRANSACTION READ WRITE"));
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
    // A connection the server dropped while it was idle is made again before anything is sent,
    // so that no statement is lost on it (and none is ever sent twice).
    if (connection.isOpen() && connection.isStale())
        connection.giveUp();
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

QString headOf(QStringView statement)
{
    QStringView line = statement;
    if (const qsizetype end = line.indexOf(u'\n'); end >= 0)
        line = line.first(end);
    line = line.trimmed();
    if (line.size() > kHeadChars)
        return line.first(kHeadChars).toString() + QStringLiteral("…");
    return line.toString();
}

// The statements of the text as sent: the whole text when it holds none (the server says why).
QList<core::SqlPiece> statementsOf(const QString& text)
{
    QList<core::SqlPiece> statements = core::sqlStatements(text);
    if (statements.isEmpty())
        statements.append({core::SqlPiece::Statement, 0, text.size(), 0});
    return statements;
}

// A statement that was only waiting (SLEEP) ends without an error when killed; the server says
// so in its warnings, looked at once a KILL in flight is answered. It did not complete then.
void throwIfInterruptedQuietly(db::Connection& connection, RunControl& control, Outcome& outcome)
{
    std::optional<db::DbError> interruption;
    control.underGate([&] {
        try {
            interruption = connection.quietInterruption();
        } catch (const db::DbError&) {
            // It completed; the look at its warnings failed, which the next statement will see.
        }
    });
    if (!interruption)
        return;
    if (!outcome.statements.isEmpty()) {
        outcome.failedStatement = int(outcome.statements.size());
        outcome.failedLine = outcome.statements.takeLast().line;
    }
    throw *interruption;
}

// Runs the statements in turn, several to a packet while they prove quick; a statement that may
// give several results goes on its own. Stops before sending anything once a stop was asked,
// and at the first error.
void runStatements(ServerSession& session, RunControl& control, const RunRequest& request,
                   const RunEvents& events, Outcome& outcome)
{
    const QString& text = request.text;
    const QList<core::SqlPiece> statements = statementsOf(text);
    outcome.statementCount = int(statements.size());
    const auto textOf = [&](int i) {
        return QStringView(text).sliced(statements[i].begin,
                                        statements[i].end - statements[i].begin);
    };
    PacketSink sink(outcome, events, request.resultByteLimit,
                    [&](int i) { return headOf(textOf(i)); });
    const bool guarded = request.readOnly;
    const auto collect = [&] {
        for (StatementOutcome done : sink.takeFinished()) {
            const auto i = int(outcome.statements.size());
            done.line = statements[i].line;
            done.head = headOf(textOf(i));
            outcome.statements.append(done);
        }
    };
    int perPacket = 1;
    QElapsedTimer timer;
    timer.start();
    for (int next = 0; next < statements.size();) {
        applyMode(session, request.readOnly);
        if (control.stopAsked()) {
            outcome.notSent = true;
            throw db::DbError(QStringLiteral("Query execution was interrupted"), 0,
                              db::DbError::Kind::Interrupted);
        }
        // The packet: the statement on its own if it may give several results, else as many
        // quick ones as allowed, none of them one that must go alone.
        const bool alone = core::mayGiveSeveralResults(textOf(next));
        int count = 1;
        qsizetype chars = textOf(next).size();
        while (!alone && count < perPacket && next + count < statements.size() &&
               !core::mayGiveSeveralResults(textOf(next + count)) &&
               chars + textOf(next + count).size() <= kMostPacketChars)
            chars += textOf(next + count++).size();
        QString packet;
        packet.reserve(chars + count * (kReadOnlySession.size() + 4));
        for (int i = 0; i < count; ++i) {
            // After each statement a line break, so that a comment at its end ends there.
            if (i > 0)
                packet += u';';
            if (guarded && count > 1)
                packet += kReadOnlySession + u';';
            packet += textOf(next + i);
            if (count > 1)
                packet += u'\n';
        }
        sink.startPacket(next, count, guarded && count > 1);
        const qint64 started = timer.nsecsElapsed();
        try {
            session.connection.run(packet, &sink);
            if (count == 1)
                sink.endStatement();
        } catch (db::DbError&) {
            outcome.seconds += double(timer.nsecsElapsed() - started) / 1e9;
            const int failed = next + sink.done();
            outcome.failedStatement = failed + 1;
            outcome.failedLine = statements[failed].line;
            collect();
            throw;
        }
        const qint64 took = timer.nsecsElapsed() - started;
        outcome.seconds += double(took) / 1e9;
        collect();
        if (control.stopAsked())
            throwIfInterruptedQuietly(session.connection, control, outcome);
        perPacket = took / count < kQuickStatementNs ? qMin(perPacket * 2, kMostPerPacket) : 1;
        next += count;
    }
}

} // namespace

Outcome runRequest(ServerSession& session, RunControl& control, const RunRequest& request,
                   const RunEvents& events)
{
    Outcome outcome;
    outcome.kind = request.kind;
    db::Connection& connection = session.connection;
    if (ensureConnected(session, control, outcome)) {
        try {
            runStatements(session, control, request, events, outcome);
            outcome.ok = true;
        } catch (const db::DbError& e) {
            takeError(outcome, e);
        }
    }
    control.end();
    for (const StatementOutcome& statement : outcome.statements)
        outcome.affected += statement.affected;
    if (outcome.failedStatement > 0)
        outcome.affectedBefore = outcome.affected;
    outcome.stopped = control.stopAsked();
    if (outcome.results.isEmpty() && request.kind == RunKind::Query && outcome.ok)
        outcome.results.append({std::make_shared<db::ResultSet>(), 0, {}, 0, true}); // no columns
    if (!outcome.results.isEmpty())
        outcome.result = outcome.results.first().rows;
    outcome.lost = !outcome.notConnected && connection.lost();
    session.inTransaction = connection.inTransaction();
    return outcome;
}

} // namespace quarvel::session
