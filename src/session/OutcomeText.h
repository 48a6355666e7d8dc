#pragma once

#include "core/ConnectionParams.h"
#include "session/Outcome.h"

#include <QString>

// What the window says of a run, built from its outcome.
namespace quarvel::session {

// The status while a statement runs.
QString runningText();

// A command's outcome on the message page, when it succeeded: the affected rows (and that a
// stop came too late), after the reconnect notice when the run had to connect again; for a
// script of several statements a line for each below (at most kMostListed).
QString commandMessage(const Outcome& outcome);
inline constexpr int kMostListed = 1000;

// A failed run's message: the server's text, after a sentence saying that read-only mode
// refused a write (in that mode); in a script of several statements, which one failed, on
// which editor line (the run's text starting at `firstLine`, 0-based), and what those before it
// did; a stopped script says how many statements ran. After the reconnect notice.
QString errorMessage(const Outcome& outcome, bool readOnlyMode, int firstLine = 0);

// The editor line (0-based) of the statement that failed, the run's text starting at
// `firstLine`.
inline int failedEditorLine(const Outcome& outcome, int firstLine)
{
    return firstLine + outcome.failedLine;
}

// A query's status line for `rows` rows in the grid (of result `index`, when the run gave
// several): the time and row count when it completed, why the rows end where they do when some
// were kept, or the failure.
QString queryStatus(const Outcome& outcome, int rows, int index = 0);

// Whether a run that shows results also ran statements without rows, whose message would be
// lost behind the grid.
bool hasInformation(const Outcome& outcome);

// Whether a query that did not complete still shows the rows it received.
bool keepsRows(const Outcome& outcome);

// The box shown when there is no connection: the fixed sentence, and why and where the last
// attempt failed, so that a stopped server can be told from a wrong password.
QString notConnectedMessage(const QString& reason, const core::ConnectionParams& target);

// The refusal box of read-only mode.
QString readOnlyRefusal();

// Why the mode does not switch now: to read-only while a transaction is open, or at all while a
// run is under way.
QString transactionKeepsMode();
QString runKeepsMode();

// The question before the window closes on an open transaction.
QString commitBeforeClosing();

} // namespace quarvel::session
