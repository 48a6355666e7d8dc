/*
 * Keeps a mutex-guarded list of open helper connections and a cut flag. HelperConnection::open
 * registers its connection once it is open, its destructor unregisters it, and cutAll sets the
 * flag and abandons every connection in the list, so later registrations are refused.
 */
#include "session/HelperConnections.h"

#include <algorithm>

namespace quarvel::session {

namespace {

db::DbError cutError()
{
    return db::DbError(QStringLiteral("The session is closing"), 0,
                       db::DbError::Kind::NotConnected);
}

} // namespace

void HelperConnections::cutAll()
{
    const std::lock_guard lock(m_mutex);
    // The flag is set under the same lock that add() takes, so no connection can join the list
    // after this loop has passed it.
    m_cut = true;
    for (db::Connection* connection : m_open)
        connection->abandon();
}

bool HelperConnections::isCut() const
{
    const std::lock_guard lock(m_mutex);
    return m_cut;
}

bool HelperConnections::add(db::Connection* connection)
{
    const std::lock_guard lock(m_mutex);
    if (m_cut)
        return false;
    m_open.push_back(connection);
    return true;
}

void HelperConnections::remove(db::Connection* connection)
{
    const std::lock_guard lock(m_mutex);
    std::erase(m_open, connection);
}

HelperConnection::HelperConnection(std::shared_ptr<HelperConnections> helpers)
    : m_helpers(std::move(helpers))
{
}

HelperConnection::~HelperConnection()
{
    // std::erase removes nothing when the connection was never added, so a failed or refused open
    // destructs without effect on the list.
    m_helpers->remove(&m_connection);
}

void HelperConnection::open(db::ConnectionParams params, unsigned int ioTimeoutSeconds)
{
    // This is only a quick refusal: a cut can still land during the open below, which add()
    // catches.
    if (m_helpers->isCut())
        throw cutError();
    params.connectTimeoutSeconds = HelperConnections::kConnectTimeoutSeconds;
    params.ioTimeoutSeconds = ioTimeoutSeconds;
    m_connection.open(params);
    // A cut that came while connecting refuses the add, so the connection just opened is closed
    // here rather than left outside the list, where cutAll could never reach it.
    if (!m_helpers->add(&m_connection)) {
        m_connection.close();
        throw cutError();
    }
}

} // namespace quarvel::session
