// Exporting a query result from the real window to an .xlsx workbook, read back with a real
// spreadsheet reader: sheets and header, cell types by column kind, the split over sheets, the
// progress window and stopping in every phase, what the window allows meanwhile, and what a
// failed export leaves behind.

#include "ExcelUtilObj.h"
#include "Faults.h"
#include "MainWindowFixture.h"
#include "TestDb.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "editor/SqlEditor.h"
#include "sheet/SheetWriter.h"
#include "ui/AppInfo.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace quarvel;
using namespace Qt::StringLiterals;
using namespace quarvel::ui;

namespace {

// The exact text of the question asked when the progress window's close button is clicked during
// an export. stop and closingTheWindowDuringExport compare the recorded message box against it.
const QString kStopQuestion = QStringLiteral("真的要终止数据的导出吗？");

// What the reader sees: {"sheets": [{name, maxRow, maxColumn, columnFormats, widths,
// rows: {"1": [{value, type, format, bold}, ...], "-1": last row}}]}.
QJsonArray readSheets(const QString& path, const QString& rows = QStringLiteral("1,2,3,-1"))
{
    // Runs the configured Python with the dump script, the workbook path and a comma list of sheet
    // rows, where -1 stands for the last row. The JSON on standard output is parsed into one
    // object per sheet, in workbook order.
    QProcess reader;
    reader.start(QStringLiteral(QUARVEL_XLSX_PYTHON),
                 {QStringLiteral(QUARVEL_XLSX_DUMP), path, rows});
    // Waits up to 60 s. On a timeout or a non-zero exit it only warns, so the empty or partial
    // output shows up as a failure in the comparisons that follow.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        qWarning() << "reader failed:" << reader.errorString() << reader.readAllStandardError();
    return QJsonDocument::fromJson(reader.readAllStandardOutput())
        .object()
        .value(QStringLiteral("sheets"))
        .toArray();
}

// column is a zero-based index into the row's cells, and row is the reader's key as text: "1" for
// the header, "-1" for the last row. A row or column the reader did not send gives an empty
// object, whose fields read as null.
QJsonObject cellOf(const QJsonObject& sheet, const QString& row, int column)
{
    return sheet[QStringLiteral("rows")][row][column].toObject();
}

// QApplication::topLevelWidgets also lists hidden windows. A nullptr here therefore means no
// ExportProgress exists any more, not merely that none is shown.
ExportProgress* progressWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ExportProgress*>(widget))
            return window;
    return nullptr;
}

// Whatever could change the result, the session, the mode or the editor's file: disabled while
// an export runs.
const QStringList kExportControls{QStringLiteral("actRun"),        QStringLiteral("actRunSel"),
                                  QStringLiteral("actModal"),      QStringLiteral("btnRun"),
                                  QStringLiteral("btnRunSel"),     QStringLiteral("btnExportFile"),
                                  QStringLiteral("btnOpenSql"),    QStringLiteral("btnSaveSql"),
                                  QStringLiteral("actOpenScript"), QStringLiteral("actSaveScript")};

// One flag per entry of kExportControls, in the same order. These are compared whole against what
// test::MainWindow::enabled returns for that list.
const QList<bool> kAllEnabled(kExportControls.size(), true);
const QList<bool> kAllDisabled(kExportControls.size(), false);

// While an export runs: once its progress bar has moved, notes what the windows look like and
// acts, by default clicking the progress window's close button. The act comes after the export's
// own handling of its progress, as a user's would.
struct MidExport
{
    // Set on the first nonzero bar value, so the snapshot and the act happen once even though the
    // bar keeps moving.
    bool seen = false;
    // The enabled state of each kExportControls entry, in list order, at the moment the bar first
    // moved.
    QList<bool> controls;
    QString label;
    int barValue = 0;
    int barMaximum = 0;
    QSize size;
    Qt::WindowFlags flags;

    // Both this object and window are captured by reference. Each must outlive the export, which
    // holds in the tests because both are locals that live past waitForExport. The connection's
    // context is the progress window, so the watch ends with that window.
    void watch(const test::MainWindow& window, ExportRun* run,
               std::function<void(ExportProgress*)> act = {})
    {
        // QVERIFY returns from watch on failure, so a run without a progress window connects
        // nothing and mid.seen stays false.
        QVERIFY(run && run->progress());
        ExportProgress* progress = run->progress();
        QObject::connect(progress->bar(), &QProgressBar::valueChanged, progress,
                         [this, &window, progress, act](int value) {
                             // A value of 0 is the bar's starting point, not progress, so it
                             // neither counts as seen nor triggers the act.
                             if (seen || value == 0)
                                 return;
                             seen = true;
                             controls = window.enabled(kExportControls);
                             label = progress->label()->text();
                             barValue = value;
                             barMaximum = progress->bar()->maximum();
                             size = progress->size();
                             flags = progress->windowFlags();
                             // The call is queued with the progress window as its context. If that
                             // window is destroyed before the event loop gets to it, the act is
                             // dropped instead of touching a deleted window.
                             QMetaObject::invokeMethod(
                                 progress,
                                 [progress, act] {
                                     // With no act given, clicking close is what raises the stop
                                     // question that the stop tests answer.
                                     if (act)
                                         act(progress);
                                     else
                                         progress->closeButton()->click();
                                 },
                                 Qt::QueuedConnection);
                         });
    }
};

// Files this process holds open although they are deleted: working files, whose space stays taken
// until they are closed.
QStringList openDeletedFiles()
{
    // On Linux each /proc/self/fd entry is a symlink whose target the kernel marks with "
    // (deleted)" once the file is unlinked. On other systems the list is always empty, so a check
    // against an empty list passes there.
    QStringList files;
#ifdef Q_OS_LINUX
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed because the link of a deleted file, like those of sockets and pipes,
    // points at no existing path, and without that flag QDir leaves such entries out.
    for (const QFileInfo& fd :
         fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (const QString target = fd.symLinkTarget(); target.endsWith(QLatin1String(" (deleted)")))
            files << target;
#endif
    return files;
}

// Hidden is included so that dot-named working files left beside a target appear in the exact-list
// comparisons and fail them.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A result of one integer column, 1 ... rows, without a server.
std::shared_ptr<const db::ResultSet> numbers(int rows)
{
    // A single Integer column named n, built in memory so jobWaitsAndStops needs no query.
    auto result = std::make_shared<db::ResultSet>(
        QList<db::Field>{{QStringLiteral("n"), db::FieldKind::Integer, 3, 0, 63}});
    for (int n = 1; n <= rows; ++n) {
        const QByteArray text = QByteArray::number(n);
        // Each row is handed over as text: one data pointer and one length per column. text stays
        // alive for the whole iteration that uses it.
        const char* data[] = {text.constData()};
        const unsigned long lengths[] = {static_cast<unsigned long>(text.size())};
        // A failed append returns a null pointer, which jobWaitsAndStops rejects with QVERIFY
        // before building a plan.
        if (!result->append(data, lengths))
            return {};
    }
    return result;
}

} // namespace

