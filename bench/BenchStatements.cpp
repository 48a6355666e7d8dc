// A script of 10,000 short INSERT statements run statement by statement, as the window runs
// scripts (split, sent in turn, several to a packet while they prove quick), against the same
// text sent as one multi-statement command. The two alternate, five rounds each.
// Target: statement-wise within 1.3x of the one packet.

#include "Median.h"
#include "TestDb.h"
#include "db/Statement.h"
#include "session/RunControl.h"
#include "session/RunWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quarvel;
using quarvel::bench::median;

namespace {

constexpr int kStatements = 10000;
constexpr int kRounds = 5;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    session::ServerSession server;
    server.connection.open(test::testDb());
    test::execSql(server.connection, QStringLiteral("DROP TABLE IF EXISTS bench_inserts"));
    test::execSql(server.connection,
                  QStringLiteral("CREATE TABLE bench_inserts (id INT, note VARCHAR(40))"));
    QString script;
    for (int i = 0; i < kStatements; ++i)
        script += QStringLiteral("INSERT INTO bench_inserts VALUES (%1, 'row %1');\n").arg(i);

    std::vector<double> packet, statementWise;
    for (int round = 0; round < kRounds; ++round) {
        test::execSql(server.connection, QStringLiteral("TRUNCATE bench_inserts"));
        QElapsedTimer timer;
        timer.start();
        db::Command whole(server.connection);
        whole.setSql(script);
        whole.execute();
        packet.push_back(double(timer.nsecsElapsed()) / 1e9);

        test::execSql(server.connection, QStringLiteral("TRUNCATE bench_inserts"));
        session::RunControl control(server.connection, server.connection.serverThreadId());
        timer.start();
        const session::Outcome outcome = session::runRequest(
            server, control, {session::RunKind::Command, script, false, qint64(1) << 30}, {});
        statementWise.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (!outcome.ok || outcome.affected != kStatements) {
            std::fprintf(stderr, "the statements did not all run: %s\n", qPrintable(outcome.error));
            return 1;
        }
    }
    std::printf("%d INSERT statements: one packet %.3f s, statement by statement %.3f s (medians "
                "of %d), ratio %.3f (target <= 1.3)\n",
                kStatements, median(packet), median(statementWise), kRounds,
                median(statementWise) / median(packet));
    return 0;
}
