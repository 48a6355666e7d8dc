/*
 * Builds the window's Chinese status lines and message boxes from a run's Outcome. commandMessage
 * and errorMessage give the message-page text, queryStatus gives the grid's status line, and
 * keepsRows and hasInformation decide what is shown. Every run-derived text passes through
 * withReconnectNotice, so a reconnect is announced before anything else.
 */
#include "session/OutcomeText.h"

namespace quarvel::session {

namespace {

// A stop that reached the server only after the statement had completed.
QString stopTooLate()
{
    return QStringLiteral("停止请求到达时，语句已执行完毕。");
}

// Said first when a run had to connect again: the old session's state is gone.
QString withReconnectNotice(const Outcome& outcome, const QString& text, QChar separator)
{
    // Without a reconnect the text comes back unchanged, whatever `separator` is.
    if (!outcome.reconnected)
        return text;
    // Lost again during the run: the notice must not claim a connection that is gone.
    if (outcome.lost)
        return QStringLiteral("数据库连接曾断开并已重新连接（原会话中未提交的事务、USE 选择的数据库"
                              "和会话变量均已失效），但执行时连接再次中断。") +
               separator + text;
    return QStringLiteral("数据库连接已断开，已重新连接：原会话中未提交的事务、USE 选择的数据库和"
                          "会话变量均已失效。") +
           separator + text;
}

} // namespace

QString runningText()
{
    return QStringLiteral("正在执行SQL语句，请稍候 ...");
}

QString commandMessage(const Outcome& outcome)
{
    QString text =
        QStringLiteral("SQL语句执行完毕！共影响了 %1 条数据库记录。").arg(outcome.affected);
    if (outcome.stopped)
        text += u'\n' + stopTooLate();
    // Only scripts of two or more statements list their statements. With 1200 statements run, 1000
    // lines are listed, followed by "另有 200 条语句未列出".
    if (outcome.statementCount >= 2) {
        const auto listed = qMin<qsizetype>(outcome.statements.size(), kMostListed);
        for (qsizetype i = 0; i < listed; ++i) {
            const StatementOutcome& statement = outcome.statements[i];
            text += u'\n' + (statement.hasColumns
                                 ? QStringLiteral("第 %1 条：%2 —— 返回了 %3 条数据库记录")
                                 : QStringLiteral("第 %1 条：%2 —— 影响了 %3 条数据库记录"))
                                .arg(i + 1)
                                .arg(statement.head)
                                .arg(statement.hasColumns ? statement.rows : statement.affected);
        }
        if (outcome.statements.size() > listed)
            text +=
                QStringLiteral("\n……另有 %1 条语句未列出").arg(outcome.statements.size() - listed);
    }
    return withReconnectNotice(outcome, text, u'\n');
}

QString errorMessage(const Outcome& outcome, bool readOnlyMode, int firstLine)
{
    // A stopped script's unsent statement drops the server's text, because the "已停止" sentence
    // below takes its place.
    QString text = outcome.notSent && outcome.statementCount >= 2 ? QString() : outcome.error;
    // The server's read-only session refused a write the text guard let through.
    if (outcome.refusedReadOnly && readOnlyMode)
        text = QStringLiteral("当前为只读模式，不能执行修改数据的语句；按 Ctrl+Alt+W 可切换到可写"
                              "模式。\n") +
               text;
    // A single statement gets no numbering or line: only the read-only sentence, the server's text
    // and the reconnect notice.
    if (outcome.statementCount < 2)
        return withReconnectNotice(outcome, text, u'\n');
    // A stop takes precedence over a failure, and statements.size() counts only those the server
    // ran.
    if (outcome.stopped && (outcome.interrupted || outcome.notSent)) {
        const QString ran =
            QStringLiteral("已停止：前 %1 条语句已执行。").arg(outcome.statements.size());
        text = text.isEmpty() ? ran : ran + u'\n' + text;
    } else if (outcome.failedStatement >= 1) {
        // The editor line is shown 1-based: with firstLine 10 and failedLine 2 the message says 第
        // 13 行.
        text = QStringLiteral("第 %1 条语句（第 %2 行）执行失败：")
                   .arg(outcome.failedStatement)
                   .arg(failedEditorLine(outcome, firstLine) + 1) +
               text;
        // When the first statement failed, nothing ran before it, so no summary follows.
        if (outcome.failedStatement >= 2)
            text += QStringLiteral("\n此前的 %1 条语句已执行，共影响了 %2 条数据库记录。")
                        .arg(outcome.failedStatement - 1)
                        .arg(outcome.affectedBefore);
    }
    return withReconnectNotice(outcome, text, u'\n');
}

bool keepsRows(const Outcome& outcome)
{
    // Partial rows are kept only after a stop, an overflow or a lost connection, and only when the
    // result has columns to show.
    return !outcome.ok && (outcome.stopped || outcome.tooLarge || outcome.lost) && outcome.result &&
           outcome.result->columnCount() > 0;
}

QString queryStatus(const Outcome& outcome, int rows, int index)
{
    const bool several = outcome.results.size() > 1;
    // With a single result, only a run that was ok counts as complete. With several results, each
    // result's own complete flag decides, once the index is in range.
    const bool complete = outcome.ok || (several && index < outcome.results.size() &&
                                         outcome.results[index].complete);
    QString text;
    if (complete) {
        // Several results are timed each on its own; a single result uses the whole run's time.
        const double seconds = several ? outcome.results[index].seconds : outcome.seconds;
        text = QString::asprintf("耗时 %.3f 秒，共返回 %d 条数据库记录", seconds, rows);
        // The late-stop remark goes only on the last result's status line, the one whose statement
        // ran when the stop arrived.
        if (outcome.ok && outcome.stopped && (!several || index == outcome.results.size() - 1))
            text += u' ' + stopTooLate();
        if (outcome.resultsDropped > 0)
            text += QStringLiteral(" 另有 %1 个结果集未显示").arg(outcome.resultsDropped);
    } else if (keepsRows(outcome)) {
        // The rows received so far stay in the grid; the status line says why there are no more.
        text =
            (outcome.tooLarge ? QStringLiteral("结果过大，内存不足，已停止读取：已返回 %1 条数据库"
                                               "记录（连接已断开，下次执行时重新连接）")
             : outcome.stopped ? QStringLiteral("已停止，已返回 %1 条数据库记录")
                               : QStringLiteral("连接中断，已返回 %1 条数据库记录"))
                .arg(rows);
    } else {
        return QStringLiteral("执行SQL语句失败！");
    }
    // Only the first result's line carries the reconnect notice, joined with a space because it is
    // a single status line.
    return index == 0 ? withReconnectNotice(outcome, text, u' ') : text;
}

bool hasInformation(const Outcome& outcome)
{
    // Returns true only for a script that produced results and in which some statement changed
    // rows instead of returning them.
    if (outcome.statementCount < 2 || outcome.results.isEmpty())
        return false;
    for (const StatementOutcome& statement : outcome.statements)
        if (!statement.hasColumns)
            return true;
    return false;
}

QString notConnectedMessage(const QString& reason, const core::ConnectionParams& target)
{
    QString text = QStringLiteral("数据库搜寻失败！请确认该程序是放在服务端安装目录之下。");
    // With no reason, only the fixed sentence is shown; otherwise the reason and the server, port
    // and database tried follow on a second line.
    if (!reason.isEmpty())
        text += QStringLiteral("\n%1（%2:%3，数据库 %4）")
                    .arg(reason, target.server)
                    .arg(target.port)
                    .arg(target.database);
    return text;
}

QString readOnlyRefusal()
{
    return QStringLiteral("只读模式下不能执行任何含有delete、update、insert、create、truncate、"
                          "drop等关键字的SQL语句！");
}

QString transactionKeepsMode()
{
    return QStringLiteral(
        "当前有未提交的事务，请先提交（COMMIT）或回滚（ROLLBACK）后再切换到只读模式。");
}

QString runKeepsMode()
{
    return QStringLiteral("正在执行SQL语句，执行结束后才能切换只读/可写模式。");
}

QString commitBeforeClosing()
{
    return QStringLiteral("有未提交的事务。关闭前要提交吗？");
}

} // namespace quarvel::session