// Each test function builds its own test::MainWindow on the connection config in m_base. The
// export_kinds table is made once and its exported sheet is cached in m_kinds, while every data
// row gets a new output folder from init.
class tst_Export : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void headerAndSheet();
    void cells_data();
    void cells();
    void escapes_data();
    void escapes();
    void sheets_data();
    void sheets();
    void stop_data();
    void stop();
    void keepsGridAndAsksForXlsx();
    void selectedTabIsExported();
    void folderNotWritable();
    void failureWhileSaving();
    void fullDiskKeepsOldWorkbook_data();
    void fullDiskKeepsOldWorkbook();
    void workingFilesBesideTarget();
    void workbookMode_data();
    void workbookMode();
    void closedResultExportsNothing();
    void resultClosedMidway();
    void liveInEveryPhase();
    void stopWhileSaving_data();
    void stopWhileSaving();
    void closingTheWindowDuringExport_data();
    void closingTheWindowDuringExport();
    void keysWaitForTheExport();
    void jobWaitsAndStops_data();
    void jobWaitsAndStops();

private:
    // Runs setup SQL on the admin connection, outside any window.
    void exec(const QString& sql);
    // Returns the cached first sheet of the export_kinds export, exporting it on first use.
    const QJsonObject& kindsSheet();

    // Holds the connection config written once in initTestCase. Every MainWindow is pointed at
    // this folder.
    QTemporaryDir m_base;
    // Replaced in init before each test function and each data row, so filesIn comparisons only
    // see files of the current case.
    std::unique_ptr<QTemporaryDir> m_out;
    db::Connection m_admin;
    // Reader output of the export_kinds workbook. It stays empty until kindsSheet first runs.
    QJsonArray m_kinds;
};

// Fails at once if no Python reader was found. Otherwise it writes the connection config and
// rebuilds export_kinds with four rows: full values, all NULL, escape-like text in lng, and
// characters XML can't hold. In the workbook these become rows 2 to 5, under the header in row 1.
void tst_Export::initTestCase()
{
    QVERIFY2(!QStringLiteral(QUARVEL_XLSX_PYTHON).isEmpty(),
             "no Python 3 with openpyxl found at configure time");
    QVERIFY(test::writeConnectionConfig(m_base.path(), test::testDb()));
    QVERIFY_THROWS_NO_EXCEPTION(m_admin.open(test::testDb()));
    // Dropping first lets the CREATE succeed when a table of that name already exists from an
    // earlier run.
    exec(QStringLiteral("DROP TABLE IF EXISTS export_kinds"));
    exec(QStringLiteral(
        "CREATE TABLE export_kinds (id INT PRIMARY KEY, name VARCHAR(20), code CHAR(6),"
        " memo TEXT, pic BLOB, vb VARBINARY(8), bn BINARY(3), qty INT, big BIGINT,"
        " price DECIMAL(10,2), ratio DOUBLE, born DATE, seen DATETIME(3), at TIME,"
        " kind ENUM('甲','乙'), lng VARCHAR(40000) CHARACTER SET latin1)"));
    // The 40000 x's in lng exceed what a cell holds. headerAndSheet expects the cell cut to
    // sheet::kMaxCellChars, which relies on that constant being at most 40000.
    exec(QStringLiteral(
        "INSERT INTO export_kinds VALUES (1, '中文值', '0012', 'memo text', x'00FF', 'abc',"
        " x'01FF02', 42, 123456789012345678, 12.50, 1.5, '2024-05-01',"
        " '2024-05-01 13:45:10.250', '08:00:00', '乙', REPEAT('x', 40000)),"
        " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
        " NULL, NULL),"
        " (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
        " NULL, '_x0041_ a_x00e9_b'),"
        // Characters a workbook's XML can't hold: NUL, a control and U+FFFF.
        " (4, CONVERT(X'6100621EEFBFBF' USING utf8mb4), NULL, NULL, NULL, NULL, NULL, NULL,"
        " NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"));
}

void tst_Export::init()
{
    // Runs before every test function and each of its data rows. The previous folder is deleted
    // when the pointer is replaced.
    m_out = std::make_unique<QTemporaryDir>();
}

void tst_Export::exec(const QString& sql)
{
    test::execSql(m_admin, sql);
}

// The kinds table exported once, its only sheet.
const QJsonObject& tst_Export::kindsSheet()
{
    // Only the first call exports. The temporary folder and its workbook are removed at the end of
    // this block, after readSheets has read them. If the reader returned nothing, m_kinds stays
    // empty and the next call exports again.
    if (m_kinds.isEmpty()) {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("kinds.xlsx"));
        test::MainWindow w(m_base.path());
        w.run(QStringLiteral("select * from export_kinds order by id"));
        w.exportTo(file);
        // Rows 1 to 5: the header and the four table rows.
        m_kinds = readSheets(file, QStringLiteral("1,2,3,4,5"));
    }
    // The function-static copy keeps the returned reference valid after the call. Each call
    // overwrites it with the cached sheet.
    static QJsonObject sheet;
    sheet = m_kinds.first().toObject();
    return sheet;
}

void tst_Export::headerAndSheet()
{
    const QJsonObject& sheet = kindsSheet();
    // Four data rows fit one sheet.
    QCOMPARE(m_kinds.size(), 1);
    // Sheet names are the prefix followed by a number from 1; sheets() checks that the numbering
    // continues on later sheets.
    QCOMPARE(sheet[QStringLiteral("name")].toString(), QStringLiteral("查询结果1"));
    // 5 = one header row + 4 data rows.
    QCOMPARE(sheet[QStringLiteral("maxRow")].toInt(), 5);

    const QStringList titles{
        QStringLiteral("id"),    QStringLiteral("name"),  QStringLiteral("code"),
        QStringLiteral("memo"),  QStringLiteral("pic"),   QStringLiteral("vb"),
        QStringLiteral("bn"),    QStringLiteral("qty"),   QStringLiteral("big"),
        QStringLiteral("price"), QStringLiteral("ratio"), QStringLiteral("born"),
        QStringLiteral("seen"),  QStringLiteral("at"),    QStringLiteral("kind"),
        QStringLiteral("lng")};
    QCOMPARE(sheet[QStringLiteral("maxColumn")].toInt(), titles.size());
    for (int column = 0; column < titles.size(); ++column) {
        const QJsonObject cell = cellOf(sheet, QStringLiteral("1"), column);
        QCOMPARE(cell[QStringLiteral("value")].toString(), titles[column]);
        // Header cells are bold, while cells() checks that every data cell it looks at is not.
        QVERIFY2(cell[QStringLiteral("bold")].toBool(), qPrintable(titles[column]));
        // Only the variable-length string columns are text columns.
        const bool textColumn =
            titles[column] == QStringLiteral("name") || titles[column] == QStringLiteral("lng");
        // "@" is the spreadsheet Text number format and "General" the default one. Columns are
        // zero-based in the CREATE TABLE order, so index 1 is name and 15 is lng.
        QCOMPARE(sheet[QStringLiteral("columnFormats")][column].toString(),
                 textColumn ? QStringLiteral("@") : QStringLiteral("General"));
    }

    // Widths fitted: "中文值" is six characters wide plus room, the long column is capped.
    const QJsonArray widths = sheet[QStringLiteral("widths")].toArray();
    // Zero-based widths: index 1 is name and 15 is lng.
    QCOMPARE(int(widths[1].toDouble()), 7);
    QCOMPARE(int(widths[15].toDouble()), sheet::SheetWriter::kMaxColumnWidth);
    // Too long for one cell: cut to what a cell holds.
    QCOMPARE(cellOf(sheet, QStringLiteral("2"), 15)[QStringLiteral("value")].toString(),
             QString(sheet::kMaxCellChars, QLatin1Char('x')));
}

