/*
 * Checks settings::IniFile and parseIniInteger against exact file bytes in a temporary folder.
 * Most test functions are data-driven: a _data function lists rows of file bytes, section, key and
 * value, and the matching function writes the bytes, calls IniFile and compares the returned value
 * or the file's bytes after a write. Reads go to the file on every call, so one object sees edits
 * made between calls, and building a new IniFile per row is equivalent. A write that cannot
 * happen, or whose names or value would form other lines, must throw IniWriteError and leave the
 * file and folder as they were.
 */
#include "Faults.h"
#include "TestFiles.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace quarvel;
using namespace quarvel::settings;
using quarvel::test::readAll;
using quarvel::test::writeAll;

// m_dir is shared by every test function; each one removes or overwrites its file first, so no row
// sees a previous row's file.
class tst_IniFile : public QObject
{
    Q_OBJECT

private slots:
    void readString_data();
    void readString();
    void parseInteger_data();
    void parseInteger();
    void readInteger_data();
    void readInteger();
    void readsFileAfresh();
    void write_data();
    void write();
    void writeThenRead_data();
    void writeThenRead();
    void writeFailure_data();
    void writeFailure();

private:
    // Exists for the whole run and is removed with the test object.
    QTemporaryDir m_dir;
};

// The UTF-8 byte order mark.
static const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

#ifdef Q_OS_WIN
// Line end for a file that has none to copy: the missing, empty and BOM-only write rows expect it.
static const QByteArray kNativeEol = QByteArrayLiteral("\r\n");
#else
static const QByteArray kNativeEol = QByteArrayLiteral("\n");
#endif

