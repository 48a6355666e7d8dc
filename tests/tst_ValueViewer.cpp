// The value viewer: JSON laid out without changing a digit or the order of members, hex dump
// lines, pictures known by their first bytes; and in the real window over the test server,
// Shift+Enter and a double-click on a cell show its whole value: long text, JSON, a PNG picture
// with its hex dump, NULL; the value copied as it is stored.

#include "MainWindowFixture.h"
#include "TestDb.h"
#include "model/ValueText.h"
#include "results/ValueViewer.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace quarvel;
using namespace Qt::StringLiterals;
using results::ShownValue;
using results::ValueViewer;

namespace {

// Draws a 4×3 picture filled with red and returns its PNG encoding from Qt's image writer. The
// same call fills the LONGBLOB cell in initTestCase and gives the expected bytes in the picture,
// hex and copy tests, so those tests rely on Qt writing the same bytes for the same image each
// time.
QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns the first visible ValueViewer among the top-level widgets, or nullptr when none is
// shown. Callers turn nullptr into a failed QVERIFY. Viewers that are closed but not yet deleted
// are skipped by the visibility check.
ValueViewer* openViewer()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<ValueViewer*>(widget); viewer && viewer->isVisible())
            return viewer;
    return nullptr;
}

// Closes every ValueViewer, visible or not, so the next test's openViewer can only find the viewer
// that test opened.
void closeViewers()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<ValueViewer*>(widget))
            viewer->close();
    // Delivers pending deferred deletions now, so objects queued for deleteLater are gone before
    // the next test function starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// These declarations let QTest::addColumn and QFETCH carry the two enum types as test data.
Q_DECLARE_METATYPE(model::PictureFormat)
Q_DECLARE_METATYPE(ShownValue::Kind)

class tst_ValueViewer : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase before any of these slots, whatever its place, so the pure-function
    // tests also run with the shared window already open.
    void prettyJson_data();
    void prettyJson();
    void hexDumpLine_data();
    void hexDumpLine();
    void pictureFormat_data();
    void pictureFormat();
    void pageStarts_data();
    void pageStarts();

    void initTestCase();
    // QtTest calls this after every test function and after each of its data rows.
    void cleanup();
    void viewer_data();
    void viewer();
    void doubleClickOpensIt();
    void longTextInPages();
    void copiesTheValueAsStored_data();
    void copiesTheValueAsStored();

private:
    // This is valid only once initTestCase has created m_window.
    QTableView* grid() const { return m_window->gridView(); }
    ValueViewer* open(int row, int column);

    QTemporaryDir m_folder;
    std::unique_ptr<test::MainWindow> m_window;
    // This holds the stored text of viewed.t in the first row: 2 + 5000 + 3 = 5005 characters.
    // Data rows name it with the marker "LONG".
    QString m_longText;
};

