// What the window says of a run, from its outcome alone: the command's message, the error
// message (read-only refusal, the failed statement of several, the reconnect notice), the
// query's status line and the box shown without a connection.

#include "db/ResultSet.h"
#include "session/OutcomeText.h"

#include <QTest>

using namespace quarvel;
using namespace quarvel::session;
using namespace Qt::StringLiterals;

namespace {

// The reconnect notice. Rows expect it before the command and error messages, joined by a newline,
// and before the too-large status, joined by a space. The failed status and the lost-again error
// leave it out.
const QString kReconnected = QStringLiteral(
    "数据库连接已断开，已重新连接：原会话中未提交的事务、USE 选择的数据库和会话变量均已失效。");
// The late-stop notice. The command message puts it on its own line after the affected count, and
// the query status appends it after a space.
const QString kTooLate = QStringLiteral("停止请求到达时，语句已执行完毕。");

// The outcome fields a row sets, by name.
Outcome outcomeOf(const QVariantMap& fields)
{
    // Each field is read by its key, and a missing key gives the QVariant default (false, zero or
    // an empty string). So each row names only the fields it sets.
    Outcome o;
    o.ok = fields.value(QStringLiteral("ok")).toBool();
    o.reconnected = fields.value(QStringLiteral("reconnected")).toBool();
    o.stopped = fields.value(QStringLiteral("stopped")).toBool();
    o.tooLarge = fields.value(QStringLiteral("tooLarge")).toBool();
    o.lost = fields.value(QStringLiteral("lost")).toBool();
    o.refusedReadOnly = fields.value(QStringLiteral("refusedReadOnly")).toBool();
    o.affected = fields.value(QStringLiteral("affected")).toULongLong();
    o.seconds = fields.value(QStringLiteral("seconds")).toDouble();
    o.error = fields.value(QStringLiteral("error")).toString();
    o.failedStatement = fields.value(QStringLiteral("failedStatement")).toInt();
    o.failedLine = fields.value(QStringLiteral("failedLine")).toInt();
    // Unlike the other fields, statementCount defaults to 1 when absent. Rows without it therefore
    // describe a single statement, and the single-statement error row relies on this to get the
    // server's text alone.
    o.statementCount = fields.value(QStringLiteral("statementCount"), 1).toInt();
    o.interrupted = fields.value(QStringLiteral("interrupted")).toBool();
    o.notSent = fields.value(QStringLiteral("notSent")).toBool();
    for (const QVariant& statement : fields.value(QStringLiteral("statements")).toList()) {
        // "head|rows" for a statement that returned rows, "head|=affected" for one that changed.
        const QStringList parts = statement.toString().split(u'|');
        StatementOutcome ran;
        // A string without '|' would leave parts with one element, so every statements entry must
        // carry the separator.
        ran.head = parts[0];
        // A second part that starts with '=' marks a statement that changed rows. "update t set a
        // = 1|=3" gives hasColumns false and, after mid(1) skips the '=', affected 3. "select
        // 客户|2" gives hasColumns true and rows 2.
        ran.hasColumns = !parts[1].startsWith(u'=');
        (ran.hasColumns ? ran.rows : ran.affected) =
            parts[1].mid(ran.hasColumns ? 0 : 1).toULongLong();
        o.statements.append(ran);
    }
    // Each of the results count gets an empty ResultSet, its index and the value 0.25 × (i + 1),
    // so 0.25, then 0.5, and so on. With seconds unset, the "more results than shown" row expects
    // 0.250, the first of these.
    for (int i = 0; i < fields.value(QStringLiteral("results")).toInt(); ++i)
        o.results.append({std::make_shared<db::ResultSet>(), i, {}, 0.25 * (i + 1), true});
    o.resultsDropped = fields.value(QStringLiteral("dropped")).toInt();
    o.affectedBefore = fields.value(QStringLiteral("affectedBefore")).toULongLong();
    // The columns flag gives the outcome a result with one integer column named a. The stopped,
    // too-large and lost status rows set it.
    if (fields.value(QStringLiteral("columns")).toBool())
        o.result = std::make_shared<db::ResultSet>(
            QList<db::Field>{{QStringLiteral("a"), db::FieldKind::Integer, 3, 0, 63}});
    return o;
}

} // namespace