// A null `content` means the file does not exist.
void tst_IniFile::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Passed on every read; a row expecting `def` shows the lookup found nothing.
    const QString def = QStringLiteral("<def>");
    const QString db = QStringLiteral("Database");
    const QString server = QStringLiteral("Server");
    const QString db1 = QStringLiteral("db1");

    // A missing file and an empty one both give the default rather than an error.
    QTest::newRow("missing file") << QByteArray() << db << server << def;
    QTest::newRow("empty file") << QByteArray("") << db << server << def;
    QTest::newRow("plain") << QByteArray("[Database]\nServer=db1\n") << db << server << db1;
    QTest::newRow("names are case-insensitive")
        << QByteArray("[database]\nSERVER=db1\n") << QStringLiteral("DataBase")
        << QStringLiteral("server") << db1;
    // Blanks around the brackets, the section name, the key and the value are all dropped.
    QTest::newRow("blanks trimmed")
        << QByteArray("  [ Database ]  \n \t Server \t=  db1 \t\n") << db << server << db1;
    QTest::newRow("requested names trimmed")
        << QByteArray("[Database]\nServer=db1\n") << QStringLiteral(" Database ")
        << QStringLiteral(" Server ") << db1;
    // Only a matching pair of the same quote at both ends is removed; blanks inside the pair stay.
    QTest::newRow("double quotes removed, inner blanks kept")
        << QByteArray("[Database]\nServer=\"  db1 \"\n") << db << server
        << QStringLiteral("  db1 ");
    QTest::newRow("single quotes removed")
        << QByteArray("[Database]\nServer='db1'\n") << db << server << db1;
    QTest::newRow("mismatched quotes kept")
        << QByteArray("[Database]\nServer=\"db1'\n") << db << server << QStringLiteral("\"db1'");
    // A one-character value is not a pair, so the quote stays.
    QTest::newRow("lone quote kept")
        << QByteArray("[Database]\nServer=\"\n") << db << server << QStringLiteral("\"");
    QTest::newRow("empty quotes give empty")
        << QByteArray("[Database]\nServer=\"\"\n") << db << server << QStringLiteral("");
    // Only the first '=' splits key from value.
    QTest::newRow("value keeps later '='") << QByteArray("[Database]\nPw=a=b\n") << db
                                           << QStringLiteral("Pw") << QStringLiteral("a=b");
    QTest::newRow("comment line skipped")
        << QByteArray("[Database]\n  ;Server=old\nServer=db1\n") << db << server << db1;
    QTest::newRow("commented key only")
        << QByteArray("[Database]\n; Server=old\n") << db << server << def;
    QTest::newRow("line without '=' ignored")
        << QByteArray("[Database]\nServer\nServer=db1\n") << db << server << db1;
    // Text after the closing bracket does not stop the line from opening the section.
    QTest::newRow("header with trailing text")
        << QByteArray("[Database] ; main\nServer=db1\n") << db << server << db1;
    // The BOM is not part of the first section name.
    QTest::newRow("BOM before first section") << kBom + "[Database]\r\nServer=db1\r\n"
                                              << db << server << db1;
    QTest::newRow("CRLF not part of value")
        << QByteArray("[Database]\r\nServer=db1\r\nUser=u\r\n") << db << server << db1;
    QTest::newRow("no final line end")
        << QByteArray("[Database]\nServer=db1") << db << server << db1;
    // Key names compare without case, so "server" repeats Server and the first one found is
    // returned.
    QTest::newRow("first key wins")
        << QByteArray("[Database]\nServer=db1\nserver=db2\n") << db << server << db1;
    QTest::newRow("first section wins")
        << QByteArray("[Database]\nServer=db1\n[Database]\nServer=db2\n") << db << server << db1;
    // Only the first [Database] is searched; a later one with the same name is not added to it, so
    // the default comes back.
    QTest::newRow("repeated section is not merged")
        << QByteArray("[Database]\nUser=u\n[Database]\nServer=db2\n") << db << server << def;
    // A key present with nothing after '=' gives "", not the default.
    QTest::newRow("empty value is empty, not default")
        << QByteArray("[Database]\nServer=\n") << db << server << QStringLiteral("");
    QTest::newRow("blank value is empty")
        << QByteArray("[Database]\nServer=   \r\n") << db << server << QStringLiteral("");
    QTest::newRow("missing key") << QByteArray("[Database]\nUser=u\n") << db << server << def;
    QTest::newRow("missing section") << QByteArray("[Other]\nServer=db1\n") << db << server << def;
    QTest::newRow("key in a later section")
        << QByteArray("[Database]\nUser=u\n[Other]\nServer=db1\n") << db << server << def;
    // Keys above the first header belong to no section, not even one named "", as the next row
    // shows.
    QTest::newRow("key before any section")
        << QByteArray("Server=db1\n[Database]\n") << db << server << def;
    QTest::newRow("key before any section, empty section name")
        << QByteArray("Server=db1\n") << QStringLiteral("") << server << def;
    // The same names as the UTF-8 row below, here as GBK bytes; both must read alike.
    QTest::newRow("GBK file")
        << QByteArray("; \xC1\xAC\xBD\xD3\xC9\xE8\xD6\xC3\n[\xCA\xFD\xBE\xDD\xBF\xE2]\n"
                      "\xD3\xC3\xBB\xA7=\xD5\xC5\xC8\xFD\n")
        << QStringLiteral("数据库") << QStringLiteral("用户") << QStringLiteral("张三");
    QTest::newRow("UTF-8 file") << QStringLiteral("[数据库]\n用户=张三\n").toUtf8()
                                << QStringLiteral("数据库") << QStringLiteral("用户")
                                << QStringLiteral("张三");
}

void tst_IniFile::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const QString path = m_dir.filePath(QStringLiteral("read.ini"));
    // Removed first so a row with null content really has no file.
    QFile::remove(path);
    if (!content.isNull())
        QVERIFY(writeAll(path, content));

    const QString value = IniFile(path).readString(section, key, QStringLiteral("<def>"));
    QCOMPARE(value, expected);
    // QCOMPARE treats a null and an empty QString as equal, so this separately checks null against
    // empty.
    QCOMPARE(value.isNull(), expected.isNull());
}

