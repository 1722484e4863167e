#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include "runtime/httpresponse.h"
#include "runtime/internetheaders.h"

class QFile;
class QTcpSocket;
class QThreadPool;

namespace Runtime {

// What the holder answers to AuthenticationRequired: set accepted and the name and
// password to have the request sent again with them. They come filled in, and
// accepted, with the login written into the requested address when it has one: a
// holder that keeps a login of its own for the webcam puts that in their place, one
// that keeps none leaves them and asks no one.
struct HTTPCredentials {
    QString name;
    QString password;
    bool accepted = false;
};

// A proxy that requests go through; none when the address is empty. A refusal says
// why no request may go out at all (a proxy is wanted, and none can be used): each one
// then fails with it, as the proxy's failure, and nothing is sent.
struct HTTPProxy {
    QString address;
    int port = 0;
    QString refusal = {};
};

// An HTTP/1.0 client that sends exactly the request the program asks for: the
// request line, "Host" and the headers that were set, nothing else. One request at
// a time, one connection per request, everything on the event loop of the thread
// the socket lives in. A handler may call Disconnect or start another request; one
// that wants the socket gone uses deleteLater.
//
// A login written into an address ("http://name:password@host/...") is this
// socket's alone to use, for every holder alike: it answers that host's 401 in
// "Authorization" unless the holder has a login of its own, and it never goes into
// the request line, "Host" or a "Referer", nor into a message.
class HTTPSocket : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HTTPSocket)