class tst_OutcomeText : public QObject
{
    Q_OBJECT

private slots:
    void command_data();
    void command();
    void error_data();
    void error();
    void queryStatus_data();
    void queryStatus();
    void longListing();
    void notConnected();
};

void tst_OutcomeText::command_data()
{
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QString>("text");
    QTest::newRow("affected rows") << QVariantMap{{u"ok"_s, true}, {u"affected"_s, 3}}
                                   << QStringLiteral("SQL语句执行完毕！共影响了 3 条数据库记录。");
    // With ok and stopped both set, the usual affected count still comes first and the late-stop
    // notice follows on a new line.
    QTest::newRow("a stop that came too late")
        << QVariantMap{{u"ok"_s, true}, {u"affected"_s, 1}, {u"stopped"_s, true}}
        << QStringLiteral("SQL语句执行完毕！共影响了 1 条数据库记录。\n") + kTooLate;
    // The first line totals affected across the script. Each statement then gets a numbered line
    // with its head, worded as changed or returned rows by hasColumns: here 3 changed, then 2
    // returned.
    QTest::newRow("a line for each statement of a script")
        << QVariantMap{{u"ok"_s, true},
                       {u"affected"_s, 3},
                       {u"statementCount"_s, 2},
                       {u"statements"_s,
                        QVariantList{u"update t set a = 1|=3"_s, u"select 客户|2"_s}}}
        << QStringLiteral("SQL语句执行完毕！共影响了 3 条数据库记录。\n"
                          "第 1 条：update t set a = 1 —— 影响了 3 条数据库记录\n"
                          "第 2 条：select 客户 —— 返回了 2 条数据库记录");
    QTest::newRow("after a reconnect")
        << QVariantMap{{u"ok"_s, true}, {u"reconnected"_s, true}}
        << kReconnected + QStringLiteral("\nSQL语句执行完毕！共影响了 0 条数据库记录。");
}

void tst_OutcomeText::command()
{
    QFETCH(QVariantMap, fields);
    QFETCH(QString, text);
    QCOMPARE(commandMessage(outcomeOf(fields)), text);
}