void tst_IniFile::parseInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    // Rows expecting `def` are text that must be rejected.
    const int def = -77;
    QTest::newRow("decimal") << QStringLiteral("300") << 300;
    QTest::newRow("blanks") << QStringLiteral(" \t300 ") << 300;
    // A leading zero does not mean octal: "010" is 10.
    QTest::newRow("leading zeros are decimal") << QStringLiteral("010") << 10;
    QTest::newRow("zero") << QStringLiteral("0") << 0;
    QTest::newRow("hex") << QStringLiteral("0x12C") << 300;
    QTest::newRow("hex upper prefix, lower digits") << QStringLiteral("0X12c") << 300;
    QTest::newRow("negative") << QStringLiteral("-5") << -5;
    QTest::newRow("plus") << QStringLiteral("+7") << 7;
    // The sign comes before the 0x prefix: "-0x10" is -16.
    QTest::newRow("negative hex") << QStringLiteral("-0x10") << -16;
    QTest::newRow("int max") << QStringLiteral("2147483647") << 2147483647;
    // Written as -2147483647 - 1 because 2147483648 does not fit in int, so a literal -2147483648
    // would negate a wider type.
    QTest::newRow("int min") << QStringLiteral("-2147483648") << int(-2147483647 - 1);
    // Hex has the same signed range: 0x7FFFFFFF is accepted, while 0x80000000 below is rejected
    // instead of wrapping to a negative number.
    QTest::newRow("hex int max") << QStringLiteral("0x7FFFFFFF") << 2147483647;
    QTest::newRow("empty") << QString() << def;
    QTest::newRow("blank") << QStringLiteral("  ") << def;
    QTest::newRow("letters") << QStringLiteral("abc") << def;
    // The whole text must be the number; a leftover character rejects it rather than yielding 12.
    QTest::newRow("trailing junk") << QStringLiteral("12abc") << def;
    QTest::newRow("inner blank") << QStringLiteral("1 2") << def;
    QTest::newRow("decimal point") << QStringLiteral("1.5") << def;
    QTest::newRow("sign only") << QStringLiteral("-") << def;
    QTest::newRow("double sign") << QStringLiteral("+-1") << def;
    QTest::newRow("prefix only") << QStringLiteral("0x") << def;
    // Without 0x, letters are not digits, so "12C" is rejected rather than read as hex.
    QTest::newRow("hex digits without prefix") << QStringLiteral("12C") << def;
    QTest::newRow("bad hex digit") << QStringLiteral("0x12G") << def;
    QTest::newRow("overflow") << QStringLiteral("2147483648") << def;
    QTest::newRow("negative overflow") << QStringLiteral("-2147483649") << def;
    QTest::newRow("hex overflow") << QStringLiteral("0x80000000") << def;
    QTest::newRow("huge") << QStringLiteral("99999999999999999999999") << def;
    // Only ASCII digits count.
    QTest::newRow("non-ASCII digits") << QStringLiteral("١٢") << def;
}

void tst_IniFile::parseInteger()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(parseIniInteger(text, -77), expected);
}

void tst_IniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("expected");

    // 175 is the default here; a missing file, a missing key, an empty value and text that is not
    // a number all yield it.
    QTest::newRow("missing file") << QByteArray() << 175;
    QTest::newRow("missing key") << QByteArray("[Quarvel]\nOther=1\n") << 175;
    QTest::newRow("empty value") << QByteArray("[Quarvel]\nTopHeight=\n") << 175;
    // Section and key match without case, and the blanks around '=' and the CRLF are dropped
    // before parsing.
    QTest::newRow("decimal") << QByteArray("[quarvel]\r\ntopheight = 300\r\n") << 300;
    // The quotes are removed before parsing, so the quoted 0x12C reads as 300.
    QTest::newRow("quoted hex") << QByteArray("[Quarvel]\nTopHeight=\"0x12C\"\n") << 300;
    QTest::newRow("not a number") << QByteArray("[Quarvel]\nTopHeight=abc\n") << 175;
}