public:
    // Error codes; 102 is the one the program reports as a server that stopped
    // sending, the others mean the download cannot go on.
    enum ErrorCode : int {
        FileError = 100,         // the target file could not be written
        ProtocolError = 101,     // the server's answer is not HTTP
        LostConnection = 102,    // refused, or closed before the answer was complete
        NameResolutionError = 103,
        TooLarge = 108,          // headers or body over the cap
        UnsupportedAddress = 110, // not an http or https address, or not a valid one
        SecureConnectionFailed = 111,
        ProxyRefused = 112,      // the proxy refused the request itself: it wants its own login (407)
        TimedOut = 113,          // only the waiting calls time out by themselves
        // The proxy took the request and could not reach the address: its 502, 503 or 504,
        // or a tunnel it answered with anything but 2xx or 407.
        UnreachableThroughProxy = 114,
        NoProxyServer = 115,     // a proxy is wanted and none can be used: nothing is sent
    };
    Q_ENUM(ErrorCode)

    static constexpr qint64 kHeaderLimit = HTTPResponse::kHeadLimit;
    static constexpr qint64 kPictureBodyLimit = 32 * 1024 * 1024;
    static constexpr qint64 kListBodyLimit = 1024 * 1024;
    static constexpr qint64 kPostBodyLimit = 1024 * 1024;
    // The most a connection takes from the network at one pass of the event loop; less
    // when many are open.
    static constexpr qint64 kReadSlice = 64 * 1024;
    // A body that goes into a file is handed to the file thread once this much of it
    // came, and the rest once it is complete: a picture in one go, as each hand-over
    // wakes that thread.
    static constexpr qint64 kFileWriteSize = 1024 * 1024;

    explicit HTTPSocket(QObject *parent = nullptr);
    ~HTTPSocket() override;

    // Starts a GET whose body goes into the file; DownloadComplete reports the end.
    // The file is replaced only when the body is complete; a download that fails or
    // is abandoned leaves it as it was, and removes it when it was empty.
    void Get(const QString &url, const QString &file);
    // Starts a GET of a page; PageReceived reports the end with the body.
    void Get(const QString &url);
    // Starts a HEAD request; HeadersReceived then PageReceived with an empty body.
    void Head(const QString &url);
    // Starts a POST of the body with its content type (sent with Content-Length);
    // PageReceived reports the end. A body over kPostBodyLimit or a type with CR, LF
    // or NUL in it fails with TooLarge or UnsupportedAddress, and nothing is sent.
    void Post(const QString &url, const QByteArray &body, const QString &contentType);

    // Waiting forms for worker threads: they run a local event loop until the end
    // of the request, or until nothing arrived for the time given. On a worker thread
    // they also give up at once when the thread is asked to stop (requestInterruption).
    bool Get(const QString &url, const QString &file, std::chrono::milliseconds timeout);
    std::optional<InternetHeaders> GetHeaders(const QString &url, std::chrono::milliseconds timeout);
    // The waiting forms also give up once this long has passed since the request
    // began, however steadily data arrives; zero (the default) sets no such limit.
    void setWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }
    // Milliseconds of a steady clock that tells whether a silence or the limit is over;
    // the waits' timers only wake them to ask it. Tests move one by hand; empty (the
    // default) is the machine's. Called on the waiting thread.
    using WaitClock = std::function<qint64()>;
    void setWaitClock(WaitClock clock) { m_waitClock = std::move(clock); }

    // Abandons the request in progress as a holder's watchdog does when nothing came for
    // that long: lastErrorCode() is then TimedOut, and proxyFailed() and errorString() say
    // whose silence it was, as the waiting forms do when their time is up. Raises no event.
    void abandonSilent(std::chrono::milliseconds silence);

    // Closes the connection and abandons the request in progress.
    void Disconnect();
    void Close() { Disconnect(); }
    // Discards what was received of the response in progress.
    void Purge();

    void ClearRequestHeaders();
    // The name's text up to its first colon is the header name. A name or value with
    // CR, LF or NUL in it is refused, so it cannot add lines to the request. A
    // referer is sent as the request line sends an address: "http://" in front of one
    // written without a scheme, without the login written into it or a fragment, and
    // encoded; one that is no address is refused.
    bool SetRequestHeader(const QString &name, const QString &value);
    QList<std::pair<QByteArray, QByteArray>> requestHeaders() const { return m_requestHeaders; }

    QString httpProxyAddress;
    int httpProxyPort = 0;
    // Asked at the start of every request, on the socket's thread, for the proxy that
    // request goes through; its answer replaces httpProxyAddress and httpProxyPort, so
    // a setting changed between two requests holds from the next one, and its refusal
    // fails the request (NoProxyServer, proxyFailed). Without one, those two stay as
    // the holder set them.
    using ProxySource = std::function<HTTPProxy()>;
    void setProxySource(ProxySource source) { m_proxySource = std::move(source); }

    // The address as every request reads the text: without the blanks around it, the
    // "@" of its login as typed (Credentials::withLoginEncoded), and leniently, so that
    // a blank, a non-ASCII character or a "%" that begins no escape goes as its %XX.
    static QUrl addressOf(const QString &url);
    // Why a request for the address is refused before anything is sent (UnsupportedAddress):
    // not http or https, no address at all, no server named, a line break. Empty when it
    // can be requested.
    static QString refusalOf(const QString &url);

    // The host this socket connects to for the current request.
    QString Address() const;
    // The status and reason phrase of the head of the answer to the request in hand, or
    // to the last one; 0 and empty until a head came (one over kHeaderLimit never does).
    int answerStatus() const { return m_status; }
    QString answerReason() const { return QString::fromLatin1(m_reason); }
    // Whether a silence now is the proxy's own: it was not reached, or it does not take
    // the request. Once it has it, it is silent while the address it asks is.
    bool proxySilent() const;

    void setMaxBodySize(qint64 bytes) { m_maxBody = bytes; }
    qint64 maxBodySize() const { return m_maxBody; }
    // Extra certificate authorities trusted by this socket only.
    void addCaCertificates(const QList<QSslCertificate> &certificates);

    // The one thread that writes bodies into their files when they are too large to
    // keep whole, in the order their pieces came.
    static QThreadPool *fileThread();

    int lastErrorCode() const { return m_lastError; }
    QString errorString() const { return m_errorString; }
    // The last request failed at the proxy itself, not at the address: the proxy could not
    // be reached (refused, not found, the connection timed out), did not take the request,
    // asked for a login of its own (407), or closed or answered with something that is no
    // HTTP before the head of its answer. errorString() then names the proxy and not the
    // address. Whatever a proxy that took the request then relays (its 502, 503 or 504, a
    // tunnel it would not open, its silence while the address is silent) is the address's
    // failure, reached through the proxy: errorString() names both.
    bool proxyFailed() const { return m_proxyFailed; }
    // The system's error number (errno) of the last FileError; 0 when it has none.
    int lastSystemError() const { return m_lastSystemError; }
    bool isBusy() const { return m_state != State::Idle; }

Q_SIGNALS:
    void Connected();
    void HeadersReceived(const Runtime::InternetHeaders &headers, int httpStatus);
    // bytesReceived counts the body so far; totalBytes is the announced length or 0.
    // newData lies in the socket's own buffer: a handler that keeps it copies its bytes.
    void ReceiveProgress(qint64 bytesReceived, qint64 totalBytes, const QByteArray &newData);
    // Connect directly: the handler fills in credentials before the signal returns.
    // It is raised from a queued call with the server's connection already closed,
    // so the handler may ask the user in a modal dialog; the request goes again on
    // a new connection.
    void AuthenticationRequired(const Runtime::InternetHeaders &headers, Runtime::HTTPCredentials *credentials);
    void PageReceived(const QString &url, int httpStatus, const Runtime::InternetHeaders &headers,
                      const QByteArray &content);
    void DownloadComplete(const QString &url, int httpStatus, const Runtime::InternetHeaders &headers,
                          const QString &file);
    void Error(int code);

