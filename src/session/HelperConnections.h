#pragma once

#include "db/Connection.h"

#include <memory>
#include <mutex>
#include <vector>

namespace quarvel::session {

// The connections of a session's helper jobs (the stopper, the name reader), so that the
// session can cut them all at its end and never waits long on one: after cutAll(), an open
// helper connection is abandoned and a new one is refused.
//
// Threads: every member on any thread.
class HelperConnections
{
public:
    // Seconds a helper waits to connect, and then for each answer.
    static constexpr unsigned int kConnectTimeoutSeconds = 2;

    void cutAll();
    bool isCut() const;

private:
    friend class HelperConnection;
    bool add(db::Connection* connection);
    void remove(db::Connection* connection);

    mutable std::mutex m_mutex;
    std::vector<db::Connection*> m_open;
    bool m_cut = false;
};

// One helper job's connection, known to the session's set while it is open.
//
// Threads: the helper's own, apart from what the set does to it.
class HelperConnection
{
public:
    explicit HelperConnection(std::shared_ptr<HelperConnections> helpers);
    ~HelperConnection();
    HelperConnection(const HelperConnection&) = delete;
    HelperConnection& operator=(const HelperConnection&) = delete;

    // Opens with the helpers' time-outs (`ioTimeoutSeconds` for each answer). Throws DbError,
    // also when the session has cut its helpers.
    void open(db::ConnectionParams params, unsigned int ioTimeoutSeconds);
    db::Connection& connection() { return m_connection; }

private:
    std::shared_ptr<HelperConnections> m_helpers;
    db::Connection m_connection;
};

} // namespace quarvel::session