void tst_IniFile::readInteger()
{
    QFETCH(QByteArray, content);
    QFETCH(int, expected);

    const QString path = m_dir.filePath(QStringLiteral("int.ini"));
    QFile::remove(path);
    if (!content.isNull())
        QVERIFY(writeAll(path, content));
    QCOMPARE(IniFile(path).readInteger(QStringLiteral("Quarvel"), QStringLiteral("TopHeight"), 175),
             expected);
}

void tst_IniFile::readsFileAfresh()
{
    const QString path = m_dir.filePath(QStringLiteral("afresh.ini"));
    // Built before the file exists and kept const across all three reads.
    const IniFile ini(path);
    QVERIFY(writeAll(path, "[Quarvel]\nTopHeight=1\n"));
    QCOMPARE(ini.readInteger(QStringLiteral("Quarvel"), QStringLiteral("TopHeight"), 0), 1);
    QVERIFY(writeAll(path, "[Quarvel]\nTopHeight=2\n"));
    QCOMPARE(ini.readInteger(QStringLiteral("Quarvel"), QStringLiteral("TopHeight"), 0), 2);
    QVERIFY(QFile::remove(path));
    // With the file gone the same object returns the default, so nothing from earlier reads is
    // kept.
    QCOMPARE(ini.readInteger(QStringLiteral("Quarvel"), QStringLiteral("TopHeight"), 0), 0);
}

// Builds the config.ini of a field installation: BOM, CRLF, comments, a [Database] section and
// whatever [Quarvel] part the row needs.
static QByteArray configIni(const QByteArray& quarvelPart)
{
    // The [Quarvel] part sits between [Database] and [Export], so every write row must leave the
    // sections on both sides untouched.
    return kBom +
           "; Connection settings, values scrambled\r\n"
           "[Database]\r\n"
           "DatabaseName=4A14896045EA97\r\n"
           "Server=0D43D2230522C6\r\n"
           "; local server\r\n"
           "Port=3306\r\n"
           "User=4E1E8A79\r\n"
           "Pw=\r\n"
           "\r\n" +
           quarvelPart +
           "[Export]\r\n"
           "Folder=C:\\Exports\r\n";
}

