#pragma once

#include "db/Connection.h"

#include <QFuture>
#include <memory>

class QThreadPool;

namespace quarvel::session {

class HelperConnections;
class RunControl;

// Stops a run from a connection of its own: KILL QUERY of the run's statement, sent only while
// the run is live (so that it can never reach a later run). When the run has not ended
// `graceMs` after the stop (a statement that ignores the kill, a server that does not answer),
// KILL CONNECTION follows, so that nothing of it keeps running on the server; the session
// abandons the run's socket at the same moment, so that its worker comes back.
//
// Threads: call on any thread; the work runs on `pool`. The future ends when the stopper is done.
QFuture<void> stopRun(QThreadPool* pool, const db::ConnectionParams& params,
                      std::shared_ptr<RunControl> run, std::shared_ptr<HelperConnections> helpers,
                      int graceMs);

} // namespace quarvel::session