// Column is the zero-based position in the CREATE TABLE order, from 0 for id to 15 for lng. The
// row keys "2" to "5" are table ids 1 to 4.
void tst_Export::cells_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("row"); // "2": the values, "3": all NULL, "4" and "5": odd text
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");

    // TEXT and BLOB columns show this fixed text instead of their content, even when NULL (see the
    // "null text column" and "null blob" rows). Other kinds leave NULL cells blank.
    const QString blob = QStringLiteral("二进制数据");
    QTest::newRow("int") << 0 << "2"
                         << "number" << QVariant(1.0) << "General";
    QTest::newRow("varchar is text in a text cell")
        << 1 << "2"
        << "text" << QVariant(QStringLiteral("中文值")) << "@";
    // CHAR goes into a text cell, which keeps "0012" from being read as the number 12, but its
    // column keeps the General format, unlike VARCHAR.
    QTest::newRow("char keeps leading zeros")
        << 2 << "2"
        << "text" << QVariant(QStringLiteral("0012")) << "General";
    QTest::newRow("text column is a blob") << 3 << "2"
                                           << "text" << QVariant(blob) << "General";
    QTest::newRow("blob") << 4 << "2"
                          << "text" << QVariant(blob) << "General";
    QTest::newRow("varbinary text") << 5 << "2"
                                    << "text" << QVariant(QStringLiteral("abc")) << "General";
    // BINARY is written as 0x followed by the hex of its bytes, while VARBINARY above is written
    // as its text "abc".
    QTest::newRow("binary bytes in hex")
        << 6 << "2"
        << "text" << QVariant(QStringLiteral("0x01FF02")) << "General";
    QTest::newRow("int value") << 7 << "2"
                               << "number" << QVariant(42.0) << "General";
    // 123456789012345678 is beyond 2^53, the largest range a double holds exactly, so the value is
    // kept as text to keep every digit.
    QTest::newRow("18-digit bigint stays exact")
        << 8 << "2"
        << "text" << QVariant(QStringLiteral("123456789012345678")) << "General";
    // DECIMAL(10,2) stays a number, with a format that shows its scale of two places: 12.50 reads
    // back as 12.5 in format 0.00.
    QTest::newRow("decimal keeps its scale") << 9 << "2"
                                             << "number" << QVariant(12.5) << "0.00";
    QTest::newRow("double") << 10 << "2"
                            << "number" << QVariant(1.5) << "General";
    // The reader reports date cells as date-time text. A DATE column gets a date-only format, and
    // DATETIME(3) a format with three fraction digits for its milliseconds.
    QTest::newRow("date") << 11 << "2"
                          << "date" << QVariant(QStringLiteral("2024-05-01 00:00:00"))
                          << "yyyy-mm-dd";
    QTest::newRow("datetime with milliseconds")
        << 12 << "2"
        << "date" << QVariant(QStringLiteral("2024-05-01 13:45:10.250000"))
        << "yyyy-mm-dd hh:mm:ss.000";
    // TIME and ENUM are written as text, not as numbers or dates.
    QTest::newRow("time") << 13 << "2"
                          << "text" << QVariant(QStringLiteral("08:00:00")) << "General";
    QTest::newRow("enum") << 14 << "2"
                          << "text" << QVariant(QStringLiteral("乙")) << "General";

    QTest::newRow("null varchar") << 1 << "3"
                                  << "blank" << QVariant() << "General";
    QTest::newRow("null char") << 2 << "3"
                               << "blank" << QVariant() << "General";
    QTest::newRow("null text column") << 3 << "3"
                                      << "text" << QVariant(blob) << "General";
    QTest::newRow("null blob") << 4 << "3"
                               << "text" << QVariant(blob) << "General";
    QTest::newRow("null varbinary") << 5 << "3"
                                    << "blank" << QVariant() << "General";
    QTest::newRow("null number") << 7 << "3"
                                 << "blank" << QVariant() << "General";
    QTest::newRow("null date") << 11 << "3"
                               << "blank" << QVariant() << "General";

    // Text spelled like the workbook's escapes is stored with its underscores escaped, so that
    // a spreadsheet reads it as written (the reader here shows inline text as stored).
    QTest::newRow("escape-like text")
        << 15 << "4"
        << "text" << QVariant(QStringLiteral("_x005F_x0041_ a_x005F_x00e9_b")) << "@";
    // Written in the workbook's escape form, so the workbook stays readable and nothing after a
    // NUL is lost.
    QTest::newRow("characters XML can't hold")
        << 1 << "5"
        << "text" << QVariant(QStringLiteral("a_x0000_b_x001E__xFFFF_")) << "@";
}

// Checks one cell of the cached kinds sheet against one data row.
void tst_Export::cells()
{
    QFETCH(int, column);
    QFETCH(QString, row);
    QFETCH(QString, type);
    QFETCH(QVariant, value);
    QFETCH(QString, format);

    const QJsonObject cell = cellOf(kindsSheet(), row, column);
    QCOMPARE(cell[QStringLiteral("type")].toString(), type);
    // A blank cell has no value to compare, so only its type and format are checked.
    if (type != QStringLiteral("blank"))
        QCOMPARE(cell[QStringLiteral("value")].toVariant(), value);
    QCOMPARE(cell[QStringLiteral("format")].toString(), format);
    QCOMPARE(cell[QStringLiteral("bold")].toBool(), false);
}

