/*
 * Runs statement text through a Connection, either for the count of rows it changed or for its
 * first result with columns. A ResultSink subclass collects that result, and Query holds it and
 * emits resultChanged whenever it is replaced or dropped.
 */
#include "db/Statement.h"

#include <errmsg.h>
#include <mysql.h>

namespace quarvel::db {

void Command::execute()
{
    // Cleared first, so a run that throws leaves zero rather than the previous statement's count.
    m_rowsAffected = 0;
    m_rowsAffected = m_connection.run(m_sql);
}

namespace {

// Keeps the first result with columns in a store of its own.
class KeepFirst : public ResultSink
{
public:
    std::shared_ptr<ResultSet> begin(QList<Field> fields) override
    {
        if (store)
            return nullptr; // later results are read and dropped
        store = std::make_shared<ResultSet>(std::move(fields));
        return store;
    }
    std::shared_ptr<ResultSet> store;
};

} // namespace

std::shared_ptr<const ResultSet> openResult(Connection& connection, const QString& text)
{
    KeepFirst sink;
    connection.run(text, &sink);
    // With no result kept, an empty store is returned instead of null, so an opened Query always
    // counts as active.
    return sink.store ? std::move(sink.store) : std::make_shared<ResultSet>();
}

void Query::open()
{
    // Closing before running means a throw from openResult leaves the query closed.
    close();
    if (!m_connection)
        throw DbError(QStringLiteral("The query has no connection"), CR_CONNECTION_ERROR);
    setResult(openResult(*m_connection, m_sql));
}

void Query::setResult(std::shared_ptr<const ResultSet> result)
{
    m_result = std::move(result);
    emit resultChanged();
}

void Query::close()
{
    if (!m_result)
        return;
    m_result.reset();
    emit resultChanged();
}

} // namespace quarvel::db
