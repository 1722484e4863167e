#pragma once

#include <optional>
#include <vector>

#include <QByteArray>

#include "fixtures/scriptedserver.h"

// What may come between two answers of one date from a webcam, one row each, for every
// window that refreshes a picture. None of them gives a picture, so the second answer
// is unchanged against the first, as it is with nothing between ("nothing").
struct AnswerBetween
{
    const char *name;
    std::optional<Fixtures::Reply> reply; // none: nothing between
    bool failsTheDownload = false;        // ends as a failed download, not as an answer
};

inline const std::vector<AnswerBetween> &answersBetween()
{
    // Of another date, where one is given: the same date would be unchanged itself.
    static const QByteArray otherDate = "Last-Modified: Tue, 08 Dec 2026 10:00:00 GMT\r\n";
    static const std::vector<AnswerBetween> rows = {
        {"nothing", std::nullopt},
        {"an error page", Fixtures::Reply::ok("<html>Internal Server Error</html>", {}, 500)},
        {"an error page of another date", Fixtures::Reply::ok("<html>Internal Server Error</html>", otherDate, 500)},
        {"a page that is no picture", Fixtures::Reply::ok("<html>back soon</html>")},
        {"a download cut short",
         Fixtures::Reply::raw("HTTP/1.0 200 OK\r\n" + otherDate + "Content-Length: 5000\r\n\r\npartial"), true},
    };
    return rows;
}