// Each row's bytes become a one-column query, and stored is the cell as written in the file.
// Worked example: "_x0041_" has the shape of an escape, so its leading underscore is written as
// _x005F_, giving "_x005F_x0041_", which a spreadsheet decodes back to "_x0041_". "ab_x00" lacks
// four hex digits and the closing underscore, so it is kept as is.
void tst_Export::escapes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("stored");

    // The control 0x11 is written as _x0011_. That would complete "_x005E" into the escape-shaped
    // "_x005E_", so the first underscore is escaped too.
    QTest::newRow("escape-like text before a control")
        << QByteArray("_x005E\x11") << QStringLiteral("_x005F_x005E_x0011_");
    QTest::newRow("escape-like text as it is")
        << QByteArray("_x0041_") << QStringLiteral("_x005F_x0041_");
    QTest::newRow("ending in _x00") << QByteArray("ab_x00") << QStringLiteral("ab_x00");
    // Before the escaped control the lone underscore forms no escape of its own, so it stays a
    // plain "_" ahead of "_x0001_".
    QTest::newRow("underscore before a control")
        << QByteArray("_\x01") << QStringLiteral("__x0001_");
}

// Text shaped like the workbook's escapes, next to characters the workbook writes escaped: a
// spreadsheet shows what the database holds.
void tst_Export::escapes()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, stored);
    const QString file = m_out->filePath(QStringLiteral("escapes.xlsx"));
    test::MainWindow w(m_base.path());
    // Passing the bytes as hex lets controls and underscores reach the server without any quoting.
    w.run(QStringLiteral("select convert(x'%1' using utf8mb4) as t")
              .arg(QString::fromLatin1(text.toHex())));
    w.exportTo(file);
    // No message box means the export succeeded.
    QCOMPARE(w.prompts.messages.size(), 0);
    const QJsonObject cell = cellOf(readSheets(file).first().toObject(), QStringLiteral("2"), 0);
    QCOMPARE(cell[QStringLiteral("value")].toString(), stored);
    // "shown" is the reader's decoded form, which must equal the text as the database holds it.
    QCOMPARE(cell[QStringLiteral("shown")].toString(), QString::fromUtf8(text));
}

// The row counts trace the split: 70000 rows give a first sheet with the header and 65535 rows
// (maxRow 65536), and a second sheet with the remaining 70000 - 65535 = 4465 rows plus its own
// header (maxRow 4466).
void tst_Export::sheets_data()
{
    QTest::addColumn<QString>("sql");
    // Per sheet: last row, first and last value (0: none).
    QTest::addColumn<QList<QList<int>>>("sheets");

    QTest::newRow("2500 rows on one sheet")
        << "select seq from seq_1_to_2500" << QList<QList<int>>{{2501, 1, 2500}};
    QTest::newRow("70000 rows over two sheets")
        << "select seq from seq_1_to_70000"
        << QList<QList<int>>{{65536, 1, 65535}, {4466, 65536, 70000}};
    // An empty result still gives one sheet with the header, so maxRow is 1. The zeros tell
    // sheets() to skip the value checks.
    QTest::newRow("no rows: the header alone")
        << "select seq from seq_1_to_10 where seq > 10" << QList<QList<int>>{{1, 0, 0}};
}

void tst_Export::sheets()
{
    QFETCH(QString, sql);
    QFETCH(QList<QList<int>>, sheets);

    const QString file = m_out->filePath(QStringLiteral("seq.xlsx"));
    test::MainWindow w(m_base.path());
    w.run(sql);
    w.exportTo(file);
    QVERIFY(w.prompts.messages.isEmpty());

    const QJsonArray read = readSheets(file, QStringLiteral("1,2,-1"));
    QCOMPARE(read.size(), sheets.size());
    for (int i = 0; i < sheets.size(); ++i) {
        const QJsonObject sheet = read[i].toObject();
        QCOMPARE(sheet[QStringLiteral("name")].toString(), QStringLiteral("查询结果%1").arg(i + 1));
        QCOMPARE(sheet[QStringLiteral("maxRow")].toInt(), sheets[i][0]);
        const QJsonObject header = cellOf(sheet, QStringLiteral("1"), 0);
        QCOMPARE(header[QStringLiteral("value")].toString(), QStringLiteral("seq"));
        // Each sheet repeats the bold header, not just the first.
        QVERIFY(header[QStringLiteral("bold")].toBool());
        if (sheets[i][1] == 0)
            continue;
        QCOMPARE(cellOf(sheet, QStringLiteral("2"), 0)[QStringLiteral("value")].toInt(),
                 sheets[i][1]);
        QCOMPARE(cellOf(sheet, QStringLiteral("-1"), 0)[QStringLiteral("value")].toInt(),
                 sheets[i][2]);
    }
    // Only the workbook is left in the folder, with no working files beside it.
    QCOMPARE(filesIn(m_out->path()), QStringList{QStringLiteral("seq.xlsx")});
}

void tst_Export::stop_data()
{
    // The answer is queued as the reply to the stop question. Cancel lets the export go on, Ok
    // stops it.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("existing");

    QTest::newRow("cancel goes on and replaces the file") << int(QMessageBox::Cancel) << true;
    QTest::newRow("ok leaves no file") << int(QMessageBox::Ok) << false;
    QTest::newRow("ok keeps an existing file") << int(QMessageBox::Ok) << true;
}

