#include "runtime/httpsocket.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "runtime/atomicfile.h"
#include "runtime/credentials.h"
#include "runtime/dialogseam.h"
#include "runtime/heaprelease.h"
#include "runtime/repeatedwarnings.h"
#include "runtime/whenfinished.h"

namespace Runtime {

namespace {

// The mode of a file the body is to replace, for the file that replaces it.
mode_t targetMode(const QFileInfo &target)
{
    struct stat st {};
    return ::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &st) == 0 ? st.st_mode & 07777 : 0600;
}

bool hasLineBreakOrNul(QStringView text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\0'; });
}

// A request target may hold no blank and no control character once encoded.
bool isCleanTarget(const QByteArray &target)
{
    return !target.isEmpty()
        && std::none_of(target.begin(), target.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

bool isToken(const QByteArray &name)
{
    static constexpr std::string_view separators = "()<>@,;:\\\"/[]?={} \t";
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7f && separators.find(c) == std::string_view::npos;
    });
}

// The whole address as a request line or a referer sends it: no login, no fragment, "/"
// for an empty path, everything outside printable ASCII and every blank as its %XX.
QByteArray wholeAddress(const QUrl &url)
{
    QUrl whole = Credentials::withoutUserInfo(url).adjusted(QUrl::RemoveFragment);
    if (whole.path().isEmpty())
        whole.setPath(QStringLiteral("/"));
    return whole.toEncoded();
}

// The host as a request names it: an IPv6 literal in brackets, so that its colons are
// not taken for the port's.
QByteArray bracketedHost(const QUrl &url)
{
    const QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    return host.contains(':') ? '[' + host + ']' : host;
}

// A referer as the request line sends an address, "http://" in front of one written
// without a scheme; empty when it is no address that can be sent.
QByteArray refererValue(const QString &text)
{
    QString address = text.trimmed();
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (!scheme.match(address).hasMatch())
        address.prepend(QLatin1String("http://"));
    const QUrl url = HTTPSocket::addressOf(address);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QByteArray value = wholeAddress(url);
    return isCleanTarget(value) ? value : QByteArray();
}

// The address as messages and logs show it: never with a password in it.
QString shownAddress(const QString &url)
{
    if (hasLineBreakOrNul(url))
        return QStringLiteral("(an address with a line break)");
    return Credentials::withoutUserInfo(url);
}

// The thread that writes downloaded bodies into their files, off the thread of the
// sockets: a write or close can wait on the disk for many milliseconds. One thread,
// so that the pieces of every file are written in the order they arrived.
class FileThread : public QThreadPool
{
public:
    FileThread() { setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(FileThread, theFileThread)

// The room every socket holds for the part of its file's body not yet handed to the
// file thread. Past the limit, a socket takes no more than a piece at a time.
std::atomic<qint64> g_heldBodyBytes{0};
constexpr qint64 kHeldBodiesLimit = 1024 * 1024;
constexpr qint64 kHeldPieceSize = 64 * 1024;

// The connections open in the program. Each takes at most its share of a pass's budget
// from the network at one pass of its event loop, so that many downloads at once
// (windows opened together) read a little each between two turns of the timers instead
// of all a large slice at once.
std::atomic<int> g_openConnections{0};
constexpr qint64 kPassBudget = 256 * 1024;
constexpr qint64 kSmallestSlice = 2 * 1024;

qint64 readSlice()
{
    return std::clamp<qint64>(kPassBudget / std::max(g_openConnections.load(std::memory_order_relaxed), 1),
                              kSmallestSlice, HTTPSocket::kReadSlice);
}

// Qt's GLib event loop runs its timers at idle priority once they have fired, until it
// next delivers posted events: sockets that are ready at every pass (many downloads at
// once) would hold every timer of the thread off for as long as they stream. One posted
// call per pass of the loop that read a socket gives the timers their turn again.
void letTimersIn()
{
    thread_local bool posted = false;
    if (posted)
        return;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    posted = true;
    QMetaObject::invokeMethod(dispatcher, [] { posted = false; }, Qt::QueuedConnection);
}

} // namespace

struct HTTPSocket::BodyFile
{
    std::unique_ptr<QFile> file; // touched on the file thread only, once handed over
    std::atomic<bool> dropped{false};
    bool failed = false; // these three on the file thread only
    QString error;
    int errorNumber = 0;
};

struct HTTPSocket::FileResult
{
    bool written = false;
    QString error;
    int errorNumber = 0;
};

namespace {

// On the file thread: the bytes straight to the file (nothing goes through the QFile,
// so its own buffer is empty). A failed write is told when the body is complete.
template <class Body>
void writeBody(Body &body, const QByteArray &bytes)
{
    if (body.failed || body.dropped)
        return;
    const char *at = bytes.constData();
    for (qsizetype left = bytes.size(); left > 0;) {
        const ssize_t written = ::write(body.file->handle(), at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            body.failed = true;
            body.errorNumber = written < 0 ? errno : 0;
            body.error = written < 0 ? qt_error_string(errno) : QCoreApplication::translate("HTTPSocket", "Nothing written");
            return;
        }
        at += written;
        left -= written;
    }
}

} // namespace

QThreadPool *HTTPSocket::fileThread()
{
    return theFileThread();
}

HTTPSocket::HTTPSocket(QObject *parent)
    : QObject(parent)
{
    m_requestHeaders = {{"Accept", "*/*"}, {"Accept-Language", "en"}};
}

HTTPSocket::~HTTPSocket()
{
    m_waiter = nullptr;
    Disconnect();
}

void HTTPSocket::Get(const QString &url, const QString &file)
{
    start(Method::Get, url, file, true);
}

void HTTPSocket::Get(const QString &url)
{
    start(Method::Get, url, QString(), false);
}

void HTTPSocket::Head(const QString &url)
{
    start(Method::Head, url, QString(), false);
}

void HTTPSocket::Post(const QString &url, const QByteArray &body, const QString &contentType)
{
    m_postBody = body;
    m_postType = contentType.toLatin1();
    const bool cleanType = !contentType.isEmpty() && !hasLineBreakOrNul(contentType);
    if (cleanType && body.size() <= kPostBodyLimit) {
        start(Method::Post, url, QString(), false);
        return;
    }
    Disconnect();
    m_method = Method::Post;
    m_urlText = url;
    m_shownUrl = shownAddress(url);
    m_state = State::Connecting;
    if (!cleanType)
        failLater(UnsupportedAddress, tr("The content type cannot be sent: %1").arg(contentType));
    else
        failLater(TooLarge, tr("The form for %1 is larger than %2 bytes.").arg(m_shownUrl).arg(kPostBodyLimit));
}

bool HTTPSocket::Get(const QString &url, const QString &file, std::chrono::milliseconds timeout)
{
    bool completed = false;
    waitFor(timeout, [&] { start(Method::Get, url, file, true); }, &completed);
    return completed && m_lastError == 0;
}

std::optional<InternetHeaders> HTTPSocket::GetHeaders(const QString &url, std::chrono::milliseconds timeout)
{
    bool completed = false;
    std::optional<InternetHeaders> headers;
    QObject context;
    connect(this, &HTTPSocket::PageReceived, &context,
            [&](const QString &, int, const InternetHeaders &received, const QByteArray &) { headers = received; });
    waitFor(timeout, [&] { start(Method::Head, url, QString(), false); }, &completed);
    return completed ? headers : std::nullopt;
}

void HTTPSocket::waitFor(std::chrono::milliseconds timeout, const std::function<void()> &begin, bool *completed)
{
    QEventLoop loop;
    const WaitClock clock = m_waitClock ? m_waitClock : [] { return QDeadlineTimer::current().deadline(); };
    // A timer wakes the wait; the clock says whether the period is over since it last
    // began, and until it is the timer wakes the wait again for what is left of it.
    const auto wakeAfter = [](QTimer &timer, qint64 period, qint64 passed) {
        timer.start(std::chrono::milliseconds(std::max<qint64>(period - std::max<qint64>(passed, 0), 1)));
    };
    QTimer silence;
    silence.setSingleShot(true);
    qint64 silentSince = 0;
    // Only silence times out: every piece of data gives the request a whole new period.
    const auto heard = [&] {
        silentSince = clock();
        silence.start(timeout);
    };
    QObject context;
    connect(this, &HTTPSocket::Connected, &context, heard);
    connect(this, &HTTPSocket::HeadersReceived, &context, heard);
    connect(this, &HTTPSocket::ReceiveProgress, &context, heard);
    connect(&silence, &QTimer::timeout, &context, [&] {
        const qint64 passed = clock() - silentSince;
        if (passed < timeout.count()) {
            wakeAfter(silence, timeout.count(), passed);
            return;
        }
        abandonSilent(timeout);
        loop.quit();
    });
    // The overall limit and a stop request end the wait the way silence does.
    QTimer deadline;
    deadline.setSingleShot(true);
    qint64 begun = 0;
    connect(&deadline, &QTimer::timeout, &context, [&] {
        const qint64 passed = clock() - begun;
        if (passed < m_waitLimit.count()) {
            wakeAfter(deadline, m_waitLimit.count(), passed);
            return;
        }
        const bool atProxy = proxySilent();
        const QString target = shownTarget();
        Disconnect();
        m_lastError = TimedOut;
        m_proxyFailed = atProxy;
        m_errorString = atProxy
            ? tr("The proxy %1 took longer than %2 ms to answer").arg(proxyName(), QString::number(m_waitLimit.count()))
            : tr("%1 took longer than %2 ms").arg(target).arg(m_waitLimit.count());
        loop.quit();
    });
    QThread *thread = QThread::currentThread();
    QTimer stopPoll;
    stopPoll.setInterval(50);
    connect(&stopPoll, &QTimer::timeout, &context, [&] {
        if (!thread->isInterruptionRequested())
            return;
        Disconnect();
        m_lastError = TimedOut;
        m_errorString = tr("Stopped waiting for %1").arg(m_shownUrl);
        loop.quit();
    });
    m_waiter = [&](bool ok) {
        *completed = ok;
        loop.quit();
    };
    begun = clock();
    begin();
    heard();
    if (m_waitLimit.count() > 0)
        deadline.start(m_waitLimit);
    if (thread != qApp->thread())
        stopPoll.start();
    // A quit ends the wait as a stop request does.
    DialogSeam::execLoop(loop, [&] {
        Disconnect();
        m_lastError = TimedOut;
        m_errorString = tr("Stopped waiting for %1").arg(m_shownUrl);
        loop.quit();
    });
    m_waiter = nullptr;
}

void HTTPSocket::start(Method method, const QString &url, const QString &file, bool intoFile)
{
    Disconnect();
    m_method = method;
    m_urlText = url;
    m_shownUrl = shownAddress(url);
    m_file = file;
    m_authorization.clear();
    m_credentialsSent = false;
    m_lastError = 0;
    m_errorString.clear();
    m_lastSystemError = 0;
    m_proxyFailed = false;
    m_reachedProxy = false;
    QString proxyRefusal;
    if (m_proxySource) {
        const HTTPProxy proxy = m_proxySource();
        httpProxyAddress = proxy.address;
        httpProxyPort = proxy.port;
        proxyRefusal = proxy.refusal;
    }
    m_viaProxy = !httpProxyAddress.isEmpty();
    m_state = State::Connecting;
    m_removeFileOnFailure = false;
    // A missing file has no size either: one look at the file system tells both.
    if (!m_file.isEmpty())
        m_removeFileOnFailure = QFileInfo(m_file).size() == 0;

    if (intoFile && file.isEmpty()) {
        failLater(FileError, tr("No file to download %1 into.").arg(m_shownUrl));
        return;
    }
    if (const QString refused = refusalOf(url); !refused.isEmpty()) {
        failLater(UnsupportedAddress, refused);
        return;
    }
    if (!proxyRefusal.isEmpty()) {
        m_proxyFailed = true;
        failLater(NoProxyServer, proxyRefusal);
        return;
    }
    m_url = addressOf(url);
    m_secure = m_url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    if (!isCleanTarget(requestTarget())) {
        failLater(UnsupportedAddress, tr("The address cannot be sent: %1").arg(m_shownUrl));
        return;
    }
    connectToServer();
}

QUrl HTTPSocket::addressOf(const QString &url)
{
    return QUrl(Credentials::withLoginEncoded(url.trimmed()), QUrl::TolerantMode);
}

QString HTTPSocket::refusalOf(const QString &url)
{
    if (hasLineBreakOrNul(url))
        return tr("The address holds a line break or a NUL character.");
    const QUrl address = addressOf(url);
    const QString scheme = address.scheme().toLower();
    if (!scheme.isEmpty() && scheme != u"http" && scheme != u"https")
        return tr("Only http and https addresses can be fetched: %1").arg(shownAddress(url));
    // Words typed where an address goes ("cam at harbour") name no server at all.
    if (!address.isValid() || scheme.isEmpty())
        return tr("%1 is not a web address.").arg(shownAddress(url));
    if (address.host().isEmpty())
        return tr("The address names no server: %1").arg(shownAddress(url));
    return {};
}

QByteArray HTTPSocket::requestTarget() const
{
    // Through a proxy the whole address goes in the request line; an https request
    // goes through a tunnel and so names the path alone.
    if (m_viaProxy && !m_secure)
        return wholeAddress(m_url);
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    return target;
}

QByteArray HTTPSocket::hostHeader() const
{
    QByteArray host = bracketedHost(m_url);
    if (m_url.port() != -1)
        host += ':' + QByteArray::number(m_url.port());
    return host;
}

QByteArray HTTPSocket::buildRequest() const
{
    QByteArray request;
    request.reserve(512);
    request += m_method == Method::Head ? "HEAD " : m_method == Method::Post ? "POST " : "GET ";
    request += requestTarget();
    request += " HTTP/1.0\r\nHost: ";
    request += hostHeader();
    request += "\r\n";
    for (const auto &[name, value] : m_requestHeaders) {
        request += name;
        request += ": ";
        request += value;
        request += "\r\n";
    }
    if (!m_authorization.isEmpty()) {
        request += "Authorization: ";
        request += m_authorization;
        request += "\r\n";
    }
    if (m_method == Method::Post) {
        request += "Content-Type: " + m_postType + "\r\nContent-Length: " + QByteArray::number(m_postBody.size())
            + "\r\n\r\n" + m_postBody;
        return request;
    }
    request += "\r\n";
    return request;
}

void HTTPSocket::connectToServer()
{
    m_state = State::Connecting;
    resetResponse();
    const quint16 defaultPort = m_secure ? 443 : 80;
    const QString host = m_viaProxy ? httpProxyAddress : m_url.host();
    const int port = m_viaProxy ? (httpProxyPort > 0 ? httpProxyPort : 80) : m_url.port(defaultPort);
    if (port <= 0 || port > 65535) {
        failLater(UnsupportedAddress, tr("The port %1 is not valid for %2.").arg(port).arg(m_shownUrl));
        return;
    }

    if (m_secure) {
        auto *ssl = new QSslSocket(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        if (!m_extraCas.isEmpty())
            configuration.addCaCertificates(m_extraCas);
        ssl->setSslConfiguration(configuration);
        ssl->setPeerVerifyName(m_url.host());
        connect(ssl, &QSslSocket::encrypted, this, &HTTPSocket::onEncrypted);
        m_socket = ssl;
    } else {
        m_socket = new QTcpSocket(this);
    }
    // Take the data in slices, so that many downloads at once share the event loop
    // with everything else instead of holding it while each reads all it has.
    HeapRelease::instance().opened(++g_openConnections);
    m_socket->setReadBufferSize(readSlice());
    // The proxy is ours to speak to; Qt's own proxy settings must not add another.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::connected, this, &HTTPSocket::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &HTTPSocket::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HTTPSocket::onBytesWritten);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HTTPSocket::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &HTTPSocket::onDisconnected);

    if (m_secure && !m_viaProxy)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(host, quint16(port));
    else
        m_socket->connectToHost(host, quint16(port));
}

void HTTPSocket::onConnected()
{
    if (m_state != State::Connecting)
        return;
    m_reachedProxy = m_viaProxy;
    if (!m_secure) {
        const quint64 current = m_generation;
        Q_EMIT Connected();
        if (isCurrent(current))
            sendRequest();
        return;
    }
    if (m_viaProxy) {
        // Ask the proxy for a tunnel; TLS runs inside it, end to end.
        const QByteArray authority = bracketedHost(m_url) + ':' + QByteArray::number(m_url.port(443));
        m_state = State::Tunnelling;
        m_socket->write("CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority + "\r\n\r\n");
    }
    // A direct https connection waits for encrypted.
}

void HTTPSocket::onEncrypted()
{
    const quint64 current = m_generation;
    Q_EMIT Connected();
    if (isCurrent(current))
        sendRequest();
}

void HTTPSocket::sendRequest()
{
    m_state = State::Sending;
    m_socket->write(buildRequest());
}

void HTTPSocket::onBytesWritten()
{
    // All of the request is out: from now on the other end is waiting on its answer.
    if (m_state == State::Sending && m_socket && m_socket->bytesToWrite() == 0)
        m_state = State::Headers;
}

void HTTPSocket::onReadyRead()
{
    letTimersIn();
    // The next slice is the share of the connections open now.
    if (m_socket)
        m_socket->setReadBufferSize(readSlice());
    const quint64 current = m_generation;
    while (isCurrent(current) && m_socket && m_socket->bytesAvailable() > 0) {
        switch (m_state) {
        case State::Tunnelling:
            if (!readTunnelReply())
                return;
            break;
        case State::Sending: // an answer may come before the request is all out
        case State::Headers:
            if (!readHeaders())
                return;
            break;
        case State::Body: {
            qint64 want = m_socket->bytesAvailable();
            if (m_contentLength >= 0)
                want = std::min(want, m_contentLength - m_received);
            // One byte over the cap is enough to know it is over.
            want = std::min(want, m_maxBody - m_received + 1);
            if (!readBody(want))
                return;
            break;
        }
        default:
            return;
        }
    }
}

// Takes what arrived into the header buffer and reads the head once it is complete.
// False when the headers are not complete yet or the request ended.
bool HTTPSocket::readHeaders()
{
    const qint64 room = kHeaderLimit - m_headerBuffer.size();
    m_headerBuffer += m_socket->read(std::max<qint64>(room, 1));
    HTTPResponse::Head head;
    switch (HTTPResponse::takeHead(m_headerBuffer, &m_scanFrom, &head)) {
    case HTTPResponse::Progress::Incomplete:
        return false;
    case HTTPResponse::Progress::TooLarge:
        fail(TooLarge, tr("The headers from %1 are larger than %2 bytes.").arg(m_shownUrl).arg(kHeaderLimit));
        return false;
    case HTTPResponse::Progress::NotHttp:
        if (proxyAtFault())
            failAtProxy(ProtocolError, tr("The proxy %1 did not answer with HTTP.").arg(proxyName()));
        else
            fail(ProtocolError, tr("The server at %1 did not answer with HTTP.").arg(m_shownUrl));
        return false;
    case HTTPResponse::Progress::Complete:
        break;
    }
    m_status = head.status;
    m_reason = std::move(head.reason);
    m_headers = std::move(head.headers);
    m_contentLength = head.contentLength;
    return headersComplete(std::exchange(m_headerBuffer, QByteArray()));
}

bool HTTPSocket::headersComplete(QByteArray rest)
{
    // Through a proxy a 407 is the proxy's own: it wants a login of its own. Its 502, 503
    // and 504 say that it could not reach the address: the address's failure, as a refused
    // or silent server is when reached directly, not an answer of the address's.
    if (m_viaProxy && !m_secure && m_status == 407) {
        failAtProxy(ProxyRefused, tr("The proxy %1 answered with status %2.").arg(proxyName()).arg(m_status));
        return false;
    }
    if (m_viaProxy && !m_secure && (m_status == 502 || m_status == 503 || m_status == 504)) {
        fail(UnreachableThroughProxy, tr("%1 could not be reached through the proxy %2 (status %3).")
                                          .arg(m_shownUrl, proxyName())
                                          .arg(m_status));
        return false;
    }
    if (m_headers.contains("Transfer-Encoding")
        && m_headers.rawValue("Transfer-Encoding").trimmed().compare("identity", Qt::CaseInsensitive) != 0) {
        fail(ProtocolError, tr("The server at %1 sent a coded answer to an HTTP/1.0 request.").arg(m_shownUrl));
        return false;
    }

    if (m_status == 401) {
        // The holder may answer with a modal prompt, and a modal must not run inside
        // this socket's own signal: the connection is finished with first and the
        // question comes from a queued call. What the server sends or does meanwhile
        // reaches no one.
        const InternetHeaders headers = m_headers;
        const bool refused = m_credentialsSent;
        dropConnection();
        m_state = State::AwaitingCredentials;
        const quint64 current = m_generation;
        QMetaObject::invokeMethod(
            this, [this, current, headers, refused] { answerRefusal(current, headers, refused); },
            Qt::QueuedConnection);
        return false;
    }

    const quint64 current = m_generation;
    handleHeaders(m_headers, m_status);
    if (!isCurrent(current))
        return false;
    if (!beginBody())
        return false;
    if (!rest.isEmpty() && m_state == State::Body) {
        if (m_contentLength >= 0 && rest.size() > m_contentLength - m_received)
            rest.truncate(m_contentLength - m_received);
        // A file's body that begins with the headers keeps its start until the first
        // hand-over, as it keeps what follows: a usual picture then never goes to the
        // file thread, and does not wait for it.
        if (m_out && m_heldRoom == 0)
            holdFileRoom();
        const qsizetype from = m_page.size();
        m_page.append(rest);
        return takeBody(from);
    }
    return m_state == State::Body;
}

bool HTTPSocket::bodyExpected() const
{
    if (m_method == Method::Head || m_status == 204 || m_status == 304 || m_status < 200)
        return false;
    return m_contentLength != 0;
}

bool HTTPSocket::beginBody()
{
    if (!bodyExpected()) {
        finish();
        return false;
    }
    if (m_contentLength > m_maxBody) {
        fail(TooLarge, tr("The answer from %1 is larger than %2 bytes.").arg(m_shownUrl).arg(m_maxBody));
        return false;
    }
    if (!m_file.isEmpty()) {
        const QFileInfo target(m_file);
        bool opened = false;
        std::unique_ptr<QFile> out;
        if (m_removeFileOnFailure) {
            // Nothing to keep: write straight into the (empty) file, made for the user
            // alone when it is missing. Not truncating spares the file system the flush
            // it does when a file is emptied.
            out = std::make_unique<QFile>(m_file);
            opened = out->open(QIODevice::ReadWrite, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else {
            // The body goes into a file beside the target, named as every temporary file
            // of the program, that replaces it once complete. Removed here when the
            // download does not complete, not where it is written.
            QString partName;
            const int fd =
                Runtime::createTemporaryBeside(target.absoluteFilePath(), int(targetMode(target)), &partName);
            if (fd < 0) {
                const int error = errno;
                fail(FileError, tr("Cannot write %1: %2").arg(m_file, qt_error_string(error)), error);
                return false;
            }
            out = std::make_unique<QFile>();
            opened = out->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
            if (opened)
                m_partFile = partName;
            else
                QFile::remove(partName);
        }
        if (!opened) {
            const int error = errno;
            fail(FileError, tr("Cannot write %1: %2").arg(m_file, out->errorString()), error);
            return false;
        }
        m_out = std::make_shared<BodyFile>();
        m_bodyHandedOver = false;
        m_out->file = std::move(out);
    }
    // The body is read straight into its buffer; a file's makes its room at its first read.
    if (m_contentLength > 0 && !m_out)
        m_page.reserve(m_contentLength);
    m_state = State::Body;
    return true;
}

// Reads what the socket has of the body, up to want bytes, straight onto the end of the
// body's buffer: no piece of its own to copy again.
bool HTTPSocket::readBody(qint64 want)
{
    if (m_out) {
        if (m_page.size() >= m_heldRoom) {
            if (!m_page.isEmpty())
                writeUnwritten();
            holdFileRoom();
        }
        want = std::min(want, m_heldRoom - m_page.size());
    }
    const qsizetype from = m_page.size();
    if (m_page.capacity() - from < want)
        m_page.reserve(std::max<qsizetype>(from + want, 2 * m_page.capacity()));
    m_page.resize(from + want);
    const qint64 got = m_socket->read(m_page.data() + from, want);
    m_page.resize(from + std::max<qint64>(got, 0));
    if (got <= 0)
        return false;
    return takeBody(from);
}

// The body's buffer has new bytes from the given place on.
bool HTTPSocket::takeBody(qsizetype from)
{
    const qsizetype size = m_page.size() - from;
    m_received += size;
    if (m_received > m_maxBody) {
        fail(TooLarge, tr("The answer from %1 is larger than %2 bytes.").arg(m_shownUrl).arg(m_maxBody));
        return false;
    }
    const quint64 current = m_generation;
    {
        // The new bytes are shown where they lie; the buffer is held for the signal's
        // time, whatever a handler does to the request.
        const QByteArray held = m_page;
        Q_EMIT ReceiveProgress(m_received, std::max<qint64>(m_contentLength, 0),
                               QByteArray::fromRawData(held.constData() + from, size));
    }
    if (!isCurrent(current))
        return false;
    if (m_contentLength >= 0 && m_received >= m_contentLength) {
        finish();
        return false;
    }
    // A file's buffer that is full goes now, not at the next read.
    if (m_out && m_page.size() >= m_heldRoom)
        writeUnwritten();
    return true;
}

// Room for the rest of a file's body, up to a hand-over, while what all sockets hold
// stays under the limit; past it, a piece: many downloads at once (windows opened
// together) then each hold little, and the heap is not left with the holes of many
// large buffers.
void HTTPSocket::holdFileRoom()
{
    const qint64 rest = m_contentLength >= 0 ? m_contentLength - m_received : kFileWriteSize;
    qint64 room = std::clamp<qint64>(rest, 1, kFileWriteSize);
    if (g_heldBodyBytes + room > kHeldBodiesLimit)
        room = std::min(room, kHeldPieceSize);
    m_page.reserve(room);
    m_heldRoom = room;
    g_heldBodyBytes += room;
}

void HTTPSocket::releaseFileRoom()
{
    g_heldBodyBytes -= std::exchange(m_heldRoom, 0);
}

void HTTPSocket::writeUnwritten()
{
    m_bodyHandedOver = true;
    releaseFileRoom();
    (void)QtConcurrent::run(fileThread(), [body = m_out, bytes = std::exchange(m_page, {})] {
        writeBody(*body, bytes);
    });
}

bool HTTPSocket::readTunnelReply()
{
    m_headerBuffer += m_socket->read(std::max<qint64>(kHeaderLimit - m_headerBuffer.size(), 1));
    const qsizetype end = m_headerBuffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_headerBuffer.size() >= kHeaderLimit)
            failAtProxy(ProxyRefused, tr("The proxy %1 sent an answer that is too long.").arg(proxyName()));
        return false;
    }
    const int status = HTTPResponse::parseStatusLine(QByteArrayView(m_headerBuffer).first(m_headerBuffer.indexOf('\n')).trimmed());
    if (status == 0) {
        failAtProxy(ProtocolError, tr("The proxy %1 did not answer with HTTP.").arg(proxyName()));
        return false;
    }
    if (status == 407) {
        failAtProxy(ProxyRefused, tr("The proxy %1 answered with status %2.").arg(proxyName()).arg(status));
        return false;
    }
    // Any other refusal of the tunnel is the proxy saying what it met at the address (a
    // refused port, a name not found), or what it will not let through (403): the
    // address's failure, reached through the proxy.
    if (status < 200 || status > 299) {
        fail(UnreachableThroughProxy, tr("%1 could not be reached through the proxy %2 (status %3).")
                                          .arg(m_shownUrl, proxyName())
                                          .arg(status));
        return false;
    }
    if (end + 4 != m_headerBuffer.size()) {
        failAtProxy(ProxyRefused, tr("The proxy %1 sent data before the secure connection.").arg(proxyName()));
        return false;
    }
    m_headerBuffer.clear();
    m_state = State::Connecting;
    static_cast<QSslSocket *>(m_socket)->startClientEncryption();
    return false;
}

// The server answered 401 and its connection is closed. The holder gives credentials
// (the request goes again on a new connection) or none; then, as after credentials
// that were refused, the refusal completes as an answer without a body. A target
// file is left as it was.
void HTTPSocket::answerRefusal(quint64 current, const InternetHeaders &headers, bool refused)
{
    if (!isCurrent(current) || m_state != State::AwaitingCredentials)
        return;
    const QPointer<HTTPSocket> self(this);
    auto stillAsking = [&] { return self && isCurrent(current) && m_state == State::AwaitingCredentials; };
    if (!refused) {
        HTTPCredentials credentials = addressLogin();
        Q_EMIT AuthenticationRequired(headers, &credentials);
        if (!stillAsking())
            return;
        if (credentials.accepted) {
            repeatWithCredentials(credentials);
            return;
        }
    } else {
        handleCredentialsRefused(headers);
        if (!stillAsking())
            return;
    }
    m_status = 401;
    m_headers = headers;
    handleHeaders(headers, 401);
    if (!stillAsking())
        return;
    discardBody();
    m_page.clear();
    finish();
}

HTTPCredentials HTTPSocket::addressLogin() const
{
    HTTPCredentials login;
    login.name = m_url.userName(QUrl::FullyDecoded);
    login.password = m_url.password(QUrl::FullyDecoded);
    login.accepted = !login.name.isEmpty() || !login.password.isEmpty();
    return login;
}

void HTTPSocket::repeatWithCredentials(const HTTPCredentials &credentials)
{
    m_authorization = "Basic " + (credentials.name + u':' + credentials.password).toUtf8().toBase64();
    m_credentialsSent = true;
    dropConnection();
    connectToServer();
}

void HTTPSocket::onSocketError()
{
    if (!m_socket)
        return;
    const auto error = m_socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    // Where the proxy is what failed, the message names the proxy: the address was
    // never asked for.
    const bool atProxy = proxyAtFault();
    const QString message = !atProxy       ? tr("%1: %2").arg(shownTarget(), m_socket->errorString())
                            : m_reachedProxy ? tr("The proxy %1: %2").arg(proxyName(), m_socket->errorString())
                                             : tr("The proxy %1 could not be reached: %2")
                                                   .arg(proxyName(), m_socket->errorString());
    m_proxyFailed = atProxy;
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        fail(NameResolutionError, message);
        break;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        fail(SecureConnectionFailed, message);
        break;
    default:
        fail(LostConnection, message);
        break;
    }
}

void HTTPSocket::onDisconnected()
{
    if (!m_socket || m_state == State::Idle)
        return;
    // What is still buffered arrived before the close.
    const quint64 current = m_generation;
    onReadyRead();
    if (!isCurrent(current) || m_state == State::Idle)
        return;
    if (m_state == State::Body && m_contentLength < 0) {
        finish();
        return;
    }
    if (proxyAtFault()) {
        failAtProxy(LostConnection, tr("The proxy %1 closed the connection without an answer.").arg(proxyName()));
        return;
    }
    fail(LostConnection, tr("The connection to %1 closed before the answer was complete.").arg(shownTarget()));
}

void HTTPSocket::finish()
{
    if (!m_out) {
        complete();
        return;
    }
    // The connection is done with. The file is flushed and closed after the last of its
    // pieces (on the file thread when some went there), and the download completes once
    // it is whole.
    dropConnection();
    m_state = State::Finishing;
    const quint64 current = m_generation;
    releaseFileRoom();
    const auto close = [](const std::shared_ptr<BodyFile> &body, const QByteArray &rest) {
        FileResult result;
        if (body->dropped)
            return result;
        writeBody(*body, rest);
        // No sync to disk: a picture is fetched again at the next refresh anyway,
        // and a sync per picture would cost more than the transfer.
        result.written = !body->failed && body->file->flush();
        result.error = body->failed ? body->error : body->file->errorString();
        result.errorNumber = body->errorNumber;
        body->file->close();
        return result;
    };
    if (!m_bodyHandedOver) {
        // The whole body is still here, a usual picture: one write into the page cache
        // and a close, done at once. Handed to the file thread, it would wait for that
        // thread and then for this one to be scheduled again, each some milliseconds
        // on a busy machine. Heard from the event loop all the same.
        const FileResult result = close(m_out, std::exchange(m_page, {}));
        QMetaObject::invokeMethod(
            this, [this, current, result] { fileFinished(current, result); }, Qt::QueuedConnection);
        return;
    }
    // Heard from the event loop, and not once the socket is gone.
    const QFuture<FileResult> closed = QtConcurrent::run(
        fileThread(), [body = m_out, rest = std::exchange(m_page, {}), close] { return close(body, rest); });
    Runtime::whenFinished(this, closed, [this, current](const FileResult &result) { fileFinished(current, result); });
}

void HTTPSocket::fileFinished(quint64 generation, const FileResult &result)
{
    if (!isCurrent(generation) || m_state != State::Finishing)
        return;
    bool written = result.written;
    int errorNumber = result.errorNumber;
    QString error = result.error;
    if (written && !m_partFile.isEmpty()) {
        written = std::rename(QFile::encodeName(m_partFile).constData(), QFile::encodeName(m_file).constData()) == 0;
        if (written) {
            m_partFile.clear();
        } else {
            errorNumber = errno;
            error = qt_error_string(errorNumber);
        }
    }
    if (!written) {
        fail(FileError, error.isEmpty() ? tr("Cannot write %1").arg(m_file) : tr("Cannot write %1: %2").arg(m_file, error),
             errorNumber);
        return;
    }
    m_out.reset();
    complete();
}

void HTTPSocket::complete()
{
    const QString url = m_urlText;
    const QString file = m_file;
    const int status = m_status;
    const InternetHeaders headers = m_headers;
    const QByteArray page = std::exchange(m_page, QByteArray());
    dropConnection();
    m_state = State::Idle;
    m_file.clear();
    RepeatedWarnings::settled(m_shownUrl);
    if (m_waiter)
        m_waiter(true);
    if (file.isEmpty())
        Q_EMIT PageReceived(url, status, headers, page);
    else
        handleDownloadComplete(url, status, headers, file);
}

void HTTPSocket::fail(int code, const QString &message, int systemError)
{
    const QString file = m_file;
    abandon();
    m_lastError = code;
    m_errorString = message;
    m_lastSystemError = systemError;
    // Said once for an address until what happens there changes: a dead address is
    // tried again at every refresh. A file's name differs from one try to the next.
    RepeatedWarnings::warn(m_shownUrl,
                           QString::number(code) + u' ' + (file.isEmpty() ? message : QString(message).remove(file)),
                           QStringLiteral("HTTP request failed (%1): %2").arg(code).arg(message));
    if (m_waiter)
        m_waiter(false);
    handleError(code);
}

void HTTPSocket::failAtProxy(int code, const QString &message)
{
    m_proxyFailed = true;
    fail(code, message);
}

bool HTTPSocket::proxyAtFault() const
{
    // Through a tunnel the head of the answer is the server's; otherwise the proxy's.
    return m_viaProxy
        && (!m_reachedProxy || m_state == State::Tunnelling
            || ((m_state == State::Sending || m_state == State::Headers) && !m_secure));
}

bool HTTPSocket::proxySilent() const
{
    // A working proxy is silent for as long as the address it fetches, or connects a
    // tunnel to, is silent: only one that was not reached, or does not read the request,
    // is silent itself.
    return m_viaProxy && (!m_reachedProxy || (m_state == State::Sending && !m_secure));
}

QString HTTPSocket::shownTarget() const
{
    return m_viaProxy ? tr("%1 through the proxy %2").arg(m_shownUrl, proxyName()) : m_shownUrl;
}

void HTTPSocket::abandonSilent(std::chrono::milliseconds silence)
{
    const bool atProxy = proxySilent();
    const QString target = shownTarget();
    Disconnect();
    m_lastError = TimedOut;
    m_lastSystemError = 0;
    m_proxyFailed = atProxy;
    m_errorString = atProxy
        ? tr("No answer from the proxy %1 within %2 ms").arg(proxyName(), QString::number(silence.count()))
        : tr("No answer from %1 within %2 ms").arg(target).arg(silence.count());
}

QString HTTPSocket::proxyName() const
{
    const bool ipv6 = QHostAddress(httpProxyAddress).protocol() == QAbstractSocket::IPv6Protocol;
    const QString host = ipv6 ? u'[' + httpProxyAddress + u']' : httpProxyAddress;
    return host + u':' + QString::number(httpProxyPort > 0 ? httpProxyPort : 80);
}

void HTTPSocket::failLater(int code, const QString &message)
{
    const quint64 current = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, current, code, message] {
            if (isCurrent(current) && m_state != State::Idle)
                fail(code, message);
        },
        Qt::QueuedConnection);
}

// Ends the request in progress without completing it: a target file that had
// something in it keeps it; one that was empty or missing is removed.
void HTTPSocket::abandon()
{
    const bool active = m_state != State::Idle;
    discardBody();
    dropConnection();
    m_state = State::Idle;
    if (active && !m_file.isEmpty() && m_removeFileOnFailure)
        QFile::remove(m_file);
    m_file.clear();
    m_page.clear();
}

// Lets go of the body's file: what is still waiting to be written is not, and the
// file is closed on the file thread. A temporary file beside the target goes now.
void HTTPSocket::discardBody()
{
    if (m_out)
        m_page.clear();
    releaseFileRoom();
    if (m_out) {
        m_out->dropped = true;
        (void)QtConcurrent::run(fileThread(), [body = std::move(m_out)] { body->file.reset(); });
        m_out.reset();
    }
    if (!m_partFile.isEmpty())
        QFile::remove(std::exchange(m_partFile, QString()));
}

void HTTPSocket::dropConnection()
{
    ++m_generation;
    if (!m_socket)
        return;
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    HeapRelease::instance().closed(--g_openConnections);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HTTPSocket::resetResponse()
{
    m_headerBuffer.clear();
    m_scanFrom = 0;
    m_status = 0;
    m_reason.clear();
    m_headers = InternetHeaders();
    m_contentLength = -1;
    m_received = 0;
    m_page.clear();
}

void HTTPSocket::Disconnect()
{
    abandon();
}

void HTTPSocket::Purge()
{
    if (m_socket)
        m_socket->skip(m_socket->bytesAvailable());
}

void HTTPSocket::ClearRequestHeaders()
{
    m_requestHeaders.clear();
}

bool HTTPSocket::SetRequestHeader(const QString &name, const QString &value)
{
    const qsizetype colon = name.indexOf(u':');
    const QByteArray wireName = (colon < 0 ? name : name.left(colon)).trimmed().toLatin1();
    if (!isToken(wireName) || hasLineBreakOrNul(value)) {
        qWarning("Request header refused: %s", qUtf8Printable(name));
        return false;
    }
    // The referer goes as the request line's address does; a login in it is for that
    // page's host, not for this one.
    const bool referer = wireName.compare("Referer", Qt::CaseInsensitive) == 0;
    const QByteArray wireValue = referer ? refererValue(value) : value.trimmed().toUtf8();
    if (referer && wireValue.isEmpty()) {
        qWarning("Referer refused: %s", qUtf8Printable(shownAddress(value)));
        return false;
    }
    for (auto &[existing, existingValue] : m_requestHeaders) {
        if (existing.compare(wireName, Qt::CaseInsensitive) == 0) {
            existing = wireName;
            existingValue = wireValue;
            return true;
        }
    }
    m_requestHeaders.append({wireName, wireValue});
    return true;
}

QString HTTPSocket::Address() const
{
    return m_viaProxy ? httpProxyAddress : m_url.host();
}

void HTTPSocket::addCaCertificates(const QList<QSslCertificate> &certificates)
{
    m_extraCas += certificates;
}

void HTTPSocket::handleHeaders(const InternetHeaders &headers, int httpStatus)
{
    Q_EMIT HeadersReceived(headers, httpStatus);
}

void HTTPSocket::handleError(int code)
{
    Q_EMIT Error(code);
}

void HTTPSocket::handleDownloadComplete(const QString &url, int httpStatus, const InternetHeaders &headers,
                                        const QString &file)
{
    Q_EMIT DownloadComplete(url, httpStatus, headers, file);
}

void HTTPSocket::handleCredentialsRefused(const InternetHeaders &)
{
}

} // namespace Runtime