void tst_ValueViewer::prettyJson_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("laidOut"); // empty: not laid out
    // Each nesting level indents by two spaces, and every member or element goes on its own line.
    QTest::newRow("object and array")
        << QByteArray(R"({"a":1,"b":[1,2]})")
        << QByteArray("{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2\n  ]\n}");
    // Number text is copied digit for digit, so 1.50e+3 stays as written and is not made 1500. The
    // duplicate "z" keeps both its place and its value.
    QTest::newRow("digits and member order kept, duplicates too")
        << QByteArray(R"( {"z" : 12345678901234567890, "a":1.50e+3,"z":-0.0} )")
        << QByteArray("{\n  \"z\": 12345678901234567890,\n  \"a\": 1.50e+3,\n  \"z\": -0.0\n}");
    // Empty containers print as {} and [], even when the input had spaces inside them.
    QTest::newRow("empty containers")
        << QByteArray(R"({"a":{},"b":[ ]})") << QByteArray("{\n  \"a\": {},\n  \"b\": []\n}");
    QTest::newRow("strings with brackets, commas and escapes")
        << QByteArray(R"(["a,{b]","\"q\"\\","\u00e9\n",true,false,null])")
        << QByteArray("[\n  \"a,{b]\",\n  \"\\\"q\\\"\\\\\",\n  \"\\u00e9\\n\",\n  true,\n  "
                      "false,\n  null\n]");
    QTest::newRow("UTF-8 text as it is")
        << u"{\"名\":\"值\"}"_s.toUtf8() << u"{\n  \"名\": \"值\"\n}"_s.toUtf8();
    QTest::newRow("nested") << QByteArray(R"([[[]],[{"x":[0]}]])")
                            << QByteArray("[\n  [\n    []\n  ],\n  [\n    {\n      \"x\": [\n"
                                          "        0\n      ]\n    }\n  ]\n]");
    // Every input here expects an empty laidOut, meaning prettyJson returns nullopt. The list also
    // rejects a top-level string or number, trailing text, a leading zero, a raw tab inside a
    // string and a bad escape.
    for (const char* broken :
         {R"({"a":})",  R"({"a":1,})", "[1 2]",    R"("scalar")",   "123",
          "",           R"({"a":1}x)", "[",        R"({'a':1})",    "[01]",
          "[tru]",      "[1.]",        "[-]",      R"(["\x"])",     "[\"tab\there\"]",
          R"({"a" 1})", "[1]]",        R"({1:2})", "[\"\\u12g4\"]", "plain text {\"a\":1}"})
        QTest::newRow(broken) << QByteArray(broken) << QByteArray();
}

void tst_ValueViewer::prettyJson()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, laidOut);
    const std::optional<QByteArray> pretty = model::prettyJson(text);
    // An empty expectation stands for "no result", so a case passes only if a value comes back
    // exactly when one is expected.
    QCOMPARE(pretty.has_value(), !laidOut.isEmpty());
    if (pretty)
        QCOMPARE(*pretty, laidOut);
}

void tst_ValueViewer::hexDumpLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    const QByteArray bytes = QByteArray("Hello") + QByteArray("\x00\x7f\xff", 3) +
                             QByteArray(" world, abcdefghijklmnop3");
    // The line holds the offset as eight hex digits, then 16 bytes in two groups of eight, then a
    // text column. In that column the bytes 00, 7f and ff show as dots.
    QTest::newRow("first") << bytes << 0
                           << u"00000000  48 65 6c 6c 6f 00 7f ff  20 77 6f 72 6c 64 2c 20  "
                              "|Hello... world, |"_s
                           << 3;
    QTest::newRow("last, short") << bytes << 2
                                 << u"00000020  33                                                "
                                    "|3|"_s
                                 << 3;
    // Asking for a line past the last one gives an empty string.
    QTest::newRow("past the end") << bytes << 3 << QString() << 3;
    QTest::newRow("nothing") << QByteArray() << 0 << QString() << 0;
}

void tst_ValueViewer::hexDumpLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, text);
    QFETCH(int, lines);
    QCOMPARE(model::hexDumpLine(bytes, line), text);
    QCOMPARE(model::hexDumpLines(bytes.size()), qint64(lines));
}

void tst_ValueViewer::pictureFormat_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<model::PictureFormat>("format");
    using F = model::PictureFormat;
    QTest::newRow("PNG") << pngBytes() << F::Png;
    QTest::newRow("JPEG") << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF") << F::Jpeg;
    QTest::newRow("GIF87a") << QByteArray("GIF87a\x01\x00") << F::Gif;
    QTest::newRow("GIF89a") << QByteArray("GIF89a\x01\x00") << F::Gif;
    // A BMP needs more than its two tag letters. "BM" followed by 40 bytes is taken as a picture,
    // while the three bytes "BMW" are not.
    QTest::newRow("BMP") << (QByteArray("BM") + QByteArray(40, '\0')) << F::Bmp;
    QTest::newRow("BM as text") << QByteArray("BMW") << F::None;
    QTest::newRow("PNG cut short") << pngBytes().left(4) << F::None;
    // Text that begins with "GIF" but not with GIF87a or GIF89a is no picture.
    QTest::newRow("text") << QByteArray("GIF is a format") << F::None;
}

