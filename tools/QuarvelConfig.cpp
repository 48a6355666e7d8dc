// quarvel-config: writes the [Database] keys of <folder>/conf/config.ini in the scrambled form
// that Quarvel reads, shows what Quarvel would use, and tries the connection.

#include "db/Connection.h"
#include "settings/ConnectionSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingCodec.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

using namespace quarvel;
using namespace quarvel::settings;

namespace {

// Shared by every printer in this tool: the stream is built on the first call and stays for the
// run, and each printer flushes it before it moves on or returns.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// The value is turned into UTF-8 bytes and passed through EncodeSetting, and the result goes under
// [Database]. Port does not pass through here and is written as plain digits.
void writeScrambled(IniFile& ini, const QString& key, const QString& plain)
{
    ini.writeString(QStringLiteral("Database"), key, EncodeSetting(plain.toUtf8()));
}

// The values come from resolveConnectionSettings, so they are the merged result Quarvel would use,
// not only what this run wrote. Without withPassword, a set password prints as **** and an empty
// one prints as nothing, so an unset password stays visible as a blank. The TLS line names the CA
// file only when verification is on and a file is given.
void show(const QString& folder, bool withPassword)
{
    const core::ConnectionParams s = resolveConnectionSettings(folder);
    out() << "mode:     " << (isSiblingMode(folder) ? "sibling (Velmora.exe found)" : "normal")
          << '\n'
          << "database: " << s.database << '\n'
          << "server:   " << s.server << '\n'
          << "port:     " << s.port << '\n'
          << "user:     " << s.user << '\n'
          << "password: "
          << (withPassword ? s.password
                           : (s.password.isEmpty() ? QString() : QStringLiteral("****")))
          << '\n'
          << "tls:      "
          << (s.verifyServerCert
                  ? QStringLiteral("required, server certificate verified") +
                        (s.caFile.isEmpty() ? QString() : QStringLiteral(" against ") + s.caFile)
                  : QStringLiteral("when the server offers it, not verified"))
          << '\n'
          << "plugins:  "
          << (s.pluginDir.isEmpty() ? QStringLiteral("the client library's own folder")
                                    : s.pluginDir)
          << '\n';
    out().flush();
}

// Opening the connection either succeeds or throws DbError. Here that error becomes a stderr line
// with the server's message and code, and a false return that main turns into exit code 1.
bool check(const QString& folder)
{
    const core::ConnectionParams s = resolveConnectionSettings(folder);
    db::Connection connection;
    try {
        connection.open(s);
    } catch (const db::DbError& e) {
        err() << "connection failed: " << e.message() << " (error " << e.code() << ")\n";
        err().flush();
        return false;
    }
    // An empty cipher name means the connection is up but not encrypted. That case is printed as
    // such rather than as a failure.
    const QString cipher = connection.tlsCipher();
    out() << "connected to " << s.server << ':' << s.port << '/' << s.database << " as " << s.user
          << (cipher.isEmpty() ? QStringLiteral(", not encrypted")
                               : QStringLiteral(", TLS ") + cipher)
          << '\n';
    out().flush();
    return true;
}

} // namespace

// Exit codes: 2 for wrong use (folder count, port range, nothing to do), 1 for a failed write or a
// failed --check, and 0 otherwise.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarvel-config"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the [Database] keys of <folder>/conf/config.ini in the scrambled form Quarvel "
        "reads.\nThe password is read from standard input (first line), never from the command "
        "line."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"),
                                 QStringLiteral("Folder of Quarvel's executable."));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("Database (schema) name."),
                                      QStringLiteral("name"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Server host."),
                                    QStringLiteral("host"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Server port (plain)."),
                                  QStringLiteral("port"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User name."),
                                  QStringLiteral("name"));
    const QCommandLineOption passwordStdin(
        QStringLiteral("password-stdin"), QStringLiteral("Read the password from standard input."));
    const QCommandLineOption showOption(QStringLiteral("show"),
                                        QStringLiteral("Print the values Quarvel would use."));
    const QCommandLineOption showPassword(QStringLiteral("show-password"),
                                          QStringLiteral("With --show, print the password too."));
    const QCommandLineOption checkOption(
        QStringLiteral("check"),
        QStringLiteral("Connect as Quarvel would; print the server's error when that fails."));
    parser.addOptions(
        {database, server, port, user, passwordStdin, showOption, showPassword, checkOption});
    // For --help or an unknown option, process() prints and ends the program itself, so the code
    // below only runs with valid options.
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        err() << "quarvel-config: give exactly one folder (see --help)\n";
        return 2;
    }
    // Made absolute so that configIniPath and the "wrote" line name a full path whatever the
    // working directory is.
    const QString folder = QFileInfo(positional.first()).absoluteFilePath();

    // The port is checked before anything is written, so a bad value leaves config.ini untouched.
    // For example, "70000" is out of range and "80x" fails toInt, and both exit with 2.
    if (parser.isSet(port)) {
        bool ok = false;
        const int value = parser.value(port).toInt(&ok);
        if (!ok || value <= 0 || value > 65535) {
            err() << "quarvel-config: the port must be a number from 1 to 65535\n";
            return 2;
        }
    }

    // Only the first line of stdin is read. A trailing CR is dropped, so "secret\r\n" piped from a
    // Windows file stores "secret". An empty line still counts and writes an empty Pw.
    QString password;
    if (parser.isSet(passwordStdin)) {
        std::string line;
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        password = QString::fromStdString(line);
    }

    // Any one of these options makes this a writing run. --show and --check alone leave the file
    // as it is.
    const bool writes = parser.isSet(database) || parser.isSet(server) || parser.isSet(port) ||
                        parser.isSet(user) || parser.isSet(passwordStdin);
    if (writes) {
        try {
            // The conf folder may not exist yet, so it is created before IniFile opens the file.
            // Options that were not given keep their current keys.
            QDir().mkpath(QFileInfo(configIniPath(folder)).absolutePath());
            IniFile ini(configIniPath(folder));
            // The password is only scrambled, not encrypted: a new file is the owner's alone.
            ini.setNewFilePermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (parser.isSet(database))
                writeScrambled(ini, QStringLiteral("DatabaseName"), parser.value(database));
            if (parser.isSet(server))
                writeScrambled(ini, QStringLiteral("Server"), parser.value(server));
            // The value was already checked above, so toInt succeeds here. It is written back as a
            // number, so "0443" is stored as "443".
            if (parser.isSet(port))
                ini.writeString(QStringLiteral("Database"), QStringLiteral("Port"),
                                QString::number(parser.value(port).toInt()));
            if (parser.isSet(user))
                writeScrambled(ini, QStringLiteral("User"), parser.value(user));
            if (parser.isSet(passwordStdin))
                writeScrambled(ini, QStringLiteral("Pw"), password);
        } catch (const IniWriteError& e) {
            err() << "quarvel-config: " << e.text() << '\n';
            return 1;
        }
        out() << "wrote " << QDir::toNativeSeparators(configIniPath(folder)) << '\n';
        out().flush();
    }

    // Show and check run after the writes, so they report the values just stored.
    if (parser.isSet(showOption))
        show(folder, parser.isSet(showPassword));
    // With --check, its result alone sets the exit code, and the "nothing to do" test below is
    // never reached.
    if (parser.isSet(checkOption))
        return check(folder) ? 0 : 1;
    if (!writes && !parser.isSet(showOption)) {
        err() << "quarvel-config: nothing to do (see --help)\n";
        return 2;
    }
    return 0;
}