void tst_IniFile::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const QString quarvel = QStringLiteral("Quarvel");
    const QString topHeight = QStringLiteral("TopHeight");
    const QString v300 = QStringLiteral("300");

    // The matching line is rewritten as TopHeight=300 in the caller's spelling and without its
    // blanks; the comment before it and Width after it stay.
    QTest::newRow("existing key replaced")
        << configIni("[Quarvel]\r\n; splitter\r\n  topheight = 175  \r\nWidth=2\r\n\r\n") << quarvel
        << topHeight << v300
        << configIni("[Quarvel]\r\n; splitter\r\nTopHeight=300\r\nWidth=2\r\n\r\n");
    // The new key goes right after the section's last key line, Width=2, ahead of the comment and
    // blank lines trailing the section.
    QTest::newRow("key absent in existing section")
        << configIni("[quarvel]\r\nWidth=2\r\n; note\r\n\r\n\r\n") << quarvel << topHeight << v300
        << configIni("[quarvel]\r\nWidth=2\r\nTopHeight=300\r\n; note\r\n\r\n\r\n");
    // With no key lines, it goes straight after the header.
    QTest::newRow("existing section without keys")
        << configIni("[Quarvel]\r\n; nothing yet\r\n\r\n") << quarvel << topHeight << v300
        << configIni("[Quarvel]\r\nTopHeight=300\r\n; nothing yet\r\n\r\n");
    // A missing section is appended at the end, using the file's CRLF.
    QTest::newRow("section absent") << configIni("") << quarvel << topHeight << v300
                                    << configIni("") + "[Quarvel]\r\nTopHeight=300\r\n";
    // The last line gets a line end before the new section is written.
    QTest::newRow("section absent, no final line end")
        << QByteArray("[Database]\r\nServer=x") << quarvel << topHeight << v300
        << QByteArray("[Database]\r\nServer=x\r\n[Quarvel]\r\nTopHeight=300\r\n");
    QTest::newRow("key replaced on last line without line end")
        << QByteArray("[Quarvel]\nTopHeight=1") << quarvel << topHeight << v300
        << QByteArray("[Quarvel]\nTopHeight=300");
    // The new line follows a line end and, like the old last line, ends without one.
    QTest::newRow("key added after last line without line end")
        << QByteArray("[Quarvel]\r\nWidth=1") << quarvel << topHeight << v300
        << QByteArray("[Quarvel]\r\nWidth=1\r\nTopHeight=300");
    QTest::newRow("LF file stays LF")
        << QByteArray("[Database]\nServer=x\n") << quarvel << topHeight << v300
        << QByteArray("[Database]\nServer=x\n[Quarvel]\nTopHeight=300\n");
    // The first line end, LF here, is used for the new lines even though a later line has CRLF.
    QTest::newRow("first line end decides")
        << QByteArray("[Database]\nServer=x\r\n") << quarvel << topHeight << v300
        << QByteArray("[Database]\nServer=x\r\n[Quarvel]\nTopHeight=300\n");
    // Only the first [Quarvel] is written, although the later one already holds TopHeight.
    QTest::newRow("repeated section: the first is written")
        << QByteArray("[Quarvel]\nA=1\n[Other]\n[Quarvel]\nTopHeight=1\n") << quarvel << topHeight
        << v300 << QByteArray("[Quarvel]\nA=1\nTopHeight=300\n[Other]\n[Quarvel]\nTopHeight=1\n");
    QTest::newRow("only the first of a repeated key is replaced")
        << QByteArray("[Quarvel]\nTopHeight=1\nTopHeight=2\n") << quarvel << topHeight << v300
        << QByteArray("[Quarvel]\nTopHeight=300\nTopHeight=2\n");
    // The TopHeight above every header is left alone and a new one goes into the section.
    QTest::newRow("key before any section is not the section's")
        << QByteArray("TopHeight=1\n[Quarvel]\n") << quarvel << topHeight << v300
        << QByteArray("TopHeight=1\n[Quarvel]\nTopHeight=300\n");
    // A missing file is created with the native line end and no BOM.
    QTest::newRow("file missing is created")
        << QByteArray() << quarvel << topHeight << v300
        << "[Quarvel]" + kNativeEol + "TopHeight=300" + kNativeEol;
    QTest::newRow("empty file") << QByteArray("") << quarvel << topHeight << v300
                                << "[Quarvel]" + kNativeEol + "TopHeight=300" + kNativeEol;
    QTest::newRow("BOM-only file keeps its BOM")
        << kBom << quarvel << topHeight << v300
        << kBom + "[Quarvel]" + kNativeEol + "TopHeight=300" + kNativeEol;
    // The file stays in the ANSI code page and its other bytes, even invalid ones, survive.
    QTest::newRow("GBK file stays GBK")
        << QByteArray("; \xC1\xAC\xBD\xD3 \x81\r\n[Database]\r\nUser=x\r\n")
        << QStringLiteral("Database") << QStringLiteral("User") << QStringLiteral("张三")
        << QByteArray("; \xC1\xAC\xBD\xD3 \x81\r\n[Database]\r\nUser=\xD5\xC5\xC8\xFD\r\n");
    QTest::newRow("UTF-8 file stays UTF-8")
        << QStringLiteral("; 连接\n[Database]\nUser=x\n").toUtf8() << QStringLiteral("Database")
        << QStringLiteral("User") << QStringLiteral("张三")
        << QStringLiteral("; 连接\n[Database]\nUser=张三\n").toUtf8();
    // Writing quotes a value with outer blanks, so that reading, which trims and then strips the
    // quotes, gives " a " back.
    QTest::newRow("value that reading would trim is quoted")
        << QByteArray("[Database]\nPw=x\n") << QStringLiteral("Database") << QStringLiteral("Pw")
        << QStringLiteral(" a ") << QByteArray("[Database]\nPw=\" a \"\n");
}

