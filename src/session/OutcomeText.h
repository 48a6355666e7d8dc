#pragma once

#include "core/ConnectionParams.h"
#include "session/Outcome.h"

#include <QString>

// What the window says of a run, built from its outcome.
namespace quarvel::session {

// The status while a statement runs.
QString runningText();

// A command's outcome on the message page, when it succeeded: the affected rows (and that a
// stop came too late), after the reconnect notice when the run had to connect again.
QString commandMessage(const Outcome& outcome);

// A failed run's message: the server's text, after a sentence saying that read-only mode
// refused a write (in that mode) and, in a text of several statements, which one failed and
// what those before it did; after the reconnect notice.
QString errorMessage(const Outcome& outcome, bool readOnlyMode);

// A query's status line for `rows` rows in the grid: the time and row count when it completed,
// why the rows end where they do when some were kept, or the failure.
QString queryStatus(const Outcome& outcome, int rows);

// Whether a query that did not complete still shows the rows it received.
bool keepsRows(const Outcome& outcome);

// The box shown when there is no connection: the fixed sentence, and why and where the last
// attempt failed, so that a stopped server can be told from a wrong password.
QString notConnectedMessage(const QString& reason, const core::ConnectionParams& target);

// The refusal box of read-only mode.
QString readOnlyRefusal();

} // namespace quarvel::session