void tst_OutcomeText::error_data()
{
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<bool>("readOnlyMode");
    QTest::addColumn<QString>("text");
    const QString refused = QStringLiteral("当前为只读模式，不能执行修改数据的语句；按 Ctrl+Alt+W "
                                           "可切换到可写模式。\n");
    QTest::newRow("the server's text") << QVariantMap{{u"error"_s, u"Unknown column 'x'"_s}} << true
                                       << QStringLiteral("Unknown column 'x'");
    QTest::newRow("refused by the read-only session")
        << QVariantMap{{u"error"_s, u"read only"_s}, {u"refusedReadOnly"_s, true}} << true
        << refused + QStringLiteral("read only");
    // refusedReadOnly alone is not enough. With readOnlyMode false, the read-only explanation is
    // dropped and only the server's text remains, while the row before shows it added when the
    // mode is still read-only.
    QTest::newRow("refused, but the mode is writable by now")
        << QVariantMap{{u"error"_s, u"read only"_s}, {u"refusedReadOnly"_s, true}} << false
        << QStringLiteral("read only");
    // The reported line is firstLine + failedLine + 1, here 4 + 2 + 1 = 7. The statements before
    // the failed one number failedStatement − 1 = 2, and affectedBefore gives their total of 5.
    // The next row, failing in statement 1, has no such sentence.
    QTest::newRow("the third of several, its first line 2 below the run's, which is at 4")
        << QVariantMap{{u"error"_s, u"boom"_s}, {u"statementCount"_s, 4}, {u"failedStatement"_s, 3},
                       {u"failedLine"_s, 2},    {u"firstLine"_s, 4},      {u"affectedBefore"_s, 5}}
        << false
        << QStringLiteral("第 3 条语句（第 7 行）执行失败：boom\n此前的 2 条语句已执行，共影响了 5 "
                          "条数据库记录。");
    QTest::newRow("the first of several")
        << QVariantMap{{u"error"_s, u"boom"_s}, {u"statementCount"_s, 2}, {u"failedStatement"_s, 1}}
        << false << QStringLiteral("第 1 条语句（第 1 行）执行失败：boom");
    // statementCount defaults to 1 here, so no statement number or line is added, even though
    // failedStatement and failedLine are set.
    QTest::newRow("a single statement: the server's text alone")
        << QVariantMap{{u"error"_s, u"boom"_s}, {u"failedStatement"_s, 1}, {u"failedLine"_s, 3}}
        << false << QStringLiteral("boom");
    // The count of executed statements follows the length of the statements list, not
    // statementCount: two listed here gives 2, and one listed in the next row gives 1. With
    // interrupted set, the server's text follows on a new line.
    QTest::newRow("stopped in the third of three")
        << QVariantMap{{u"error"_s, u"Query execution was interrupted"_s},
                       {u"statementCount"_s, 3},
                       {u"stopped"_s, true},
                       {u"interrupted"_s, true},
                       {u"statements"_s, QVariantList{u"do 1|=0"_s, u"do 2|=0"_s}}}
        << false << QStringLiteral("已停止：前 2 条语句已执行。\nQuery execution was interrupted");
    // With notSent instead of interrupted, the server's text is left out altogether, even though
    // error is set.
    QTest::newRow("stopped before the second was sent")
        << QVariantMap{{u"error"_s, u"Query execution was interrupted"_s},
                       {u"statementCount"_s, 3},
                       {u"stopped"_s, true},
                       {u"notSent"_s, true},
                       {u"statements"_s, QVariantList{u"do 1|=0"_s}}}
        << false << QStringLiteral("已停止：前 1 条语句已执行。");
    // reconnected together with lost replaces the reconnect notice with wording that says the
    // connection broke again, followed by the server's text.
    QTest::newRow("connected again, then lost again: no claim of a live connection")
        << QVariantMap{{u"error"_s, u"Lost connection"_s},
                       {u"reconnected"_s, true},
                       {u"lost"_s, true}}
        << false
        << QStringLiteral(
               "数据库连接曾断开并已重新连接（原会话中未提交的事务、USE 选择的数据库和会话"
               "变量均已失效），但执行时连接再次中断。\nLost connection");
    // When everything combines, the order is: reconnect notice, the failed statement and its line
    // (0 + 1 + 1 = 2), the read-only explanation, the server's text, then the one earlier
    // statement with its 1 affected record.
    QTest::newRow("all at once")
        << QVariantMap{{u"error"_s, u"ro"_s},    {u"refusedReadOnly"_s, true},
                       {u"statementCount"_s, 2}, {u"failedStatement"_s, 2},
                       {u"failedLine"_s, 1},     {u"affectedBefore"_s, 1},
                       {u"reconnected"_s, true}}
        << true
        << kReconnected + QStringLiteral("\n第 2 条语句（第 2 行）执行失败：") + refused +
               QStringLiteral("ro\n此前的 1 条语句已执行，共影响了 1 条数据库记录。");
}

void tst_OutcomeText::error()
{
    QFETCH(QVariantMap, fields);
    QFETCH(bool, readOnlyMode);
    QFETCH(QString, text);
    // firstLine is not an Outcome field. It is read from the row's map, passed separately, and is
    // 0 when absent.
    QCOMPARE(errorMessage(outcomeOf(fields), readOnlyMode,
                          fields.value(QStringLiteral("firstLine")).toInt()),
             text);
}