protected:
    // Hooks for subclasses that reshape the events; the defaults raise them as they are.
    virtual void handleHeaders(const InternetHeaders &headers, int httpStatus);
    virtual void handleError(int code);
    virtual void handleDownloadComplete(const QString &url, int httpStatus, const InternetHeaders &headers,
                                        const QString &file);
    // The server refused the credentials sent with this request; it is not asked again.
    // Called like AuthenticationRequired: queued, with the connection closed.
    virtual void handleCredentialsRefused(const InternetHeaders &headers);

    // True while the request whose event is being raised is still the current one:
    // a handler may have called Disconnect or started another request.
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    quint64 generation() const { return m_generation; }

private:
    // Sending: the request is being written. Finishing: the body is all in, and its file
    // is being closed on the file thread.
    enum class State { Idle, Connecting, Tunnelling, Sending, Headers, Body, AwaitingCredentials, Finishing };
    struct BodyFile;
    struct FileResult;
    enum class Method { Get, Head, Post };

    void start(Method method, const QString &url, const QString &file, bool intoFile);
    void waitFor(std::chrono::milliseconds timeout, const std::function<void()> &begin, bool *completed);
    void connectToServer();
    void onConnected();
    void onEncrypted();
    void onBytesWritten();
    void sendRequest();
    void onReadyRead();
    void onSocketError();
    void onDisconnected();
    bool readTunnelReply();
    bool readHeaders();
    bool headersComplete(QByteArray rest);
    bool beginBody();
    bool readBody(qint64 want);
    bool takeBody(qsizetype from);
    // Hands what the file has not had of the body to the file thread.
    void writeUnwritten();
    // The room a file's body buffer takes before its next hand-over, and letting it go.
    void holdFileRoom();
    void releaseFileRoom();
    void finish();
    void fileFinished(quint64 generation, const FileResult &result);
    void complete();
    void discardBody();
    void fail(int code, const QString &message, int systemError = 0);
    // Fails the request as the proxy's failure.
    void failAtProxy(int code, const QString &message);
    // Whether a failure now is the proxy's: the request goes through a proxy that was not
    // reached yet, or that has not sent the head of its own answer or tunnel reply.
    bool proxyAtFault() const;
    // The address as messages about its failures name it: through a proxy, with the proxy.
    QString shownTarget() const;
    // The proxy as messages name it: its host and port.
    QString proxyName() const;
    void failLater(int code, const QString &message);
    void dropConnection();
    void abandon();
    void resetResponse();
    QByteArray requestTarget() const;
    QByteArray hostHeader() const;
    void answerRefusal(quint64 current, const InternetHeaders &headers, bool refused);
    HTTPCredentials addressLogin() const;
    void repeatWithCredentials(const HTTPCredentials &credentials);
    QByteArray buildRequest() const;
    bool bodyExpected() const;

    State m_state = State::Idle;
    quint64 m_generation = 0;
    QTcpSocket *m_socket = nullptr;

    // The request.
    Method m_method = Method::Get;
    QString m_urlText;
    QString m_shownUrl; // without user name and password
    QUrl m_url;
    QString m_file;
    bool m_removeFileOnFailure = false;
    bool m_secure = false;
    bool m_viaProxy = false;
    bool m_reachedProxy = false;
    bool m_proxyFailed = false;
    QByteArray m_authorization;
    bool m_credentialsSent = false;
    QList<std::pair<QByteArray, QByteArray>> m_requestHeaders;
    QByteArray m_postBody;
    QByteArray m_postType;
    QList<QSslCertificate> m_extraCas;

    // The response.
    QByteArray m_headerBuffer;
    qsizetype m_scanFrom = 0;
    int m_status = 0;
    QByteArray m_reason;
    InternetHeaders m_headers;
    qint64 m_contentLength = -1;
    qint64 m_received = 0;
    // The body as it comes: the page, or the part of a file's body not yet handed to
    // the file thread.
    QByteArray m_page;
    // The file the body goes into: the target itself, or a temporary file (m_partFile)
    // that replaces it once complete. Written on the file thread, in order.
    std::shared_ptr<BodyFile> m_out;
    qint64 m_heldRoom = 0; // for m_page of a file's body, counted in what all sockets hold
    bool m_bodyHandedOver = false; // some of the body has gone to the file thread
    QString m_partFile;

    qint64 m_maxBody = kPictureBodyLimit;
    int m_lastError = 0;
    QString m_errorString;
    int m_lastSystemError = 0;
    std::function<void(bool)> m_waiter;
    std::chrono::milliseconds m_waitLimit{0};
    WaitClock m_waitClock;
    ProxySource m_proxySource;
};

} // namespace Runtime
