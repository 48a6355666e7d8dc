#pragma once

#include <QString>
#include <stdexcept>

namespace quarvel::db {

// The one error type of the database layer. Its text is the server's (or the client library's)
// own message, so it can be shown to the user as it stands.
class DbError : public std::runtime_error
{
public:
    // What the error means for the connection and the statement, so that nobody above this layer
    // needs the client library's error numbers.
    enum class Kind
    {
        Statement,           // the server refused or failed the statement; the connection is fine
        Interrupted,         // KILL QUERY ended the statement (or a stop came before it was sent)
        ReadOnlyTransaction, // the server's read-only session refused a write
        ConnectionLost,      // the connection is gone (closed; the next statement opens it again)
        ResultTooLarge,      // the rows outgrew the memory set aside; those read are kept
        NotConnected,        // no connection, and none could be made
    };

    DbError(const QString& message, unsigned int code, Kind kind = Kind::Statement)
        : std::runtime_error(message.toStdString())
        , m_code(code)
        , m_kind(kind)
    {
    }

    QString message() const { return QString::fromUtf8(what()); }
    unsigned int code() const { return m_code; }
    Kind kind() const { return m_kind; }

    // In a text of several statements: which one failed (1-based; 0 when not known) and the rows
    // the ones before it affected.
    int statement() const { return m_statement; }
    quint64 affectedBefore() const { return m_affectedBefore; }
    void setStatement(int statement, quint64 affectedBefore)
    {
        m_statement = statement;
        m_affectedBefore = affectedBefore;
    }

private:
    unsigned int m_code;
    Kind m_kind;
    int m_statement = 0;
    quint64 m_affectedBefore = 0;
};

} // namespace quarvel::db