void tst_ValueViewer::pictureFormat()
{
    QFETCH(QByteArray, bytes);
    QFETCH(model::PictureFormat, format);
    QCOMPARE(model::pictureFormat(bytes), format);
}

void tst_ValueViewer::pageStarts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qsizetype>>("starts"); // pages of 10 characters
    QTest::newRow("empty") << QString() << QList<qsizetype>{0};
    QTest::newRow("one page") << u"0123456789"_s << QList<qsizetype>{0};
    // With no line break, the 21 characters are cut where each page is full: at 10 and then at 20.
    QTest::newRow("cut where it is full")
        << u"0123456789abcdefghijK"_s << QList<qsizetype>{0, 10, 20};
    // The '\n' at index 6 lies in the page's second half, so the page ends after it and the next
    // page starts at 7.
    QTest::newRow("after a line break in the second half")
        << u"012345\n789abcdef"_s << QList<qsizetype>{0, 7};
    // The '\n' at index 2 lies in the first half and is ignored, so the cut stays at 10.
    QTest::newRow("not after one in the first half")
        << u"01\n3456789abcdef"_s << QList<qsizetype>{0, 10};
    // The emoji takes UTF-16 units 9 and 10. A cut at 10 would split it, so the page ends at 9.
    QTest::newRow("not between a character's halves")
        << u"012345678😀abc"_s << QList<qsizetype>{0, 9};
}

void tst_ValueViewer::pageStarts()
{
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, starts);
    const std::vector<qsizetype> pages = model::pageStarts(text, 10);
    QCOMPARE(QList<qsizetype>(pages.begin(), pages.end()), starts);
}

void tst_ValueViewer::initTestCase()
{
    m_longText = u"中文"_s + QString(5000, u'长') + u"end"_s;
    QVERIFY(test::writeConnectionConfig(m_folder.path(), test::testDb()));
    db::Connection admin;
    admin.open(test::testDb());
    test::execSql(admin, u"DROP TABLE IF EXISTS viewed"_s);
    test::execSql(admin, u"CREATE TABLE viewed (id INT, t LONGTEXT, j LONGTEXT, b LONGBLOB)"_s);
    // Row 1 holds the long text, JSON whose 20-digit number is beyond the signed 64-bit range, and
    // the PNG as a hex literal. Row 2 holds a NULL text, "[1 2]", which is not JSON, and the two
    // bytes 00 FF.
    test::execSql(admin,
                  u"INSERT INTO viewed VALUES (1, '%1', '{\"k\":[1,2],\"n\":12345678901234567890}',"
                  " x'%2'), (2, NULL, '[1 2]', x'00FF')"_s.arg(
                      m_longText, QString::fromLatin1(pngBytes().toHex())));
    m_window = std::make_unique<test::MainWindow>(m_folder.path());
    QVERIFY(m_window->waitForActive());
    // Ordering by id makes grid row 0 the row with id 1, which the data rows depend on.
    m_window->run(u"select * from viewed order by id"_s);
    QCOMPARE(grid()->model()->rowCount(), 2);
}

void tst_ValueViewer::cleanup()
{
    closeViewers();
}

ValueViewer* tst_ValueViewer::open(int row, int column)
{
    // The grid needs focus for the key press to reach it. The current index picks the cell that
    // Shift+Return opens.
    grid()->setFocus();
    grid()->setCurrentIndex(grid()->model()->index(row, column));
    QTest::keyClick(grid(), Qt::Key_Return, Qt::ShiftModifier);
    ValueViewer* viewer = openViewer();
    // Here the viewer is waited on for up to ten seconds. If it is not ready by then, nullptr is
    // returned, so the caller's QVERIFY fails.
    if (viewer && !QTest::qWaitFor([viewer] { return viewer->isReady(); }, 10000))
        return nullptr;
    return viewer;
}

