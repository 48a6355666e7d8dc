#pragma once

#include "db/ResultSet.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

// A query result written to a workbook, as a job on Qt's global thread pool.
namespace quarvel::sheet {

class SheetWriter;

// How one column's values become cells.
enum class CellRule
{
    Empty,       // only NULLs
    Placeholder, // BLOB family: the same text in every row
    Text,
    Number,
    Date,
    DateTime,
    Bytes, // text when it is text, otherwise hexadecimal
};

CellRule ruleFor(db::FieldKind kind);

// Writes one value to the writer's current sheet (nothing for NULL). Throws SheetError.
void writeCell(SheetWriter& writer, int row, int column, CellRule rule,
               const db::ResultSet::Cell& cell, int decimals);

// One column of the workbook.
struct ExportColumn
{
    int field = 0; // of the result
    CellRule rule = CellRule::Text;
    int decimals = 0;        // DECIMAL's scale, shown as the grid shows it; 0 for other columns
    QString title;           // of the header cell
    bool textFormat = false; // formatted as text ("@"): VARCHAR columns
};

// The column that shows `field` of `result` under `title`.
ExportColumn exportColumn(const db::ResultSet& result, int field, const QString& title);

// What an export writes, fixed before it starts.
struct ExportPlan
{
    std::shared_ptr<const db::ResultSet> result; // held for the whole export
    int rows = 0;                                // the rows to write
    // The result's rows in the order written, `rows` of them (as the grid shows them: sorted,
    // filtered); null: the first `rows` in the stored order.
    std::shared_ptr<const std::vector<int>> order;
    QList<ExportColumn> columns;
    QString sheetPrefix;      // the sheets are sheetPrefix + 1, sheetPrefix + 2, ...
    int rowsPerSheet = 65535; // below the header, within what a sheet takes
};

struct ExportOutcome
{
    enum class Status
    {
        Completed, // the workbook replaced the target
        Stopped,   // stopped by the user; the target is as it was
        Failed,    // the target is as it was
    };
    Status status = Status::Stopped;
    int rows = 0;  // rows written to the file (Completed)
    QString error; // why, for the user (Failed)
};

// What the status line says after an export to `fileName` that did not fail.
QString exportStatus(const ExportOutcome& outcome, const QString& fileName);

// One export running on Qt's global thread pool (which the application waits for at its end).
//
// Its future: the progress range is 0 ... rows + 1; the value counts the rows written (every few
// hundred rows) and is the maximum while the workbook is being saved, the long step where the
// library compresses it and says nothing. The result is the outcome, except for an export that
// was stopped: a canceled future has none. While the future is suspended the job waits, before
// its next row and before its workbook takes the target's place; resume() or stop() let it go.
//
// Threads: start() and stop() may be called on any thread, the future used from any thread.
class ExportJob
{
public:
    ExportJob() = default;

    // Starts writing `plan` through `writer`, which has made its temporary file already (so that a
    // folder that takes none is told before anything starts) and belongs to the job from now on.
    static ExportJob start(ExportPlan plan, std::unique_ptr<SheetWriter> writer);

    const QFuture<ExportOutcome>& future() const { return m_future; }
    int rows() const { return m_rows; }
    // The progress value while the workbook is being saved.
    int savingProgress() const { return m_rows + 1; }

    // The job waits before its next row, or before its workbook takes the target's place, until
    // resume() or stop().
    void suspend() { m_future.suspend(); }
    void resume() { m_future.resume(); }

    // Stops the export unless it has ended or its workbook is already taking the target's place.
    // True when the target stays as it was: the future is canceled, and the job drops its
    // workbook when it gets to it (at its next row, or once the library has finished saving).
    // False when the stop came too late: the future's outcome says what happened.
    bool stop();

private:
    QFuture<ExportOutcome> m_future;
    int m_rows = 0;
    // Who has the last word on the target: a stop, or the job committing (or failing) first.
    std::shared_ptr<std::atomic<int>> m_decision;
};

} // namespace quarvel::sheet