void tst_Export::stop()
{
    QFETCH(int, answer);
    QFETCH(bool, existing);

    const QString file = m_out->filePath(QStringLiteral("stop.xlsx"));
    const QByteArray before("an earlier workbook");
    if (existing)
        QVERIFY(test::writeAll(file, before));

    test::MainWindow w(m_base.path());
    w.run(QStringLiteral("select seq from seq_1_to_70000"));
    // FakePrompts gives the queued answers, in order, to the next message boxes.
    w.prompts.messageAnswers.enqueue(QMessageBox::StandardButton(answer));
    ExportRun* run = w.startExport(file);
    QVERIFY(run);
    const QFuture<ExportOutcome> job = run->future();
    // While the question is open the job waits: it says so itself once it holds at a row.
    bool paused = false;
    // Runs while the question is open, before its answer returns. It waits up to 60 s for the job
    // to report itself suspended, which shows the job holds while the user decides.
    w.prompts.whileAsking = [&paused, job](const test::FakePrompts::Message&) {
        paused = QTest::qWaitFor([job] { return job.isSuspended(); }, 60000);
    };
    MidExport mid;
    mid.watch(w, run);
    QVERIFY(w.waitForExport());

    // The progress window was live during the export, and nothing could run meanwhile.
    QVERIFY(mid.seen);
    QVERIFY(paused);
    QCOMPARE(mid.controls, kAllDisabled);
    QCOMPARE(mid.label, QStringLiteral("请等待，正在导出数据……"));
    QCOMPARE(mid.barMaximum, 70000);
    // The bar counts rows: its maximum is the row count, and the snapshot was taken strictly
    // between start and end.
    QVERIFY(mid.barValue > 0 && mid.barValue < 70000);
    QCOMPARE(mid.size, QSize(280, 120));
    QVERIFY(mid.flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(mid.flags.testFlag(Qt::WindowStaysOnTopHint));

    QCOMPARE(w.prompts.messages.size(), 1);
    const test::FakePrompts::Message& box = w.prompts.messages.first();
    QCOMPARE(box.text, kStopQuestion);
    QCOMPARE(box.caption, QStringLiteral("确认"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);

    // After the export the progress window no longer exists and the controls are back.
    QCOMPARE(progressWindow(), nullptr);
    QCOMPARE(w.enabled(kExportControls), kAllEnabled);
    QCOMPARE(w.child<QLabel>(QStringLiteral("stpResult"))->text(),
             answer == QMessageBox::Cancel
                 ? QStringLiteral("已导出 70000 条记录到 %1").arg(QDir::toNativeSeparators(file))
                 : QStringLiteral("导出已停止，未写入文件。"));
    if (answer == QMessageBox::Cancel) {
        const QJsonArray read = readSheets(file, QStringLiteral("-1"));
        QCOMPARE(read.size(), 2);
        // The resumed export wrote the full split, with 4466 rows on the second sheet as traced in
        // sheets_data.
        QCOMPARE(read[1][QStringLiteral("maxRow")].toInt(), 4466);
    } else if (existing) {
        // A stopped export leaves an earlier file byte for byte as it was.
        QCOMPARE(test::readAll(file), before);
    }
    // With Ok and no earlier file, nothing at all is left, not even a working file.
    QCOMPARE(filesIn(m_out->path()), existing || answer == QMessageBox::Cancel
                                         ? QStringList{QStringLiteral("stop.xlsx")}
                                         : QStringList{});
}

// With several result tabs, the export takes the selected tab's rows, and the status line of that
// tab says where they went.
void tst_Export::selectedTabIsExported()
{
    test::MainWindow w(m_base.path());
    w.run(QStringLiteral("select 1 as a; select seq as b, '第二' as c from seq_1_to_5"));
    auto* tabs = w.child<QTabWidget>(QStringLiteral("tabResults"));
    // Two statements give two result tabs; the test picks the second one.
    QCOMPARE(tabs->count(), 2);
    tabs->setCurrentIndex(1);
    const QString file = m_out->filePath(QStringLiteral("second.xlsx"));
    w.exportTo(file);
    const QJsonObject sheet = readSheets(file).first().toObject();
    // 6 = header + the 5 rows of the second tab.
    QCOMPARE(sheet[QStringLiteral("maxRow")].toInt(), 6);
    QCOMPARE(cellOf(sheet, QStringLiteral("1"), 0)[QStringLiteral("value")].toString(), u"b"_s);
    QCOMPARE(cellOf(sheet, QStringLiteral("1"), 1)[QStringLiteral("value")].toString(), u"c"_s);
    QCOMPARE(cellOf(sheet, QStringLiteral("-1"), 0)[QStringLiteral("value")].toInt(), 5);
    QCOMPARE(cellOf(sheet, QStringLiteral("2"), 1)[QStringLiteral("value")].toString(), u"第二"_s);
    QCOMPARE(w.status(),
             QStringLiteral("已导出 5 条记录到 %1").arg(QDir::toNativeSeparators(file)));
    tabs->setCurrentIndex(0);
    // Back on the first tab its own status line shows again, which shows the export's message
    // belongs to the second tab alone.
    QVERIFY2(w.status().startsWith(QStringLiteral("耗时 ")), qPrintable(w.status()));
}

void tst_Export::keepsGridAndAsksForXlsx()
{
    test::MainWindow w(m_base.path());
    w.run(QStringLiteral("select seq, seq * 2 from seq_1_to_20"));
    QTableView* grid = w.gridView();
    // The current cell and the selection are set so the checks after the export can show that it
    // leaves both alone.
    grid->setCurrentIndex(grid->model()->index(5, 1));
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(3, 0), grid->model()->index(6, 1)),
        QItemSelectionModel::ClearAndSelect);
    const QModelIndexList selected = grid->selectionModel()->selectedIndexes();

    const QString file = m_out->filePath(QStringLiteral("grid.xlsx"));
    w.exportTo(file);

    QCOMPARE(grid->currentIndex(), grid->model()->index(5, 1));
    QCOMPARE(grid->selectionModel()->selectedIndexes(), selected);
    // Exactly one dialog, a save dialog, and with it the options checked below.
    QCOMPARE(w.prompts.dialogs.size(), 1);
    const FileDialogOptions& options = w.prompts.dialogs.first().options;
    QVERIFY(w.prompts.dialogs.first().save);
    QCOMPARE(options.title, QStringLiteral("结果导出为EXCEL文件"));
    QCOMPARE(options.filter, QStringLiteral("电子表格文件(*.xlsx)|*.xlsx"));
    QCOMPARE(options.defaultExtension, QStringLiteral(".xlsx"));
    QVERIFY(options.overwritePrompt);
    // 21 = header + 20 rows.
    QCOMPARE(readSheets(file).first()[QStringLiteral("maxRow")].toInt(), 21);
    // The status line says what went where.
    QCOMPARE(w.child<QLabel>(QStringLiteral("stpResult"))->text(),
             QStringLiteral("已导出 20 条记录到 %1").arg(QDir::toNativeSeparators(file)));

    // A cancelled dialog exports nothing; the next dialog starts where the last file went.
    w.exportTo(QString());
    QCOMPARE(filesIn(m_out->path()), QStringList{QStringLiteral("grid.xlsx")});
    QCOMPARE(w.prompts.dialogs.last().options.folder, QFileInfo(file).absolutePath());

    // A name typed with ".xls" (or none) is a workbook of this format all the same.
    w.exportTo(m_out->filePath(QStringLiteral("old.xls")));
    w.exportTo(m_out->filePath(QStringLiteral("plain")));
    QCOMPARE(filesIn(m_out->path()),
             (QStringList{QStringLiteral("grid.xlsx"), QStringLiteral("old.xlsx"),
                          QStringLiteral("plain.xlsx")}));
    QCOMPARE(w.child<QToolButton>(QStringLiteral("btnExportFile"))->accessibleName(),
             QStringLiteral("导出查询结果为EXCEL文件"));
}

