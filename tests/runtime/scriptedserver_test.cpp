#include <gtest/gtest.h>

#include <QTcpSocket>

#include "fixtures/scriptedserver.h"

using Fixtures::Reply;
using Fixtures::ScriptedServer;

namespace {

// Sends the request on a new connection and waits for the server's answer to end.
QByteArray ask(const ScriptedServer &server, const QByteArray &request)
{
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    if (!client.waitForConnected(5000))
        return {};
    client.write(request);
    QByteArray answer;
    Fixtures::waitUntil([&] {
        answer += client.readAll();
        return client.state() == QAbstractSocket::UnconnectedState;
    });
    return answer + client.readAll();
}

} // namespace

// The bench's picture server answers for hours: a request it records holds its own bytes,
// not the whole buffer the socket read it into (tens of KB a request).
TEST(ScriptedServer, RecordsEachRequestInItsOwnBytes)
{
    ScriptedServer server;
    server.setDefaultReply(Reply::ok("picture"));
    ASSERT_TRUE(server.listenLocal());
    const QByteArray request = "GET /live.jpg HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_TRUE(ask(server, request).endsWith("picture"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().constFirst(), request);
    EXPECT_LT(server.requests().constFirst().capacity(), 2 * request.size());
    EXPECT_EQ(server.bodies().constFirst(), QByteArray());
}

// Without a record it answers and counts all the same, and holds nothing of the requests.
TEST(ScriptedServer, AnswersWithoutARecord)
{
    ScriptedServer server;
    server.setDefaultReply(Reply::ok("picture"));
    server.keepRequests(false);
    ASSERT_TRUE(server.listenLocal());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ask(server, "GET / HTTP/1.0\r\n\r\n").endsWith("picture"));
    EXPECT_EQ(server.requestCount(), 3);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(server.bodies().isEmpty());
}
