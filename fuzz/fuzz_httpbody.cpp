// Any bytes as a server's whole answer to a download, sent over a loopback connection
// in pieces whose sizes come from the input, the server closing after the last: a body
// ends at its Content-Length or, without one, at the close; a close before the length is
// a lost connection, never a completed download; 204, 304 and HEAD answers have no
// body; and the file holds exactly the body once the download completes, and what it
// held before when it fails. The first input byte picks GET into a new file, GET over
// a file with something in it, or HEAD; the rest are FuzzFile::pieces.

#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "fuzzfile.h"
#include "runtime/httpresponse.h"
#include "runtime/httpsocket.h"

using FuzzFile::require;
namespace R = Runtime::HTTPResponse;

namespace {

QTcpServer &server()
{
    static QTcpServer listening;
    if (!listening.isListening() && !listening.listen(QHostAddress::LocalHost))
        std::abort();
    return listening;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Answer {
    QByteArray bytes;
    QList<qsizetype> sizes;
    qsizetype at = 0;
    qsizetype piece = 0;
};

// Sends the next piece, and the one after at the next turn of the event loop; closes
// after the last.
void sendNext(QTcpSocket *peer, const std::shared_ptr<Answer> &answer)
{
    if (answer->at >= answer->bytes.size()) {
        peer->disconnectFromHost();
        return;
    }
    const qsizetype left = answer->bytes.size() - answer->at;
    const qsizetype take =
        std::min(answer->sizes.isEmpty() ? left : answer->sizes[answer->piece++ % answer->sizes.size()], left);
    peer->write(answer->bytes.mid(answer->at, take));
    answer->at += take;
    QTimer::singleShot(0, peer, [peer, answer] { sendNext(peer, answer); });
}

// Answers once the whole request is in, so the answer never meets a socket that is
// still writing.
void answerAfterRequest(QTcpSocket *peer, const QByteArray &bytes, const QList<qsizetype> &sizes)
{
    auto answer = std::make_shared<Answer>(Answer{bytes, sizes});
    auto request = std::make_shared<QByteArray>();
    QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, answer, request] {
        const bool started = request->contains("\r\n\r\n");
        *request += peer->readAll();
        if (!started && request->contains("\r\n\r\n"))
            sendNext(peer, answer);
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int road = data[0] % 3;
    const bool head = road == 2;
    const bool filled = road == 1;
    const FuzzFile::Pieces pieces = FuzzFile::pieces(data + 1, size - 1, 1);
    const QList<qsizetype> &sizes = pieces.sizes;
    const QByteArray &bytes = pieces.bytes;

    const QString file = FuzzFile::put(QStringLiteral("body"), filled ? QByteArray("what was there") : QByteArray());
    const QByteArray before = fileBytes(file);

    QList<QPointer<QTcpSocket>> peers;
    QObject::connect(&server(), &QTcpServer::newConnection, &server(), [&] {
        while (QTcpSocket *peer = server().nextPendingConnection()) {
            peers.append(peer);
            answerAfterRequest(peer, bytes, sizes);
        }
    });

    Runtime::HTTPSocket socket;
    QEventLoop loop;
    bool completed = false;
    int error = 0;
    int status = 0;
    QByteArray page;
    QObject::connect(&socket, &Runtime::HTTPSocket::DownloadComplete, &loop,
                     [&](const QString &, int httpStatus, const Runtime::InternetHeaders &, const QString &) {
                         completed = true;
                         status = httpStatus;
                         loop.quit();
                     });
    QObject::connect(&socket, &Runtime::HTTPSocket::PageReceived, &loop,
                     [&](const QString &, int httpStatus, const Runtime::InternetHeaders &, const QByteArray &content) {
                         completed = true;
                         status = httpStatus;
                         page = content;
                         loop.quit();
                     });
    QObject::connect(&socket, &Runtime::HTTPSocket::Error, &loop, [&](int code) {
        error = code;
        loop.quit();
    });
    // No one answers a 401: it ends as the holder that gives no credentials sees it.
    QObject::connect(&socket, &Runtime::HTTPSocket::AuthenticationRequired, &loop,
                     [](const Runtime::InternetHeaders &, Runtime::HTTPCredentials *) {});
    const QString url = QStringLiteral("http://127.0.0.1:%1/cam.jpg").arg(server().serverPort());
    if (head)
        socket.Head(url);
    else
        socket.Get(url, file);
    // A download that never ends is a finding: the server has closed.
    QTimer::singleShot(20000, &loop, [] { std::abort(); });
    loop.exec();
    QObject::disconnect(&server(), &QTcpServer::newConnection, nullptr, nullptr);
    socket.Disconnect();
    for (const QPointer<QTcpSocket> &peer : std::as_const(peers)) {
        if (peer) {
            peer->abort();
            delete peer.data();
        }
    }

    // What the answer says, read whole.
    QByteArray buffer = bytes;
    qsizetype scanFrom = 0;
    R::Head expected;
    const R::Progress progress = R::takeHead(buffer, &scanFrom, &expected);
    require(completed != (error != 0));
    const QByteArray after = fileBytes(file);
    if (!completed) {
        require(head || after == before);
        return 0;
    }
    require(progress == R::Progress::Complete && status == expected.status);
    if (status == 401)
        return 0;
    const bool body = !head && status != 204 && status != 304 && status >= 200 && expected.contentLength != 0;
    if (head) {
        require(page.isEmpty());
    } else if (!body) {
        require(after.isEmpty() || after == before);
    } else if (expected.contentLength >= 0) {
        require(buffer.size() >= expected.contentLength && after == buffer.left(expected.contentLength));
    } else {
        require(after == buffer);
    }
    return 0;
}