// The target lies in a subfolder that doesn't exist, so the file can't be created and nothing is
// written.
void tst_Export::folderNotWritable()
{
    test::MainWindow w(m_base.path());
    w.run(QStringLiteral("select seq from seq_1_to_20"));
    w.gridView()->setCurrentIndex(w.gridView()->model()->index(7, 0));
    const QString file = m_out->filePath(QStringLiteral("missing/out.xlsx"));
    w.exportTo(file);

    QCOMPARE(w.prompts.messages.size(), 1);
    const test::FakePrompts::Message& box = w.prompts.messages.first();
    QCOMPARE(box.caption, QStringLiteral("操作提示"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY2(box.text.startsWith(
                 QStringLiteral("无法创建文件“%1”：").arg(QDir::toNativeSeparators(file))),
             qPrintable(box.text));
    // The prefix is the path plus nine more characters of the message, so a longer text means a
    // reason follows it.
    QVERIFY(box.text.size() > QDir::toNativeSeparators(file).size() + 9); // and the reason
    QCOMPARE(filesIn(m_out->path()), QStringList{});
    // The grid's current row survives the failed export.
    QCOMPARE(w.gridView()->currentIndex().row(), 7);
    QCOMPARE(progressWindow(), nullptr);
    QCOMPARE(w.enabled(kExportControls), kAllEnabled);
}

void tst_Export::failureWhileSaving()
{
    // A folder of the chosen name: the workbook is written, but can't take its place.
    const QString file = m_out->filePath(QStringLiteral("taken.xlsx"));
    // mkpath makes taken.xlsx a non-empty folder, so the workbook can be written elsewhere but
    // can't be moved onto that name.
    QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));

    test::MainWindow w(m_base.path());
    w.run(QStringLiteral("select seq from seq_1_to_20"));
    w.gridView()->setCurrentIndex(w.gridView()->model()->index(3, 0));
    w.exportTo(file);

    QCOMPARE(w.prompts.messages.size(), 1);
    const test::FakePrompts::Message& report = w.prompts.messages.first();
    // A failure at saving is captioned with the application title, unlike the caption of the
    // failure to create the file in folderNotWritable.
    QCOMPARE(report.caption, appTitle());
    QCOMPARE(report.icon, QMessageBox::Critical);
    QVERIFY2(report.text.contains(QDir::toNativeSeparators(file)), qPrintable(report.text));
    // Only the folder of that name remains; the written workbook is not left behind.
    QCOMPARE(filesIn(m_out->path()), QStringList{QStringLiteral("taken.xlsx")});
    QCOMPARE(w.gridView()->currentIndex().row(), 3);
    QCOMPARE(progressWindow(), nullptr);
    QCOMPARE(w.enabled(kExportControls), kAllEnabled);
}

void tst_Export::fullDiskKeepsOldWorkbook_data()
{
    // The limit on the size of any one file the process writes while it is in force.
    QTest::addColumn<qint64>("sizeLimit");
    // The writer's working file of the sheet's rows, some 2 MB, fills up first; the finished
    // workbook, compressed, would still fit.
    QTest::newRow("while rows are written") << qint64(256 * 1024);
    // At 512 bytes even the first writes fail.
    QTest::newRow("right at the start") << qint64(512);
}

// The disk fills up during the export: the good workbook of an earlier export stays as it was,
// and the error is reported instead of success.
void tst_Export::fullDiskKeepsOldWorkbook()
{
    QFETCH(qint64, sizeLimit);
    // The fault hooks behind test::FileSizeLimit are needed for this test.
    QUARVEL_REQUIRE_FAULTS();
    const QString file = m_out->filePath(QStringLiteral("report.xlsx"));
    test::MainWindow w(m_base.path());
    w.run(QStringLiteral("select seq from seq_1_to_3"));
    w.exportTo(file);
    QCOMPARE(w.prompts.messages.size(), 0);
    // The bytes of the first export's good workbook, to compare against after the failure.
    const QByteArray good = test::readAll(file);
    QVERIFY(!good.isEmpty());

    w.run(QStringLiteral("select seq, repeat('x', 80) from seq_1_to_20000"));
    {
        // The block limits the fault to the second export, so the later reads run without it.
        test::FileSizeLimit diskFull(sizeLimit);
        w.exportTo(file);
    }
    QCOMPARE(w.prompts.messages.size(), 1);
    const test::FakePrompts::Message& report = w.prompts.messages.first();
    QCOMPARE(report.icon, QMessageBox::Critical);
    QVERIFY2(report.text.contains(QDir::toNativeSeparators(file)), qPrintable(report.text));
    QVERIFY2(report.text.contains(QStringLiteral("磁盘已满")), qPrintable(report.text));
    // The earlier workbook is unchanged byte for byte.
    QCOMPARE(test::readAll(file), good);
    QCOMPARE(filesIn(m_out->path()), QStringList{QStringLiteral("report.xlsx")});
    // No working file is still held open after the failure, so its space is given back.
    QCOMPARE(openDeletedFiles(), QStringList{});
    QCOMPARE(progressWindow(), nullptr);
    QCOMPARE(w.enabled(kExportControls), kAllEnabled);
}

// The writer keeps its working files (open, already unlinked) beside the target, so that only
// that folder's free space decides, not the system's temporary folder.
void tst_Export::workingFilesBesideTarget()
{
#ifndef Q_OS_LINUX
    QSKIP("Open files are listed through /proc");
#endif
    const QString file = m_out->filePath(QStringLiteral("report.xlsx"));
    test::MainWindow w(m_base.path());
    w.run(QStringLiteral("select seq, repeat('x', 80) from seq_1_to_70000"));
    QStringList working;
    ExportRun* run = w.startExport(file);
    QVERIFY(run);
    MidExport mid;
    // Instead of clicking close, the act lists the open deleted files mid-export and lets the
    // export finish.
    mid.watch(w, run, [&working](ExportProgress*) { working = openDeletedFiles(); });
    QVERIFY(w.waitForExport());
    QVERIFY(mid.seen);
    QVERIFY(!working.isEmpty());
    for (const QString& path : working)
        QVERIFY2(path.startsWith(QFileInfo(m_out->path()).canonicalFilePath() + u'/'),
                 qPrintable(path));
    QCOMPARE(w.prompts.messages.size(), 0);
}

void tst_Export::workbookMode_data()
{
    // The umask in force during the export. The modes are octal literals.
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("before"); // the mode of the file replaced; -1: none
    QTest::addColumn<int>("mode");
    // A new file starts from 0666, and the umask clears bits: 0666 & ~022 = 0644, 0666 & ~077 =
    // 0600, 0666 & ~002 = 0664.
    QTest::newRow("new, umask 022") << 022 << -1 << 0644;
    QTest::newRow("new, umask 077: the owner's alone") << 077 << -1 << 0600;
    QTest::newRow("new, umask 002: the group writes too") << 002 << -1 << 0664;
    // The replaced file's own mode wins over the umask, even when the umask would clear more bits,
    // as with 0664 under 077.
    QTest::newRow("replaced: keeps its own mode") << 022 << 0640 << 0640;
    QTest::newRow("replaced under umask 077: keeps its own mode") << 077 << 0664 << 0664;
}

