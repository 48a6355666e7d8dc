/*
 * Implements the run's gate. A mutex orders the stopper's KILL against the worker's last look and
 * its end, waitForEnd sleeps on a condition variable until end clears the live flag, and abandon
 * acts only while the run is live.
 */
#include "session/RunControl.h"

#include "db/Connection.h"

namespace quarvel::session {

RunControl::RunControl(db::Connection& connection, unsigned long serverThreadId)
    : m_connection(connection)
    , m_serverThreadId(serverThreadId)
{
}

void RunControl::connected(unsigned long serverThreadId)
{
    const std::lock_guard lock(m_gate);
    m_serverThreadId = serverThreadId;
}

bool RunControl::whileLive(const std::function<bool(unsigned long serverThreadId)>& kill)
{
    const std::lock_guard lock(m_gate);
    // With no server id known, no KILL is sent and false comes back, as if the run were already
    // over.
    if (!isLive() || m_serverThreadId == 0)
        return false;
    if (!kill(m_serverThreadId))
        m_killUnanswered = true;
    return true;
}

void RunControl::underGate(const std::function<void()>& look)
{
    const std::lock_guard lock(m_gate);
    look();
}

void RunControl::end()
{
    {
        const std::lock_guard lock(m_gate);
        // The connection is given up before live is cleared, under the gate, so the next run
        // cannot start on a connection that a late KILL may still reach.
        if (m_killUnanswered)
            m_connection.giveUp(); // the next run connects anew, under another id
        m_live.store(false, std::memory_order_release);
    }
    // Waiters are woken after the lock is released; the predicate re-reads the live flag under the
    // gate.
    m_ended.notify_all();
}

bool RunControl::waitForEnd(QDeadlineTimer deadline) const
{
    std::unique_lock lock(m_gate);
    const auto over = [this] { return !isLive(); };
    if (deadline.isForever()) {
        m_ended.wait(lock, over);
        return true;
    }
    return m_ended.wait_for(lock, deadline.remainingTimeAsDuration(), over);
}

void RunControl::abandon()
{
    if (isLive())
        m_connection.abandon();
}

} // namespace quarvel::session
