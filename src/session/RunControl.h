#pragma once

#include <QDeadlineTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace quarvel::db {
class Connection;
}

namespace quarvel::session {

// One run, as its worker, its stopper and the session share it: whether a stop was asked, the
// server's id of the connection the run uses, and whether the run is still live.
//
// A KILL is sent only under the gate while the run is live, and the worker ends its run under
// the same gate: so a KILL is answered (or known lost) before the run ends, and can never
// reach the statement of a later run. A KILL that was sent but never answered may still arrive
// one day; the run's connection is then given up at its end, so that the next run has another
// server id.
//
// Threads: askStop(), stopAsked(), isLive() and waitForEnd() on any thread; connected(),
// underGate() and end() on the worker's; whileLive() on the stopper's; abandon() on the thread that
// starts the runs (so that no later run can have begun between its look at the run and its act).
class RunControl
{
public:
    RunControl(db::Connection& connection, unsigned long serverThreadId);
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    void askStop() { m_stopAsked.store(true, std::memory_order_release); }
    bool stopAsked() const { return m_stopAsked.load(std::memory_order_acquire); }
    bool isLive() const { return m_live.load(std::memory_order_acquire); }

    // The worker connected again for the run: a new server id.
    void connected(unsigned long serverThreadId);

    // Runs `kill(serverThreadId)` under the gate if the run is live; false when it was over.
    // `kill` returns whether the server answered; when it did not, the run's connection is
    // given up at its end.
    bool whileLive(const std::function<bool(unsigned long serverThreadId)>& kill);

    // Runs `look` on the worker once a KILL in flight is answered, and with no KILL sent
    // meanwhile: what the server says then of the last statement is final.
    void underGate(const std::function<void()>& look);

    // The worker's last word: waits for a KILL in flight, gives up a connection that an
    // unanswered KILL may still reach, and marks the run over.
    void end();

    // Until the run is over or `deadline` passes; true when it is over.
    bool waitForEnd(QDeadlineTimer deadline) const;

    // Shuts the run's socket down while the run is live, so that its worker comes back.
    void abandon();

private:
    db::Connection& m_connection;
    std::atomic<bool> m_stopAsked{false};
    std::atomic<bool> m_live{true};
    mutable std::mutex m_gate;
    mutable std::condition_variable m_ended;
    unsigned long m_serverThreadId; // under m_gate
    bool m_killUnanswered = false;  // under m_gate
};

} // namespace quarvel::session