// A new workbook gets the mode every new file gets under the user's umask; a replaced one keeps
// its own.
void tst_Export::workbookMode()
{
#ifndef Q_OS_UNIX
    QSKIP("File modes and the umask are POSIX");
#else
    QFETCH(int, mask);
    QFETCH(int, before);
    QFETCH(int, mode);
    const QString file = m_out->filePath(QStringLiteral("mode.xlsx"));
    const QByteArray path = QFile::encodeName(file);
    if (before >= 0) {
        QVERIFY(test::writeAll(file, "an earlier workbook"));
        QCOMPARE(::chmod(path.constData(), mode_t(before)), 0);
    }
    test::MainWindow w(m_base.path());
    w.run(QStringLiteral("select seq from seq_1_to_20"));
    // The umask is process-wide, so it is set just around the export and restored before anything
    // else runs.
    const mode_t old = ::umask(mode_t(mask));
    w.exportTo(file);
    ::umask(old);
    QCOMPARE(w.prompts.messages.size(), 0);
    struct stat written = {};
    QCOMPARE(::stat(path.constData(), &written), 0);
    // Masking with 07777 keeps the permission and setuid, setgid and sticky bits and drops the
    // file type.
    QCOMPARE(int(written.st_mode & 07777), mode);
    QCOMPARE(readSheets(file).first()[QStringLiteral("maxRow")].toInt(), 21);
#endif
}

void tst_Export::closedResultExportsNothing()
{
    test::MainWindow w(m_base.path());
    // The query fails, so there is no result to export: no file, no message, and the controls stay
    // usable.
    w.run(QStringLiteral("select * from no_such_table"));
    const QString file = m_out->filePath(QStringLiteral("closed.xlsx"));
    w.exportTo(file);
    QCOMPARE(w.prompts.messages.size(), 0);
    QCOMPARE(filesIn(m_out->path()), QStringList{});
    QCOMPARE(w.enabled(kExportControls), kAllEnabled);
}

// The export holds the rows it writes: the query closing meanwhile takes nothing from it.
void tst_Export::resultClosedMidway()
{
    test::MainWindow w(m_base.path());
    w.run(QStringLiteral("select seq from seq_1_to_70000"));
    const QString file = m_out->filePath(QStringLiteral("held.xlsx"));
    ExportRun* run = w.startExport(file);
    QVERIFY(run);
    MidExport mid;
    mid.watch(w, run,
              [&w](ExportProgress*) { w.child<db::Query>(QStringLiteral("qrySelect"))->close(); });
    QVERIFY(w.waitForExport());

    QVERIFY(mid.seen);
    QCOMPARE(w.prompts.messages.size(), 0);
    const QJsonArray read = readSheets(file, QStringLiteral("-1"));
    QCOMPARE(read.size(), 2);
    // The last row of the second sheet still holds 70000.
    QCOMPARE(
        read[1][QStringLiteral("rows")][QStringLiteral("-1")][0][QStringLiteral("value")].toInt(),
        70000);
    QCOMPARE(progressWindow(), nullptr);
    QCOMPARE(w.enabled(kExportControls), kAllEnabled);
}

// Long enough under the sanitizers that the library's final compression takes a while.
static const QString kLongExport =
    QStringLiteral("select seq, repeat('x', 30), seq * 3 from seq_1_to_200000");
// The label the progress window shows once the rows are written and the file is being saved.
// stopWhileSaving checks it when the saving signal arrives.
static const QString kSavingText = QStringLiteral("正在保存文件，请稍候……");

void tst_Export::liveInEveryPhase()
{
    test::MainWindow w(m_base.path());
    w.run(kLongExport);
    ExportRun* run = w.startExport(m_out->filePath(QStringLiteral("live.xlsx")));
    QVERIFY(run);
    // What the progress window says each time it moves on.
    QStringList phases;
    // Records each label the first time it is seen. The progress window is checked because it may
    // already be gone when the saving signal arrives.
    const auto note = [&phases, run] {
        if (ExportProgress* progress = run->progress())
            if (!phases.contains(progress->label()->text()))
                phases << progress->label()->text();
    };
    // Bar moves catch the writing phase, and the saving signal catches the saving phase. The run
    // is the context of both connections.
    QObject::connect(run->progress()->bar(), &QProgressBar::valueChanged, run, note);
    QObject::connect(run, &ExportRun::saving, run, note);
    QVERIFY(w.waitForExport());
    QCOMPARE(w.prompts.messages.size(), 0);
    QVERIFY2(phases.contains(QStringLiteral("请等待，正在导出数据……")),
             qPrintable(phases.join(u'|')));
    QVERIFY2(phases.contains(kSavingText), qPrintable(phases.join(u'|')));
}

void tst_Export::stopWhileSaving_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("no file before") << false;
    QTest::newRow("an existing file stays") << true;
}

// Confirmed while the library compresses: the window is free at once, and the workbook is
// dropped when the library returns.
void tst_Export::stopWhileSaving()
{
    QFETCH(bool, existing);
    const QString file = m_out->filePath(QStringLiteral("saving.xlsx"));
    const QByteArray before("an earlier workbook");
    if (existing)
        QVERIFY(test::writeAll(file, before));
    test::MainWindow w(m_base.path());
    w.run(kLongExport);
    w.prompts.messageAnswers.enqueue(QMessageBox::Ok);
    ExportRun* run = w.startExport(file);
    QVERIFY(run);
    QFuture<ExportOutcome> job = run->future();
    bool clicked = false;
    bool freeAtOnce = false;
    // On the saving signal the close is queued, so it happens while the library is still
    // compressing, and the queued Ok answers the stop question.
    QObject::connect(run, &ExportRun::saving, run, [&, run] {
        ExportProgress* progress = run->progress();
        QCOMPARE(progress->label()->text(), kSavingText);
        QMetaObject::invokeMethod(
            progress,
            [&, progress] {
                clicked = true;
                progress->closeButton()->click();
                // Over for the window while the library still compresses.
                freeAtOnce = !w.form->exportRun() && !job.isFinished();
            },
            Qt::QueuedConnection);
    });
    QVERIFY(w.waitForExport());
    QVERIFY(clicked);
    QVERIFY(freeAtOnce);
    QCOMPARE(progressWindow(), nullptr);
    QCOMPARE(w.enabled(kExportControls), kAllEnabled);
    QCOMPARE(w.status(), QStringLiteral("导出已停止，未写入文件。"));
    // The window was released before the job ended, so the file checks below must wait for the job
    // to finish and drop its workbook.
    job.waitForFinished(); // the job drops its workbook
    if (existing)
        QCOMPARE(test::readAll(file), before);
    QCOMPARE(filesIn(m_out->path()),
             existing ? QStringList{QStringLiteral("saving.xlsx")} : QStringList{});
}

void tst_Export::closingTheWindowDuringExport_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("stop: no file") << int(QMessageBox::Ok);
    QTest::newRow("go on: the file, then the window closes") << int(QMessageBox::Cancel);
}