void tst_ValueViewer::viewer_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<ShownValue::Kind>("kind");
    QTest::addColumn<QString>("shown"); // the text, or the object name of the page shown
    QTest::addColumn<QString>("title");
    using K = ShownValue::Kind;
    // The title is "查看值 - " followed by the column name.
    QTest::newRow("long text, whole") << 0 << 1 << K::Text << u"LONG"_s << u"查看值 - t"_s;
    QTest::newRow("JSON laid out, digits kept")
        << 0 << 2 << K::Json
        << u"{\n  \"k\": [\n    1,\n    2\n  ],\n  \"n\": 12345678901234567890\n}"_s
        << u"查看值 - j"_s;
    QTest::newRow("not JSON: the text") << 1 << 2 << K::Text << u"[1 2]"_s << u"查看值 - j"_s;
    QTest::newRow("NULL") << 1 << 1 << K::Null << u"lblNull"_s << u"查看值 - t"_s;
    QTest::newRow("a PNG picture") << 0 << 3 << K::Binary << u"imgValue"_s << u"查看值 - b"_s;
    QTest::newRow("bytes") << 1 << 3 << K::Binary << u"lstHex"_s << u"查看值 - b"_s;
}

void tst_ValueViewer::viewer()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(ShownValue::Kind, kind);
    QFETCH(QString, shown);
    QFETCH(QString, title);
    using K = ShownValue::Kind;
    ValueViewer* viewer = open(row, column);
    QVERIFY(viewer);
    QCOMPARE(viewer->windowTitle(), title);
    QCOMPARE(viewer->value().kind, kind);
    // A single stacked widget switches between the text page, the NULL label and the tab widget
    // for bytes.
    auto* pages = viewer->findChild<QStackedWidget*>();
    switch (kind) {
    case K::Text:
    case K::Json: {
        auto* text = viewer->findChild<QPlainTextEdit*>(u"mmoValue"_s);
        QCOMPARE(pages->currentWidget(), text->parentWidget());
        // The page label stays hidden when the value fits on one page.
        QVERIFY(!viewer->findChild<QWidget*>(u"lblPage"_s)->isVisible());
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(text->toPlainText(), shown == u"LONG"_s ? m_longText : shown);
        break;
    }
    case K::Null:
        QCOMPARE(pages->currentWidget()->objectName(), shown);
        QVERIFY(viewer->findChild<QLabel*>(u"lblNull"_s)->text().contains(u"NULL"_s));
        break;
    case K::Binary: {
        auto* tabs = viewer->findChild<QTabWidget*>(u"tabValue"_s);
        QCOMPARE(pages->currentWidget(), tabs);
        auto* hex = viewer->findChild<QListView*>(u"lstHex"_s);
        // The expected bytes are rebuilt per row: the PNG for row 0 and 00 FF for row 1.
        const QByteArray bytes = row == 0 ? pngBytes() : QByteArray("\x00\xff", 2);
        QCOMPARE(hex->model()->rowCount(), int(model::hexDumpLines(bytes.size())));
        QCOMPARE(hex->model()->index(0, 0).data().toString(), model::hexDumpLine(bytes, 0));
        const bool picture = shown == u"imgValue"_s;
        // Tab 0, the picture, is shown only for the PNG. The two plain bytes get only the hex tab.
        QCOMPARE(tabs->isTabVisible(0), picture);
        // The expected name may belong to a widget inside the current tab or to the tab itself.
        QCOMPARE(tabs->currentWidget()->findChild<QWidget*>(shown) != nullptr ||
                     tabs->currentWidget()->objectName() == shown,
                 true);
        if (picture) {
            const QPixmap pixmap = viewer->findChild<QLabel*>(u"imgValue"_s)->pixmap();
            QCOMPARE(pixmap.size(), QSize(4, 3));
            // A red pixel inside the 4×3 image shows that the picture was really decoded, not only
            // sized.
            QCOMPARE(pixmap.toImage().pixelColor(1, 1), QColor(Qt::red));
        }
        break;
    }
    }
}

