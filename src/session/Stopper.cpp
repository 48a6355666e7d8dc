#include "session/Stopper.h"

#include "core/Jobs.h"
#include "db/Statement.h"
#include "session/HelperConnections.h"
#include "session/RunControl.h"

#include <QDeadlineTimer>

namespace quarvel::session {

namespace {

// Each answer of the server to the stopper.
constexpr unsigned int kKillTimeoutSeconds = 3;

bool sendKill(db::Connection& killer, const QString& what, unsigned long serverThreadId)
{
    try {
        db::Command kill(killer);
        kill.setSql(QStringLiteral("KILL %1 %2").arg(what).arg(serverThreadId));
        kill.execute();
        return true;
    } catch (const db::DbError& e) {
        // The statement (or connection) may have ended by itself in between: answered all the
        // same. Only a connection that went leaves the KILL unanswered.
        return e.kind() != db::DbError::Kind::ConnectionLost;
    }
}

} // namespace

QFuture<void> stopRun(QThreadPool* pool, const db::ConnectionParams& params,
                      std::shared_ptr<RunControl> run, std::shared_ptr<HelperConnections> helpers,
                      int graceMs)
{
    const QDeadlineTimer grace(graceMs);
    return core::startJob<void>(pool, [params, run, helpers, grace](QPromise<void>&) {
        HelperConnection killer(helpers);
        try {
            killer.open(params, kKillTimeoutSeconds);
        } catch (const db::DbError&) {
            return; // the server can't be reached: the session abandons the run
        }
        run->whileLive([&](unsigned long id) {
            return sendKill(killer.connection(), QStringLiteral("QUERY"), id);
        });
        if (run->waitForEnd(grace))
            return;
        run->whileLive([&](unsigned long id) {
            return sendKill(killer.connection(), QStringLiteral("CONNECTION"), id);
        });
    });
}

} // namespace quarvel::session
