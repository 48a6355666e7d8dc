#pragma once

#include <QString>

namespace quarvel::core {

inline constexpr int kDefaultPort = 3306;

// Where and how to connect: resolved from the settings files, opened by the connection, made by
// the tests for their own server.
struct ConnectionParams
{
    QString database;
    QString server;
    int port = kDefaultPort;
    QString user;
    QString password;
    // TLS is used whenever the server offers it; with this set it is required and the server's
    // certificate must be valid for the host (against `caFile`, or the system's authorities).
    bool verifyServerCert = false;
    QString caFile;
    // The folder of the client library's plugins (logins such as MySQL 8's
    // caching_sha2_password); empty: the library's own default.
    QString pluginDir;
    // Seconds a read or write may wait for the server; 0: for ever. Only short-lived helper
    // connections set it (a report may legitimately run for an hour).
    unsigned int ioTimeoutSeconds = 0;
    // Seconds to wait for the server to accept the connection and greet.
    unsigned int connectTimeoutSeconds = 5;

    bool operator==(const ConnectionParams&) const = default;
};

} // namespace quarvel::core
