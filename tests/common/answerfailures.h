#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "fixtures/scriptedserver.h"

// Downloads that bring no picture once the webcam took the request, one row each, for
// every window that says what came until the next picture: an error answer, a redirect
// (never followed), a page in place of the picture, or silence until the watchdog gives
// the download up. Given the webcam's host ("127.0.0.1:port"), a row returns its words.
struct AnswerFailure
{
    const char *name;
    Fixtures::Reply reply;
    std::function<QString(const QString &host)> said;
};

// The watchdog's period the windows are given, so the silent row need not wait long.
inline constexpr int kSilenceMs = 300;

inline const std::vector<AnswerFailure> &answerFailures()
{
    static const std::vector<AnswerFailure> rows = {
        {"NotFound",
         Fixtures::Reply::raw("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nNot here."),
         [](const QString &host) -> QString { return host + QStringLiteral(" answered 404 Not Found."); }},
        {"ServerError", Fixtures::Reply::raw("HTTP/1.0 500 Internal Server Error\r\nContent-Length: 4\r\n\r\nOops"),
         [](const QString &host) -> QString { return host + QStringLiteral(" answered 500 Internal Server Error."); }},
        {"Redirect",
         Fixtures::Reply::raw("HTTP/1.0 302 Found\r\nLocation: /live/cam.jpg\r\nContent-Length: 5\r\n\r\nMoved"),
         [](const QString &host) -> QString {
             return QStringLiteral("%1 answered 302 Found, pointing to http://%1/live/cam.jpg.").arg(host);
         }},
        {"PageInPlaceOfAPicture", Fixtures::Reply::ok("<html>cam offline</html>", "Content-Type: text/html\r\n"),
         [](const QString &host) -> QString { return host + QStringLiteral(" answered with text/html, not a picture."); }},
        {"Silent", Fixtures::Reply::hanging(),
         [](const QString &host) -> QString { return QStringLiteral("No answer from %1 for %2 ms.").arg(host).arg(kSilenceMs); }},
    };
    return rows;
}
