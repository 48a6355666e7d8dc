// quarvel-config, the administrators' companion: what it writes, the program reads and connects
// with; its --check tells the server's own reason when connecting fails.

#include "FakePrompts.h"
#include "Faults.h"
#include "MainForm.h"
#include "TestDb.h"
#include "settings/ConnectionSettings.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quarvel;
using namespace quarvel::settings;

namespace {

// exitCode stays -1 when the process never started or did not exit normally, a value no test
// expects.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// `fileSizeLimit` > 0: the tool's files may not grow beyond it (a full disk).
Run quarvelConfig(const QStringList& args, const QByteArray& input = {}, qint64 fileSizeLimit = 0)
{
    QProcess process;
    // The size cap is set before start, so every write the tool makes is under it.
    // fullDiskKeepsOldFileAndFails passes 16 bytes.
    if (fileSizeLimit > 0)
        test::limitFileSize(process, fileSizeLimit);
    process.start(QStringLiteral(QUARVEL_CONFIG_EXE), args);
    if (!process.waitForStarted())
        return {};
    // Input is written and the channel closed at once, so a tool reading stdin sees the line and
    // then end of input.
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

Run configure(const QString& folder, const core::ConnectionParams& db, qint64 fileSizeLimit = 0)
{
    // Every connection value goes on the command line except the password, which is sent on stdin
    // followed by a newline because --password-stdin is given.
    return quarvelConfig({folder, QStringLiteral("--database"), db.database,
                          QStringLiteral("--server"), db.server, QStringLiteral("--port"),
                          QString::number(db.port), QStringLiteral("--user"), db.user,
                          QStringLiteral("--password-stdin")},
                         db.password.toUtf8() + '\n', fileSizeLimit);
}

// Group and other bits only, so masking with it shows whether anyone but the owner has access.
constexpr QFile::Permissions kOthersAccess = QFile::ReadGroup | QFile::WriteGroup |
                                             QFile::ExeGroup | QFile::ReadOther |
                                             QFile::WriteOther | QFile::ExeOther;

} // namespace

class tst_QuarvelConfig : public QObject
{
    Q_OBJECT

private slots:
    void writtenValuesAreReadAndConnectWithProgram();
    void updatesOnlyDatabaseKeys();
    void newFileIsTheOwnersAlone();
    void fullDiskKeepsOldFileAndFails();
    void checkPrintsServerError();
    void rejectsBadInput();
};

void tst_QuarvelConfig::writtenValuesAreReadAndConnectWithProgram()
{
    QTemporaryDir dir;
    const core::ConnectionParams db = test::testDb();
    const Run written = configure(dir.path(), db);
    QCOMPARE(written.exitCode, 0);

    // Scrambled on disk: neither the user nor the password can be read at a glance.
    const QByteArray ini = test::readAll(configIniPath(dir.path()));
    // The INI must hold neither the password nor a plain User= line, while the port stays
    // readable.
    QVERIFY(!ini.contains(db.password.toUtf8()));
    QVERIFY(!ini.contains("User=" + db.user.toUtf8()));
    QVERIFY(ini.contains("Port=" + QByteArray::number(db.port)));

    // Reading the settings back must yield exactly the values that were written, scrambling
    // undone.
    const core::ConnectionParams settings = resolveConnectionSettings(dir.path());
    QCOMPARE(settings.database, db.database);
    QCOMPARE(settings.server, db.server);
    QCOMPARE(settings.user, db.user);
    QCOMPARE(settings.password, db.password);

    const Run shown = quarvelConfig({dir.path(), QStringLiteral("--show")});
    QCOMPARE(shown.exitCode, 0);
    QVERIFY(shown.out.contains(QStringLiteral("user:     ") + db.user));
    // --show prints the user but holds back the password unless --show-password is also passed.
    QVERIFY2(!shown.out.contains(db.password), "the password is shown only on request");
    QVERIFY(quarvelConfig({dir.path(), QStringLiteral("--show"), QStringLiteral("--show-password")})
                .out.contains(db.password));

    const Run checked = quarvelConfig({dir.path(), QStringLiteral("--check")});
    QCOMPARE(checked.exitCode, 0);

    test::FakePrompts prompts;
    // The main form, opened on the same folder, must connect with what the tool wrote.
    TfrmMain form(dir.path());
    form.setPrompts(&prompts);
    form.show();
    QVERIFY(form.connection().isOpen());
}

void tst_QuarvelConfig::updatesOnlyDatabaseKeys()
{
    QTemporaryDir dir;
    // A hand-written file with a comment and CRLF endings. After setting only --user, these bytes
    // must still start the file and TopHeight must still read 240.
    const QByteArray before = "; written by hand\r\n[Quarvel]\r\nTopHeight=240\r\n";
    QVERIFY(test::writeAll(configIniPath(dir.path()), before));
    QCOMPARE(
        quarvelConfig({dir.path(), QStringLiteral("--user"), QStringLiteral("操作员")}).exitCode,
        0);
    const QByteArray after = test::readAll(configIniPath(dir.path()));
    QVERIFY(after.startsWith(before));
    QCOMPARE(readTopHeight(dir.path()), 240);
    QCOMPARE(resolveConnectionSettings(dir.path()).user, QStringLiteral("操作员"));
}

void tst_QuarvelConfig::newFileIsTheOwnersAlone()
{
    QUARVEL_REQUIRE_FAULTS(); // file modes
    QTemporaryDir dir;
    QCOMPARE(configure(dir.path(), test::testDb()).exitCode, 0);
    const QString ini = configIniPath(dir.path());
    // A file the tool creates has no group or other bits.
    QCOMPARE(QFile::permissions(ini) & kOthersAccess, QFile::Permissions());

    // An existing file keeps the mode its owner gave it.
    QTemporaryDir other;
    const QString existing = configIniPath(other.path());
    QVERIFY(test::writeAll(existing, "[Quarvel]\r\nTopHeight=200\r\n"));
    const QFile::Permissions given = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(existing, given));
    QCOMPARE(configure(other.path(), test::testDb()).exitCode, 0);
    // Owner read and write are added to the mask, so the comparison catches both added and dropped
    // bits. The group read set beforehand must survive.
    QCOMPARE(QFile::permissions(existing) & (kOthersAccess | QFile::ReadOwner | QFile::WriteOwner),
             given);
}

