#include "settings/ConnectionSettings.h"

#include "core/LegacyText.h"
#include "settings/IniFile.h"
#include "settings/SettingCodec.h"

#include <QDir>
#include <QFileInfo>

namespace quarvel::settings {

using core::decodeLegacyText;

namespace {

const QString kDatabaseSection = QStringLiteral("Database");

// Takes the raw value, or `def` when the key is absent, and passes it through DecodeSetting and
// then decodeLegacyText. A stored value and a default go the same way.
QString decoded(const IniFile& config, const QString& key, const QString& def)
{
    return decodeLegacyText(DecodeSetting(config.readString(kDatabaseSection, key, def)));
}

// A port outside the TCP range would reach the client library as some other port.
int validPort(int port)
{
    // Example: 0 or 70000 gives core::kDefaultPort, while 3307 stays 3307.
    return port >= 1 && port <= 65535 ? port : core::kDefaultPort;
}

// A value of the server's own option file: an inline '#' or ';' outside quotes ends it, and the
// rest may be quoted.
QString optionFileValue(const QString& value)
{
    // `quote` holds the opening quote character while inside quotes. The other quote character
    // inside them is plain text, and the same one closes them.
    QChar quote;
    qsizetype end = 0;
    for (; end < value.size(); ++end) {
        const QChar c = value[end];
        if (c == u'"' || c == u'\'')
            quote = quote.isNull() ? c : (quote == c ? QChar() : quote);
        else if (quote.isNull() && (c == u'#' || c == u';'))
            break;
    }
    // Examples: `3307 ; local` gives `3307`, `'3306'` gives `3306`, and `"a#b"` gives `a#b`
    // because its '#' lies inside quotes.
    QString text = value.first(end).trimmed();
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') &&
        text.back() == text.front())
        text = text.sliced(1, text.size() - 2);
    return text;
}

} // namespace

QString configIniPath(const QString& baseFolder)
{
    return QDir(baseFolder).filePath(QStringLiteral("conf/config.ini"));
}

QString siblingExePath(const QString& baseFolder)
{
    return QDir(baseFolder).filePath(QStringLiteral("Velmora.exe"));
}

QString siblingMyIniPath(const QString& baseFolder)
{
    return QDir(baseFolder).filePath(QStringLiteral("kavromysql/my.ini"));
}

QString pluginFolderPath(const QString& baseFolder)
{
    return QDir(baseFolder).filePath(QStringLiteral("plugin"));
}

int readTopHeight(const QString& baseFolder)
{
    return IniFile(configIniPath(baseFolder))
        .readInteger(QStringLiteral("Quarvel"), QStringLiteral("TopHeight"), kDefaultTopHeight);
}

bool isSiblingMode(const QString& baseFolder)
{
    return QFileInfo(siblingExePath(baseFolder)).isFile();
}

core::ConnectionParams resolveConnectionSettings(const QString& baseFolder)
{
    const IniFile config(configIniPath(baseFolder));
    core::ConnectionParams s;
    if (isSiblingMode(baseFolder)) {
        // The sibling product's own server on this machine; only the database name and the
        // credentials come from our config.
        const QString portText = IniFile(siblingMyIniPath(baseFolder))
                                     .readString(QStringLiteral("mysqld"), QStringLiteral("port"),
                                                 QString::number(core::kDefaultPort));
        // IniFile already strips one pair of matching quotes but keeps inline comments, so
        // optionFileValue cuts those off before the number is parsed. A port that isn't a number,
        // or lies outside 1 to 65535, falls back to the default.
        s.port = validPort(parseIniInteger(optionFileValue(portText), core::kDefaultPort));
        // The default goes through EncodeSetting so that decoded() handles it exactly like a
        // stored value.
        s.database = decoded(config, QStringLiteral("DatabaseName"),
                             EncodeSetting(QByteArrayLiteral("velmora")));
        s.server = QStringLiteral("127.0.0.1");
    } else {
        s.database = decoded(config, QStringLiteral("DatabaseName"), QString());
        s.server = decoded(config, QStringLiteral("Server"), QString());
        // A missing, empty or non-numeric Port gives the default port.
        s.port = validPort(
            parseIniInteger(config.readString(kDatabaseSection, QStringLiteral("Port"), QString()),
                            core::kDefaultPort));
    }
    s.user = decoded(config, QStringLiteral("User"), QString());
    s.password = decoded(config, QStringLiteral("Pw"), QString());
    s.verifyServerCert =
        config.readInteger(kDatabaseSection, QStringLiteral("SslVerifyServerCert"), 0) != 0;
    const QString caFile = config.readString(kDatabaseSection, QStringLiteral("SslCa"), QString());
    if (!caFile.isEmpty())
        s.caFile = QDir::cleanPath(QFileInfo(config.fileName()).dir().absoluteFilePath(caFile));
    // pluginDir is set only when the folder exists, and then as an absolute path.
    if (const QFileInfo plugins(pluginFolderPath(baseFolder)); plugins.isDir())
        s.pluginDir = plugins.absoluteFilePath();
    return s;
}

} // namespace quarvel::settings