void tst_Export::closingTheWindowDuringExport()
{
    QFETCH(int, answer);
    const QString file = m_out->filePath(QStringLiteral("closing.xlsx"));
    test::MainWindow w(m_base.path());
    w.run(QStringLiteral("select seq from seq_1_to_70000"));
    // The typed query is not kept: first the script's question, then the export's.
    w.prompts.messageAnswers.enqueue(QMessageBox::Discard);
    w.prompts.messageAnswers.enqueue(QMessageBox::StandardButton(answer));
    ExportRun* run = w.startExport(file);
    QVERIFY(run);
    QList<test::FakePrompts::Message> asked; // when the export has ended
    // The messages are copied when the export ends, before the window closes.
    QObject::connect(run, &ExportRun::finished, run, [&w, &asked] { asked = w.prompts.messages; });
    MidExport mid;
    // Closing the form mid-export asks the script question first and then the stop question.
    mid.watch(w, run, [&w](ExportProgress*) { w.form->close(); });
    QVERIFY(w.waitForExport());
    QVERIFY(mid.seen);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.last().text, kStopQuestion);
    // The window only closes after the export is over, so this waits for it.
    QTRY_VERIFY(!w.form->isVisible());
    // The file exists only if the export was allowed to go on.
    QCOMPARE(QFileInfo::exists(file), answer == QMessageBox::Cancel);
}

// Ctrl+O, Ctrl+S, Ctrl+Alt+W and files dropped on the editor wait for the export, as the
// buttons do: nothing is asked, the mode and the editor's text stay.
void tst_Export::keysWaitForTheExport()
{
    test::MainWindow w(m_base.path());
    // Shortcuts reach only the active window, so the test waits until it is active.
    QVERIFY(w.waitForActive());
    w.run(kLongExport);
    const QString other = w.path(QStringLiteral("other.sql"));
    // The file has CRLF line endings. After the drop at the end, the editor's text is "select 2;"
    // with no line ending.
    QVERIFY(test::writeAll(other, "select 2;\r\n"));
    const QString typed = w.editor()->text();
    // As a keyboard sends them: with Ctrl held, a letter types nothing.
    const auto press = [&w](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::sendKeyEvent(QTest::Click, w.editor(), key, QString(), modifiers);
    };
    const auto pressKeys = [&w, press] {
        w.editor()->setFocus();
        press(Qt::Key_O, Qt::ControlModifier);
        press(Qt::Key_S, Qt::ControlModifier);
        press(Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    };

    // Without an export the keys reach the window: the typed text is asked for, the open and the
    // save dialog show, the mode switches.
    pressKeys();
    QCOMPARE(w.prompts.messages.size(), 1);
    QCOMPARE(w.prompts.dialogs.size(), 2);
    QVERIFY(w.writable());
    press(Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!w.writable());
    w.prompts.messages.clear();
    w.prompts.dialogs.clear();

    // During the export the same keys and the drop would ask a question, show dialogs, switch the
    // mode and replace the text. The checks after it show none of that happened.
    ExportRun* run = w.startExport(m_out->filePath(QStringLiteral("keys.xlsx")));
    QVERIFY(run);
    bool tried = false;
    QList<test::FakePrompts::Message> messages;
    QList<test::FakePrompts::Dialog> dialogs;
    bool writable = false;
    QString text;
    MidExport mid;
    mid.watch(w, run, [&](ExportProgress* progress) {
        // The progress window may hold activation, so the form is activated again before the keys
        // are sent.
        w.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        pressKeys();
        test::dropFiles(w.editor()->viewport(), {other});
        messages = w.prompts.messages;
        dialogs = w.prompts.dialogs;
        writable = w.writable();
        text = w.editor()->text();
        tried = true;
        progress->closeButton()->click(); // and stop: the rest is of no interest
    });
    QVERIFY(w.waitForExport());
    QVERIFY(tried);
    QCOMPARE(messages.size(), 0);
    QCOMPARE(dialogs.size(), 1); // the export's own save dialog
    QVERIFY(!writable);
    QCOMPARE(text, typed);
    QCOMPARE(mid.controls, kAllDisabled);

    // Afterwards they work again, dropped files too.
    QCOMPARE(w.enabled(kExportControls), kAllEnabled);
    // With the export over the keys work again: the mode switches on and a dropped file replaces
    // the editor's text.
    press(Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(w.writable());
    test::dropFiles(w.editor()->viewport(), {other});
    QCOMPARE(w.editor()->text(), QStringLiteral("select 2;"));
}

void tst_Export::jobWaitsAndStops_data()
{
    // "stop" and "resume" act on a suspended job, while "late" stops it only after it has
    // finished.
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("written");
    QTest::newRow("waiting, then stopped: no file") << "stop" << false;
    QTest::newRow("waiting, then going on: the file") << "resume" << true;
    QTest::newRow("stopped after its end: too late, the file") << "late" << true;
}

// The job on its own: it holds at a row while suspended, and its stop tells whether it came in
// time to leave the target as it was.
void tst_Export::jobWaitsAndStops()
{
    QFETCH(QString, way);
    QFETCH(bool, written);
    // 60000 stays below the 65535 data rows a sheet holds (see sheets_data), so the export is one
    // sheet.
    constexpr int kRows = 60000; // one sheet
    const QString file = m_out->filePath(QStringLiteral("job.xlsx"));
    sheet::ExportPlan plan;
    plan.result = numbers(kRows);
    QVERIFY(plan.result);
    plan.rows = kRows;
    // One export column built from result column 0, titled "n".
    plan.columns = {sheet::exportColumn(*plan.result, 0, QStringLiteral("n"))};
    plan.sheetPrefix = QStringLiteral("查询结果");
    sheet::ExportJob job =
        sheet::ExportJob::start(std::move(plan), std::make_unique<sheet::SheetWriter>(file));
    QFuture<ExportOutcome> future = job.future();
    if (way == QStringLiteral("late")) {
        future.waitForFinished();
        // A stop after the job has finished returns false: it came too late, and the written file
        // stays.
        QVERIFY(!job.stop());
    } else {
        job.suspend();
        // The job suspends only when it reaches its next hold point at a row, so this retries
        // until it does.
        QTRY_VERIFY(future.isSuspended());
        const int heldAt = future.progressValue();
        // Being held below kRows shows the job paused before writing all the rows.
        QVERIFY(heldAt < kRows);
        if (way == QStringLiteral("stop"))
            QVERIFY(job.stop());
        else
            job.resume();
        future.waitForFinished();
    }
    // The future is canceled exactly when no file was written.
    QCOMPARE(future.isCanceled(), !written);
    if (written) {
        QCOMPARE(future.resultCount(), 1);
        QCOMPARE(future.result().status, ExportOutcome::Status::Completed);
        QCOMPARE(future.result().rows, kRows);
        // kRows + 1 rows: the header and every number.
        QCOMPARE(readSheets(file, QStringLiteral("-1")).first()[QStringLiteral("maxRow")].toInt(),
                 kRows + 1);
    }
    QCOMPARE(filesIn(m_out->path()),
             written ? QStringList{QStringLiteral("job.xlsx")} : QStringList{});
}

// QTEST_MAIN creates the QApplication that the windows and widgets in these tests need.
QTEST_MAIN(tst_Export)
#include "tst_Export.moc"