void tst_ValueViewer::doubleClickOpensIt()
{
    // Row 0, column 2 is the JSON cell, so the viewer must open as Json.
    const QRect cell = grid()->visualRect(grid()->model()->index(0, 2));
    // A double-click is a press, a release and a second press taken as a double-click.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    ValueViewer* viewer = openViewer();
    QVERIFY(viewer);
    QTRY_VERIFY(viewer->isReady());
    QCOMPARE(viewer->value().kind, ShownValue::Kind::Json);
}

// A text longer than a page: the pages one after the other are the whole text.
void tst_ValueViewer::longTextInPages()
{
    // The value is one line of 100000 characters, then 40000 short lines, 180001 characters in
    // all. Pages must therefore be cut both where there is no break and where there are many.
    m_window->run(u"select concat(repeat('长行', 50000), '\n', repeat('短\n', 40000)) as t"_s);
    ValueViewer* viewer = open(0, 0);
    QVERIFY(viewer);
    const QString whole = u"长行"_s.repeated(50000) + u"\n"_s + u"短\n"_s.repeated(40000);
    QVERIFY(viewer->pageCount() > 1);
    QVERIFY(viewer->findChild<QWidget*>(u"lblPage"_s)->isVisible());
    auto* text = viewer->findChild<QPlainTextEdit*>(u"mmoValue"_s);
    auto* next = viewer->findChild<QPushButton*>(u"btnNextPage"_s);
    QString joined = text->toPlainText();
    // Each click on next shows one more page, and its text is appended. The joined text equals the
    // whole value only if no page overlaps another or drops characters.
    while (next->isEnabled()) {
        QTest::mouseClick(next, Qt::LeftButton);
        joined += text->toPlainText();
    }
    QCOMPARE(viewer->page(), viewer->pageCount() - 1);
    // Comparing sizes first gives a readable failure before the large string comparison.
    QCOMPARE(joined.size(), whole.size());
    QVERIFY(joined == whole);
    // This puts the viewed table back in the shared grid for the tests that follow.
    m_window->run(u"select * from viewed order by id"_s);
}

void tst_ValueViewer::copiesTheValueAsStored_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("image");
    QTest::newRow("long text") << 0 << 1 << u"LONG"_s << false;
    QTest::newRow("JSON as stored, not laid out")
        << 0 << 2 << u"{\"k\":[1,2],\"n\":12345678901234567890}"_s << false;
    // Bytes are copied as 0x followed by uppercase hex.
    QTest::newRow("bytes in hex") << 1 << 3 << u"0x00FF"_s << false;
    // A picture is copied both as its hex text and as an image.
    QTest::newRow("a picture: hex and the picture")
        << 0 << 3 << u"0x"_s + QString::fromLatin1(pngBytes().toHex().toUpper()) << true;
}

void tst_ValueViewer::copiesTheValueAsStored()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, image);
    // Clearing first keeps text left from an earlier row from making the comparison pass.
    QApplication::clipboard()->clear();
    ValueViewer* viewer = open(row, column);
    QVERIFY(viewer);
    QTest::mouseClick(viewer->findChild<QPushButton*>(u"btnCopyValue"_s), Qt::LeftButton);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QCOMPARE(QApplication::clipboard()->text(), text == u"LONG"_s ? m_longText : text);
    QCOMPARE(data->hasImage(), image);
}

QTEST_MAIN(tst_ValueViewer)
#include "tst_ValueViewer.moc"
