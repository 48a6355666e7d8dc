#pragma once

#include "db/Connection.h"
#include "session/Outcome.h"

#include <functional>
#include <memory>
#include <optional>

namespace quarvel::session {

class RunControl;

// The connection and what the program knows of its server session.
struct ServerSession
{
    db::Connection connection;
    std::optional<bool> appliedReadOnly; // the session's mode on the server, when known
    bool inTransaction = false;          // as the server reported at the end of the last run
};

struct RunRequest
{
    RunKind kind = RunKind::Command;
    QString text;
    bool readOnly = true;
    qint64 resultByteLimit = 0;
};

// What the worker tells while it runs; called on the worker's thread.
struct RunEvents
{
    // A result has begun (the statement's head and its number, 0-based): its rows follow into
    // it while they arrive.
    std::function<void(std::shared_ptr<const db::ResultSet>, const QString& head, int statement)>
        resultStarted;
    // More rows are in the last result begun (called for its first rows, then every so often).
    std::function<void()> rowsArrived;
};

// Runs one request: connects again first when the connection was lost, applies the server's
// read-only session, sends the text unless a stop came first, streams the rows, and says what
// the server did (a stop that came too late leaves a completed statement completed).
//
// Threads: the worker's; `session` is the worker's alone until this returns, and `control` is
// ended (RunControl::end) before it returns.
Outcome runRequest(ServerSession& session, RunControl& control, const RunRequest& request,
                   const RunEvents& events);

} // namespace quarvel::session
