#pragma once

#include "core/ConnectionParams.h"

#include <QString>

// Where the program finds its database: conf/config.ini beside the executable, or, when the
// server product's executable lies beside it ("sibling mode"), that product's own server.
namespace quarvel::settings {

inline constexpr int kDefaultTopHeight = 175;

// Paths of the files involved, built from the folder treated as the executable's own.
QString configIniPath(const QString& baseFolder);    // <base>/conf/config.ini
QString siblingExePath(const QString& baseFolder);   // <base>/Velmora.exe
QString siblingMyIniPath(const QString& baseFolder); // <base>/kavromysql/my.ini
QString pluginFolderPath(const QString& baseFolder); // <base>/plugin

// [Quarvel] TopHeight of conf/config.ini, 175 when absent, empty or not a number.
int readTopHeight(const QString& baseFolder);

// Whether the server product's executable lies beside the program.
bool isSiblingMode(const QString& baseFolder);

// The connection's parameters, resolved from the files in `baseFolder` only: the five values,
// [Database] SslVerifyServerCert (a number, not 0: on) and SslCa (a file of trusted
// authorities, relative to the conf folder), read in both modes, and the `plugin` folder beside
// the executable when there is one (the client library's login plugins; a Windows build brings
// caching_sha2_password, MySQL 8's default login, there).
core::ConnectionParams resolveConnectionSettings(const QString& baseFolder);

} // namespace quarvel::settings
