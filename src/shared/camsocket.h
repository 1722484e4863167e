#pragma once

#include <QString>

#include "runtime/httpsocket.h"
#include "runtime/internetheaders.h"

// The program's download socket: an HTTP socket that goes through the proxy the
// preferences name at the start of each request, that Init prepares (referer, user
// agent, no-cache headers), that drops a picture unchanged since the last answer from
// the same host that its holder took as the picture (KeepAnswer), and that reduces
// failures to Error(102), the server cannot be reached or does not send a usable
// answer (a connection lost or refused, a name not found, an answer that is not HTTP
// or is over the caps, a failed secure connection or proxy, a proxy that could not
// reach the server), and Cancelled, anything else.
//
// Events: Connected, ReceiveProgress, AuthenticationRequired and PageReceived as the
// HTTP socket raises them; DownloadComplete; Error(102); Cancelled; NoChange;
// LoginFailed. HeadersReceived is kept to itself.
class CAMSocket final : public Runtime::HTTPSocket
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CAMSocket)

public:
    explicit CAMSocket(QObject *parent = nullptr);

    // Resets the socket and prepares the next requests. The proxy is the one the
    // preferences name now; every request reads them again as it starts.
    void Init(const QString &referer);
    void Init() { Init(QString()); }

    // A header of the last response since Init, empty when none arrived.
    QString GetHeaderVal(const QString &name) const;
    bool GotHeaders() const { return hasHeaders; }
    bool fileDone() const { return fileIsDone; }
    // The last download completed gave the webcam's picture: shown, or refused for what
    // the picture is. Its host and Last-Modified are kept, and a later answer that
    // carries the same is unchanged. Nothing else is kept: after an error page, a body
    // that is no picture or a failed download, the picture on show coming again is
    // still unchanged.
    void KeepAnswer();
    // The holder dropped the download under way, or the one completed, before its
    // picture was handled: KeepAnswer does not keep it.
    void ForgetAnswer();

    // Whether the base socket's error code is reported as Error(102).
    static bool isConnectionFailure(int code);

Q_SIGNALS:
    // Any failure that is not a connection failure (no file to write, an address
    // that cannot be fetched).
    void Cancelled();
    // The server refused the credentials sent with the request. The handler sets
    // *newCredentials when the user entered others; they are asked for through
    // AuthenticationRequired at the next request, never in a loop.
    void LoginFailed(bool *newCredentials);
    // The answer carries the same Last-Modified as the last one kept from the same
    // host: the socket has disconnected and no DownloadComplete follows. Holders
    // arm their refresh again here.
    void NoChange();

protected:
    void handleHeaders(const Runtime::InternetHeaders &headers, int httpStatus) override;
    void handleError(int code) override;
    void handleDownloadComplete(const QString &url, int httpStatus, const Runtime::InternetHeaders &headers,
                                const QString &file) override;
    void handleCredentialsRefused(const Runtime::InternetHeaders &headers) override;

private:
    Runtime::InternetHeaders myHeaders;
    bool hasHeaders = false;
    bool fileIsDone = false;
    // A response's host and Last-Modified.
    struct Answer {
        QString host;
        QString modified;
        bool known = false;
    };
    Answer kept;      // of the last picture the holder took (KeepAnswer)
    Answer arriving;  // of the answer whose body is coming
    Answer completed; // of the last download completed, until it is kept or forgotten
};
