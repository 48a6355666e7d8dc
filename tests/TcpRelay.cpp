/*
 * Relays loopback connections to a target server on one thread that polls every socket itself,
 * with no event loop. The constructor starts that thread, which binds an unused port and returns
 * it through a promise before relaying. Each accepted client is paired with a new connection to
 * the target. Every round applies a pending cut, then, unless frozen, moves bytes both ways and
 * drops the pairs where either side has closed.
 */
#include "TcpRelay.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <future>
#include <memory>
#include <vector>

namespace quarvel::test {

namespace {

struct Pair
{
    std::unique_ptr<QTcpSocket> client;
    std::unique_ptr<QTcpSocket> server;
};

// Moves what is waiting on `from` to `to`; false when `from` is gone.
bool pump(QTcpSocket& from, QTcpSocket& to)
{
    // A zero timeout takes in what has already arrived without holding up the loop.
    from.waitForReadyRead(0);
    if (from.bytesAvailable() > 0) {
        to.write(from.readAll());
        to.waitForBytesWritten(0);
    }
    return from.state() == QAbstractSocket::ConnectedState;
}

} // namespace

TcpRelay::TcpRelay(QString host, quint16 port)
    : m_host(std::move(host))
    , m_targetPort(port)
{
    std::promise<quint16> listening;
    std::future<quint16> bound = listening.get_future();
    m_thread = std::thread([this, &listening] {
        QTcpServer listener;
        listener.listen(QHostAddress::LocalHost, 0);
        listening.set_value(listener.serverPort());
        std::vector<Pair> pairs;
        while (!m_stop) {
            // The 1 ms wait keeps the loop turning; while frozen, new clients are still accepted
            // and connected, and only forwarding stops.
            if (listener.waitForNewConnection(1)) {
                Pair pair;
                pair.client.reset(listener.nextPendingConnection());
                // Detached from the listener, so the pair's unique_ptr alone owns the socket.
                pair.client->setParent(nullptr);
                pair.server = std::make_unique<QTcpSocket>();
                pair.server->connectToHost(m_host, m_targetPort);
                // When the server does not answer within 5 s, the pair is not kept and its sockets
                // are deleted with it.
                if (pair.server->waitForConnected(5000))
                    pairs.push_back(std::move(pair));
            }
            // exchange() clears the flag as it reads it, so each cut() hangs up only the pairs
            // held at that moment, frozen or not.
            if (m_cut.exchange(false)) {
                for (Pair& pair : pairs) {
                    pair.client->abort();
                    pair.server->abort();
                }
                pairs.clear();
            }
            if (m_frozen)
                continue;
            for (size_t i = 0; i < pairs.size();) {
                const bool clientUp = pump(*pairs[i].client, *pairs[i].server);
                const bool serverUp = pump(*pairs[i].server, *pairs[i].client);
                if (clientUp && serverUp) {
                    ++i;
                    continue;
                }
                // Once either side has closed, both are aborted, so the other end also sees the
                // connection go.
                pairs[i].client->abort();
                pairs[i].server->abort();
                pairs.erase(pairs.begin() + qsizetype(i));
            }
        }
    });
    m_port = bound.get();
}

TcpRelay::~TcpRelay()
{
    m_stop = true;
    m_thread.join();
}

} // namespace quarvel::test