void tst_IniFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    const QString path = m_dir.filePath(QStringLiteral("config.ini"));
    QFile::remove(path);
    if (!before.isNull())
        QVERIFY(writeAll(path, before));

    // One object writes and a new one reads, so only the file's bytes carry the value across.
    IniFile(path).writeString(section, key, value);
    // Byte for byte: line ends, BOM, comments and encoding must all match.
    QCOMPARE(readAll(path), after);
    QCOMPARE(IniFile(path).readString(section, key, QString()), value);
}

void tst_IniFile::writeThenRead_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("value");

    // `gbk` adds the GBK comment bytes, so the Chinese value must also survive a round trip in
    // that encoding.
    const QByteArray utf8 = QByteArray("[Database]\nUser=u\n");
    const QByteArray gbk = QByteArray("[Database]\n; \xC1\xAC\xBD\xD3\nUser=u\n");
    QTest::newRow("empty") << utf8 << QStringLiteral("");
    QTest::newRow("leading and trailing blanks") << utf8 << QStringLiteral("  a b  ");
    // Reading removes a matching pair of quotes, so these values come back intact only if writing
    // protects them.
    QTest::newRow("double-quoted") << utf8 << QStringLiteral("\"x\"");
    QTest::newRow("single-quoted") << utf8 << QStringLiteral("'x'");
    QTest::newRow("lone quote") << utf8 << QStringLiteral("\"");
    // '=', ';' and brackets inside a value must not read back as a split, a comment or a header.
    QTest::newRow("separators") << utf8 << QStringLiteral("a=b;c[d]");
    QTest::newRow("Chinese in UTF-8 file") << utf8 << QStringLiteral("张三");
    QTest::newRow("Chinese in GBK file") << gbk << QStringLiteral("张三");
    QTest::newRow("Chinese in BOM file") << kBom + utf8 << QStringLiteral("张三");
}

void tst_IniFile::writeThenRead()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, value);

    const QString path = m_dir.filePath(QStringLiteral("roundtrip.ini"));
    QVERIFY(writeAll(path, before));
    // One object does every write and read below, each going to the file.
    IniFile ini(path);
    ini.writeString(QStringLiteral("Database"), QStringLiteral("Pw"), value);
    QCOMPARE(
        ini.readString(QStringLiteral("Database"), QStringLiteral("Pw"), QStringLiteral("<def>")),
        value);
    // Writing Pw must leave the User line beside it as it was.
    QCOMPARE(ini.readString(QStringLiteral("Database"), QStringLiteral("User"), QString()),
             QStringLiteral("u"));

    // writeInteger stores decimal text, "-12", which readInteger parses back.
    ini.writeInteger(QStringLiteral("Quarvel"), QStringLiteral("TopHeight"), -12);
    QCOMPARE(ini.readString(QStringLiteral("Quarvel"), QStringLiteral("TopHeight"), QString()),
             QStringLiteral("-12"));
    QCOMPARE(ini.readInteger(QStringLiteral("Quarvel"), QStringLiteral("TopHeight"), 0), -12);
}

void tst_IniFile::writeFailure_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    const QString quarvel = QStringLiteral("Quarvel");
    const QString topHeight = QStringLiteral("TopHeight");
    const QString v300 = QStringLiteral("300");

    // Each `setup` name is turned by writeFailure into a folder state before the write.
    QTest::newRow("missing folder") << "missingFolder" << quarvel << topHeight << v300;
    QTest::newRow("parent is a file") << "parentIsFile" << quarvel << topHeight << v300;
    QTest::newRow("folder takes no new files, file read-only")
        << "lockedFolder" << quarvel << topHeight << v300;
    // Buffered, a failed write this small only shows in the final flush.
    QTest::newRow("disk full") << "diskFull" << quarvel << topHeight << v300;
    QTest::newRow("path is a folder") << "pathIsFolder" << quarvel << topHeight << v300;
    // Line breaks or '=' would write other keys or sections than the caller asked for.
    QTest::newRow("line break in value")
        << "existingFile" << quarvel << topHeight << QStringLiteral("1\n[Database]\nServer=evil");
    QTest::newRow("carriage return in value")
        << "existingFile" << quarvel << topHeight << QStringLiteral("1\rX=2");
    QTest::newRow("'=' in key") << "existingFile" << quarvel << QStringLiteral("Top=Height")
                                << v300;
    // A blank key trims to nothing.
    QTest::newRow("empty key") << "existingFile" << quarvel << QStringLiteral("  ") << v300;
    // A key starting with ';' would read back as a comment line.
    QTest::newRow("comment key") << "existingFile" << quarvel << QStringLiteral(";x") << v300;
    QTest::newRow("']' in section") << "existingFile" << QStringLiteral("A]B") << topHeight << v300;
    QTest::newRow("line break in section")
        << "existingFile" << QStringLiteral("A\nB") << topHeight << v300;
}

