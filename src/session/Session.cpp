#include "session/Session.h"

#include "core/Jobs.h"
#include "session/HelperConnections.h"
#include "session/RunControl.h"
#include "session/SchemaReader.h"
#include "session/Stopper.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace quarvel::session {

namespace {

// A run, its stopper and a name reader at once, with room to spare: nothing ever queues.
constexpr int kPoolThreads = 6;
// Closing waits this long for the helpers once their connections are cut.
constexpr int kHelpersGoneMs = 3000;

} // namespace

Session::Session(QObject* parent)
    : QObject(parent)
    , m_resultByteLimit(db::ResultSet::defaultByteLimit())
    , m_helpers(std::make_shared<HelperConnections>())
{
    qRegisterMetaType<Outcome>();
    qRegisterMetaType<SchemaNames>();
    qRegisterMetaType<std::shared_ptr<const db::ResultSet>>();
    m_pool.setMaxThreadCount(kPoolThreads);
    connect(&m_runWatcher, &QFutureWatcher<Outcome>::finished, this, &Session::finishRun);
    connect(&m_schemaWatcher, &QFutureWatcher<SchemaNames>::finished, this, [this] {
        // A read that failed has no result.
        if (m_schemaWatcher.future().resultCount() > 0)
            emit schemaRead(m_schemaWatcher.result());
    });
}

Session::~Session()
{
    stopAndWait();
    m_helpers->cutAll();
    m_pool.waitForDone(kHelpersGoneMs);
}

void Session::assertOwnThread() const
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "Session",
               "used from a thread other than its own");
}

void Session::open(const db::ConnectionParams& params)
{
    assertOwnThread();
    Q_ASSERT(!isRunning());
    m_server.appliedReadOnly.reset();
    m_server.inTransaction = false;
    m_params = params;
    m_server.connection.open(params);
}

void Session::close()
{
    assertOwnThread();
    if (!isRunning())
        m_server.connection.close();
}

bool Session::canRun() const
{
    assertOwnThread();
    return m_server.connection.isOpen() || m_server.connection.lost();
}

db::Connection& Session::connection()
{
    assertOwnThread();
    Q_ASSERT(!isRunning());
    return m_server.connection;
}

bool Session::inTransaction() const
{
    assertOwnThread();
    return !isRunning() && m_server.inTransaction;
}

void Session::setResultByteLimit(qint64 bytes)
{
    assertOwnThread();
    m_resultByteLimit = bytes;
}

bool Session::isRunning() const
{
    return m_run != nullptr;
}

bool Session::start(RunKind kind, const QString& text, bool readOnly)
{
    assertOwnThread();
    if (isRunning())
        return false;
    auto run =
        std::make_shared<RunControl>(m_server.connection, m_server.connection.serverThreadId());
    m_run = run;
    m_rowsNoticePending = std::make_shared<std::atomic<bool>>(false);
    RunEvents events;
    events.resultStarted = [this, run](std::shared_ptr<const db::ResultSet> result,
                                       const QString& head, int statement) {
        QMetaObject::invokeMethod(
            this,
            [this, run, result, head, statement] {
                if (run == m_run)
                    emit resultStarted(result, head, statement);
            },
            Qt::QueuedConnection);
    };
    events.rowsArrived = [this, run, pending = m_rowsNoticePending] {
        // One notice waits at a time; the window takes every row there is when it comes.
        if (pending->exchange(true, std::memory_order_acq_rel))
            return;
        QMetaObject::invokeMethod(
            this,
            [this, run, pending] {
                pending->store(false, std::memory_order_release);
                if (run == m_run)
                    emit rowsArrived();
            },
            Qt::QueuedConnection);
    };
    const RunRequest request{kind, text, readOnly, m_resultByteLimit};
    m_runWatcher.setFuture(
        core::startJob<Outcome>(&m_pool, [server = &m_server, run, request,
                                          events = std::move(events)](QPromise<Outcome>& promise) {
            promise.addResult(runRequest(*server, *run, request, events));
        }));
    return true;
}

void Session::stop()
{
    assertOwnThread();
    if (!m_run || m_run->stopAsked())
        return;
    m_run->askStop();
    stopRun(&m_pool, m_params, m_run, m_helpers, kAbandonAfterMs);
    // Should the stopper itself hang on a server that does not answer, the worker is freed all
    // the same.
    QTimer::singleShot(kAbandonAfterMs, this, [this, run = m_run] {
        if (run == m_run)
            run->abandon();
    });
}

void Session::stopAndWait()
{
    assertOwnThread();
    if (!m_run)
        return;
    const std::shared_ptr<RunControl> run = m_run;
    stop();
    if (!run->waitForEnd(QDeadlineTimer(kAbandonAfterMs)))
        run->abandon();
    m_runWatcher.waitForFinished();
    m_run.reset(); // its outcome, on its way, is dropped
}

void Session::finishRun()
{
    assertOwnThread();
    if (!m_run)
        return;
    m_run.reset();
    emit finished(m_runWatcher.result());
}

void Session::readSchema()
{
    assertOwnThread();
    if (isRunning() || !m_server.connection.isOpen())
        return;
    // A read still under way is overtaken: the watcher follows the new one only.
    m_schemaWatcher.setFuture(readSchemaNames(&m_pool, m_params, m_helpers));
}

} // namespace quarvel::session
