#pragma once

#include "db/ResultSet.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <memory>

namespace quarvel::session {

enum class RunKind
{
    Command, // run for its effect: the affected rows are counted (and rows it returns kept)
    Query,   // run for its rows: the first result with columns is kept
};

// One statement of a run that the server ran.
struct StatementOutcome
{
    int line = 0;            // its first line in the run's text (0-based)
    QString head;            // the start of that line, for a listing
    bool hasColumns = false; // it returned rows (a result with columns), else it changed rows
    quint64 rows = 0;        // rows returned, over all its results
    quint64 affected = 0;
};

// A result set of a run: its rows, the statement that gave it, and how long that took.
struct ResultOutcome
{
    std::shared_ptr<const db::ResultSet> rows;
    int statement = 0;     // 0-based, in the run's text
    QString head;          // the start of the statement's first line
    double seconds = 0;    // from the statement's start to the end of these rows
    bool complete = false; // read to its end
};

// What one run came to, handed back as a value: what the server did, in fields, so that nobody
// who shows it needs the client library's error numbers.
struct Outcome
{
    RunKind kind = RunKind::Command;
    bool ok = false;
    // No connection, and none could be made (the database is not there).
    bool notConnected = false;
    // The connection had been lost and was made again for this run: the old session's open
    // transaction, USE and session variables are gone.
    bool reconnected = false;
    // The user asked to stop this run. What the server did is in the other fields: a statement
    // that completed before the stop reached it is `ok` with its affected rows; one the server
    // interrupted is `interrupted`; one never sent is `notSent`.
    bool stopped = false;
    bool interrupted = false;
    bool notSent = false;
    // The connection went during the run; the next run connects again.
    bool lost = false;
    // The rows outgrew the memory set aside for them; those received are kept in `result`.
    bool tooLarge = false;
    // The server's read-only session refused a write.
    bool refusedReadOnly = false;
    quint64 affected = 0;
    // Sending the text and fetching the whole answer, measured on the worker.
    double seconds = 0;
    // The first result that has columns, complete when ok, else what arrived; null when none
    // began (a query that returned nothing with columns gets an empty result).
    std::shared_ptr<const db::ResultSet> result;
    QString error;
    unsigned int errorCode = 0;
    // The run's text split into statements, run in turn: how many there were, those the server
    // ran (in order, a stopped or failed one not among them), the one that failed (1-based) and
    // its first line in the text, and what those before it affected.
    int statementCount = 0;
    QList<StatementOutcome> statements;
    int failedStatement = 0;
    int failedLine = 0;
    quint64 affectedBefore = 0;
    // Every result set kept, in order (`result` is the first's rows); those beyond the most kept
    // were read, counted and dropped.
    QList<ResultOutcome> results;
    int resultsDropped = 0;
};

// The names of the connected database: its tables and views, and their columns by table name
// in lower case.
struct SchemaNames
{
    QStringList tables;
    QHash<QString, QStringList> columns;
};

} // namespace quarvel::session

Q_DECLARE_METATYPE(quarvel::session::Outcome)
Q_DECLARE_METATYPE(quarvel::session::SchemaNames)
Q_DECLARE_METATYPE(std::shared_ptr<const quarvel::db::ResultSet>)