void tst_IniFile::writeFailure()
{
    QFETCH(QString, setup);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // Only these two rows use OrdinaryUser and FileSizeLimit below, so only they go through
    // QUARVEL_REQUIRE_FAULTS.
    if (setup == QStringLiteral("lockedFolder") || setup == QStringLiteral("diskFull"))
        QUARVEL_REQUIRE_FAULTS();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The content written before the write; any row that sets `untouched` must find its file still
    // holding it.
    const QByteArray original = configIni("[Quarvel]\r\nTopHeight=175\r\n");
    QString path;
    QString untouched; // a file that must keep `original`

    if (setup == QStringLiteral("missingFolder")) {
        // Non-ASCII in the path also shows the message is UTF-8.
        path = dir.filePath(QStringLiteral("配置/config.ini"));
    } else if (setup == QStringLiteral("parentIsFile")) {
        // A file named conf stands where a folder would have to be.
        QVERIFY(writeAll(dir.filePath(QStringLiteral("conf")), original));
        untouched = dir.filePath(QStringLiteral("conf"));
        path = dir.filePath(QStringLiteral("conf/config.ini"));
    } else if (setup == QStringLiteral("lockedFolder")) {
        const QString folder = dir.filePath(QStringLiteral("conf"));
        path = untouched = folder + QStringLiteral("/config.ini");
        QVERIFY(writeAll(path, original));
        // The file is read-only and its folder takes no new entries, so neither rewriting it in
        // place nor creating a file beside it can succeed.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    } else if (setup == QStringLiteral("pathIsFolder")) {
        path = dir.filePath(QStringLiteral("config.ini"));
        // A folder named config.ini takes the file's place.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("config.ini")));
    } else { // existingFile, diskFull
        path = untouched = dir.filePath(QStringLiteral("config.ini"));
        QVERIFY(writeAll(path, original));
    }

    // The path in the message uses native separators, backslashes on Windows.
    const QString expected = QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(path);
    // Stays this text if nothing is thrown, so the comparison below fails with a readable message.
    QString error = QStringLiteral("no IniWriteError thrown");
    {
        // OrdinaryUser and FileSizeLimit live only inside this block, so both end before the
        // checks below.
        std::optional<test::OrdinaryUser> user;
        if (setup == QStringLiteral("lockedFolder"))
            user.emplace(QFileInfo(path).path());
        std::optional<test::FileSizeLimit> limit;
        if (setup == QStringLiteral("diskFull"))
            limit.emplace(8);
        try {
            IniFile(path).writeString(section, key, value);
        } catch (const IniWriteError& e) {
            error = e.text();
            // what() must carry the same text, in UTF-8.
            QCOMPARE(QString::fromUtf8(e.what()), error);
        }
    }
    QCOMPARE(error, expected);

    // Write permission goes back to the folder so that the QTemporaryDir can delete what it holds.
    if (setup == QStringLiteral("lockedFolder"))
        QFile::setPermissions(QFileInfo(path).path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!untouched.isEmpty())
        QCOMPARE(readAll(untouched), original);
    // No temporary file left beside it either.
    if (setup == QStringLiteral("existingFile") || setup == QStringLiteral("diskFull"))
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("config.ini")});
}

// QTEST_APPLESS_MAIN runs the test functions without creating a QApplication.
QTEST_APPLESS_MAIN(tst_IniFile)
#include "tst_IniFile.moc"