void tst_QuarvelConfig::fullDiskKeepsOldFileAndFails()
{
    QUARVEL_REQUIRE_FAULTS();
    QTemporaryDir dir;
    const QString ini = configIniPath(dir.path());
    const QByteArray before = "[Quarvel]\r\nTopHeight=240\r\n";
    QVERIFY(test::writeAll(ini, before));
    // The 16-byte cap stops the write. The tool must exit 1 with the INI service's message, print
    // no success line and leave the earlier bytes untouched.
    const Run written = configure(dir.path(), test::testDb(), 16);
    QCOMPARE(written.exitCode, 1);
    QVERIFY2(written.err.contains(QStringLiteral("Unable to write to ")), qPrintable(written.err));
    QVERIFY2(!written.out.contains(QStringLiteral("wrote")), qPrintable(written.out));
    QCOMPARE(test::readAll(ini), before);
}

void tst_QuarvelConfig::checkPrintsServerError()
{
    QTemporaryDir dir;
    core::ConnectionParams db = test::testDb();
    db.password = QStringLiteral("wrong");
    // Writing the configuration does not connect, so a wrong password is stored with exit 0. Only
    // --check connects, reporting the server's refusal with exit 1.
    QCOMPARE(configure(dir.path(), db).exitCode, 0);
    const Run checked = quarvelConfig({dir.path(), QStringLiteral("--check")});
    QCOMPARE(checked.exitCode, 1);
    QVERIFY2(checked.err.contains(QStringLiteral("Access denied for user")),
             qPrintable(checked.err));
}

void tst_QuarvelConfig::rejectsBadInput()
{
    QTemporaryDir dir;
    // Bad arguments, such as a non-numeric port or no folder at all, exit 2, apart from write and
    // connect failures, which exit 1.
    QCOMPARE(quarvelConfig({dir.path(), QStringLiteral("--port"), QStringLiteral("abc")}).exitCode,
             2);
    QCOMPARE(quarvelConfig({}).exitCode, 2);
    // A folder that can't hold conf/: the INI service's own message.
    QVERIFY(test::writeAll(dir.path() + QStringLiteral("/file"), "x"));
    // The folder given is a plain file, so conf/ can't be made under it. The run exits 1, and
    // nothing appears at the enclosing folder's own config path.
    const Run blocked = quarvelConfig(
        {dir.path() + QStringLiteral("/file"), QStringLiteral("--user"), QStringLiteral("u")});
    QCOMPARE(blocked.exitCode, 1);
    QVERIFY2(blocked.err.contains(QStringLiteral("Unable to write to")), qPrintable(blocked.err));
    QVERIFY(!QFileInfo::exists(configIniPath(dir.path())));
}

QTEST_MAIN(tst_QuarvelConfig)
#include "tst_QuarvelConfig.moc"
