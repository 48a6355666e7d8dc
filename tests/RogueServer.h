#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

class QTcpSocket;

namespace quarvel::test {

// The answer a hostile server gives to every statement: columns named as they stand (NUL bytes
// included) and rows of cells (a null QByteArray is NULL).
struct RogueResult
{
    QList<QByteArray> columns;
    QList<QList<QByteArray>> rows;
};

// A hostile MySQL server on 127.0.0.1 for the tests: it greets like a server without TLS and
// takes any login. Made with a file name, it answers the first statement by asking for that
// local file, as a server (or anyone on an unencrypted link) can, and keeps every byte the
// client sends after its login. Made with a result, it answers every statement with it,
// whatever its shape. Each client is served on its own.
//
// Threads: it serves on threads of its own; port() and received() may be called from any thread.
class RogueServer
{
public:
    explicit RogueServer(QString requestedFile);
    explicit RogueServer(RogueResult answer);
    ~RogueServer();
    RogueServer(const RogueServer&) = delete;
    RogueServer& operator=(const RogueServer&) = delete;

    quint16 port() const { return m_port; }
    // Whether a client logged in (sent a login response), and what it sent afterwards.
    bool loggedIn() const { return m_loggedIn; }
    QByteArray received() const;
    // Statements answered so far, by all clients.
    int statementsAnswered() const { return m_answered; }

private:
    void listen();
    void serveClient(qintptr descriptor);
    void askForFile(QTcpSocket& client);
    void answerEveryStatement(QTcpSocket& client);

    QString m_requestedFile;
    std::optional<RogueResult> m_answer;
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<int> m_answered{0};
    mutable QMutex m_mutex;
    QByteArray m_received;
    std::thread m_listener;
    std::vector<std::thread> m_clients; // the listener's
};

} // namespace quarvel::test
