#include "sheet/ResultExport.h"

#include "sheet/CellValue.h"
#include "sheet/SheetWriter.h"

#include <QDir>
#include <QPromise>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

namespace quarvel::sheet {

namespace {

// Rows a worksheet can take below its header.
constexpr int kMaxRowsPerSheet = 1048575;
// Rows between two progress reports: cheap enough per row, and Qt passes on a few a second.
constexpr int kRowsPerReport = 256;

// The last word on the target, taken once (see ExportJob::stop).
enum Decision
{
    Open,
    StoppedFirst,
    JobFirst, // the job commits its workbook, or reports its failure
};

bool decideForJob(std::atomic<int>& decision)
{
    int open = Open;
    return decision.compare_exchange_strong(open, JobFirst);
}

// The rows, sheet after sheet; false when the export was stopped meanwhile.
bool writeRows(QPromise<ExportOutcome>& promise, const ExportPlan& plan, SheetWriter& writer)
{
    QStringList titles;
    QList<bool> textColumns;
    for (const ExportColumn& column : plan.columns) {
        titles.append(column.title);
        textColumns.append(column.textFormat);
    }
    const int rowsPerSheet = qBound(1, plan.rowsPerSheet, kMaxRowsPerSheet);
    int sheetNumber = 0;
    int sheetRow = 0;
    const auto newSheet = [&] {
        writer.addSheet(plan.sheetPrefix + QString::number(++sheetNumber), titles, textColumns);
        sheetRow = 1;
    };
    for (int row = 0; row < plan.rows; ++row) {
        // The stop question may be open: wait for its answer.
        promise.suspendIfRequested();
        if (promise.isCanceled())
            return false;
        if (sheetNumber == 0 || sheetRow > rowsPerSheet)
            newSheet();
        const int stored = plan.order ? (*plan.order)[size_t(row)] : row;
        for (int column = 0; column < plan.columns.size(); ++column) {
            const ExportColumn& planned = plan.columns[column];
            writeCell(writer, sheetRow, column, planned.rule,
                      plan.result->cell(stored, planned.field), planned.decimals);
        }
        ++sheetRow;
        if ((row + 1) % kRowsPerReport == 0)
            promise.setProgressValue(row + 1);
    }
    if (sheetNumber == 0)
        newSheet(); // no rows: the header alone
    return true;
}

// The job itself, on a thread of the pool. The writer goes before the job ends, and with it an
// unsaved workbook's temporary file.
void runExport(QPromise<ExportOutcome>& promise, const ExportPlan& plan,
               std::unique_ptr<SheetWriter> writer, std::atomic<int>& decision)
{
    ExportOutcome outcome;
    bool decided = false; // the job has the last word: no stop may take it any more
    try {
        if (!writeRows(promise, plan, *writer))
            return;
        // Always reported: the maximum is never held back (see QPromise::setProgressValue). A stop
        // confirmed before it lands here; one confirmed after it sees that the job is saving.
        promise.setProgressValue(plan.rows + 1);
        if (promise.isCanceled())
            return;
        writer->finish();
        // A stop confirmed while the library compressed leaves the target as it was; while the
        // question is open, the workbook waits for the answer.
        promise.suspendIfRequested();
        if (promise.isCanceled() || !(decided = decideForJob(decision)))
            return;
        writer->commit();
        outcome = {ExportOutcome::Status::Completed, plan.rows, {}};
    } catch (const std::exception& e) {
        if (!decided && !decideForJob(decision))
            return;
        outcome = {ExportOutcome::Status::Failed, 0, QString::fromUtf8(e.what())};
    }
    writer.reset();
    promise.addResult(outcome);
}

} // namespace

CellRule ruleFor(db::FieldKind kind)
{
    using db::FieldKind;
    if (db::isBlobKind(kind))
        return CellRule::Placeholder;
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::Decimal:
    case FieldKind::Float:
        return CellRule::Number;
    case FieldKind::Date:
        return CellRule::Date;
    case FieldKind::DateTime:
        return CellRule::DateTime;
    case FieldKind::VarBytes:
    case FieldKind::Bytes:
    case FieldKind::Bit:
        return CellRule::Bytes;
    case FieldKind::Null:
        return CellRule::Empty;
    default:
        return CellRule::Text;
    }
}

void writeCell(SheetWriter& writer, int row, int column, CellRule rule,
               const db::ResultSet::Cell& cell, int decimals)
{
    static const QByteArray blobText = QStringLiteral("二进制数据").toUtf8();
    if (rule == CellRule::Placeholder) {
        writer.writeText(row, column, blobText);
        return;
    }
    if (cell.isNull() || rule == CellRule::Empty)
        return;
    const QByteArrayView bytes = cell.bytes();
    switch (rule) {
    case CellRule::Number:
        if (const auto number = exactNumber(bytes)) {
            writer.writeNumber(row, column, *number, bytes, decimals);
            return;
        }
        break;
    case CellRule::Date:
    case CellRule::DateTime:
        if (const auto when = parseDateTime(bytes, rule == CellRule::DateTime)) {
            writer.writeDateTime(row, column, *when);
            return;
        }
        break;
    case CellRule::Bytes:
        if (!isPlainText(bytes)) {
            writer.writeText(row, column, db::hexText(bytes));
            return;
        }
        break;
    default:
        break;
    }
    writer.writeText(row, column, bytes);
}

ExportColumn exportColumn(const db::ResultSet& result, int field, const QString& title)
{
    const db::Field& described = result.field(field);
    return {field, ruleFor(described.kind),
            described.kind == db::FieldKind::Decimal ? int(described.decimals) : 0, title,
            described.kind == db::FieldKind::PlainString};
}

ExportJob ExportJob::start(ExportPlan plan, std::unique_ptr<SheetWriter> writer)
{
    Q_ASSERT(plan.result && writer);
    Q_ASSERT(!plan.order || plan.order->size() == size_t(plan.rows));
    ExportJob job;
    job.m_rows = plan.rows;
    job.m_decision = std::make_shared<std::atomic<int>>(Open);
    job.m_future =
        QtConcurrent::run([plan = std::move(plan), writer = std::move(writer),
                           decision = job.m_decision](QPromise<ExportOutcome>& promise) mutable {
            promise.setProgressRange(0, plan.rows + 1);
            runExport(promise, plan, std::move(writer), *decision);
        });
    return job;
}

QString exportStatus(const ExportOutcome& outcome, const QString& fileName)
{
    return outcome.status == ExportOutcome::Status::Completed
               ? QStringLiteral("已导出 %1 条记录到 %2")
                     .arg(outcome.rows)
                     .arg(QDir::toNativeSeparators(fileName))
               : QStringLiteral("导出已停止，未写入文件。");
}

bool ExportJob::stop()
{
    if (!m_decision)
        return false;
    int open = Open;
    if (!m_decision->compare_exchange_strong(open, StoppedFirst))
        return open == StoppedFirst;
    m_future.cancel();
    return true;
}

} // namespace quarvel::sheet