void tst_OutcomeText::queryStatus_data()
{
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("text");
    // Seconds are shown with three decimals, so 1.23456 becomes 1.235. The record count is the
    // rows argument, not anything taken from the outcome.
    QTest::newRow("time and rows")
        << QVariantMap{{u"ok"_s, true}, {u"seconds"_s, 1.23456}} << 7 << false
        << QStringLiteral("耗时 1.235 秒，共返回 7 条数据库记录");
    QTest::newRow("completed before the stop")
        << QVariantMap{{u"ok"_s, true}, {u"stopped"_s, true}, {u"columns"_s, true}} << 2 << false
        << QStringLiteral("耗时 0.000 秒，共返回 2 条数据库记录 ") + kTooLate;
    QTest::newRow("more results than shown")
        << QVariantMap{{u"ok"_s, true}, {u"results"_s, 20}, {u"dropped"_s, 5}} << 1 << false
        << QStringLiteral("耗时 0.250 秒，共返回 1 条数据库记录 另有 5 个结果集未显示");
    QTest::newRow("stopped while the rows came")
        << QVariantMap{{u"stopped"_s, true}, {u"columns"_s, true}} << 40 << true
        << QStringLiteral("已停止，已返回 40 条数据库记录");
    // Too large puts the reconnect notice first, joined by a space, then the stop-reading text
    // with the row count and a note that the connection will be reopened on the next run.
    QTest::newRow("too large")
        << QVariantMap{{u"tooLarge"_s, true}, {u"columns"_s, true}, {u"reconnected"_s, true}} << 9
        << true
        << kReconnected +
               QStringLiteral(" 结果过大，内存不足，已停止读取：已返回 9 条数据库记录（连接已断开，"
                              "下次执行时重新连接）");
    QTest::newRow("the connection went while the rows came")
        << QVariantMap{{u"lost"_s, true}, {u"columns"_s, true}} << 5 << true
        << QStringLiteral("连接中断，已返回 5 条数据库记录");
    // Without columns, a stop reads as a plain failure. The next row shows that a failure also
    // drops the reconnect notice.
    QTest::newRow("stopped before any result")
        << QVariantMap{{u"stopped"_s, true}} << 0 << false << QStringLiteral("执行SQL语句失败！");
    QTest::newRow("failed") << QVariantMap{{u"error"_s, u"x"_s}, {u"reconnected"_s, true}} << 0
                            << false << QStringLiteral("执行SQL语句失败！");
}

void tst_OutcomeText::queryStatus()
{
    QFETCH(QVariantMap, fields);
    QFETCH(int, rows);
    QFETCH(bool, kept);
    QFETCH(QString, text);
    const Outcome outcome = outcomeOf(fields);
    // keepsRows is true in exactly the three rows that are not ok yet have columns. The ok rows
    // and the column-less failures all expect false.
    QCOMPARE(keepsRows(outcome), kept);
    QCOMPARE(session::queryStatus(outcome, rows), text);
}

// A script of more statements than are listed says how many it left out.
void tst_OutcomeText::longListing()
{
    Outcome outcome;
    outcome.ok = true;
    // There are five more statements than kMostListed, each changing one row, so both the total
    // and the count left out are known in advance.
    outcome.statementCount = kMostListed + 5;
    for (int i = 0; i < outcome.statementCount; ++i)
        outcome.statements.append({i, QStringLiteral("do %1").arg(i), false, 0, 1});
    outcome.affected = quint64(outcome.statementCount);
    const QStringList lines = commandMessage(outcome).split(u'\n');
    // The message has one total line, kMostListed listed lines and one tail line.
    QCOMPARE(lines.size(), 1 + kMostListed + 1);
    // Index kMostListed is the last listed line: statement number kMostListed, holding "do
    // kMostListed − 1". The expected text places it at 1000.
    QCOMPARE(lines[kMostListed], QStringLiteral("第 1000 条：do 999 —— 影响了 1 条数据库记录"));
    // The tail counts the unlisted statements: kMostListed + 5 − kMostListed = 5.
    QCOMPARE(lines.last(), QStringLiteral("……另有 5 条语句未列出"));
}

void tst_OutcomeText::notConnected()
{
    core::ConnectionParams target;
    target.server = QStringLiteral("db.example");
    target.port = 3307;
    target.database = QStringLiteral("velmora");
    const QString fixed = QStringLiteral("数据库搜寻失败！请确认该程序是放在服务端安装目录之下。");
    // An empty error gives the fixed text alone. A non-empty one adds a line with the error and
    // the target's server, port and database.
    QCOMPARE(notConnectedMessage({}, target), fixed);
    QCOMPARE(notConnectedMessage(QStringLiteral("Access denied"), target),
             fixed + QStringLiteral("\nAccess denied（db.example:3307，数据库 velmora）"));
}

QTEST_APPLESS_MAIN(tst_OutcomeText)
#include "tst_OutcomeText.moc"
