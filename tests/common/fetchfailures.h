#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "fixtures/localservers.h"
#include "shared/realeasyprefs.h"

// Downloads that fail before any answer comes, one row each, for every window that says
// such a failure where the user looks. Given the address of a webcam that answers, a
// row returns the address the window is given, and may set the machine up to fail
// meanwhile; endFetchFailure undoes that, so the next download brings a picture.
struct FetchFailure
{
    const char *name;
    std::function<QString(const QString &working)> setUp;
    bool isAddress = true; // false: words typed where an address goes
    bool atTheProxy = false; // the proxy failed: said in its own words, the webcam not blamed
};

inline QString refusedAddress()
{
    return QStringLiteral("http://127.0.0.1:%1/cam.jpg").arg(Fixtures::freeLocalPort());
}

inline const std::vector<FetchFailure> &fetchFailures()
{
    static const std::vector<FetchFailure> rows = {
        {"Refused", [](const QString &) { return refusedAddress(); }},
        // A name longer than a name may be: not found, without asking any server.
        {"HostNotFound",
         [](const QString &) {
             QString name;
             for (const char label : {'a', 'b', 'c', 'd', 'e'})
                 name += QString(60, QLatin1Char(label)) + u'.';
             return QStringLiteral("http://%1test/cam.jpg").arg(name);
         }},
        {"WordsThatAreNoAddress", [](const QString &) { return QStringLiteral("cam at harbour"); }, false},
        {"ProxyRefuses",
         [](const QString &working) {
             REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), true);
             REALEasyPrefs::SetPrefString(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
             REALEasyPrefs::SetPrefNumber(QStringLiteral("proxyPort"), Fixtures::freeLocalPort());
             return working;
         },
         true, true},
    };
    return rows;
}

// What a row set up is over: the next download goes straight to the webcam.
inline void endFetchFailure()
{
    REALEasyPrefs::SetPrefBoolean(QStringLiteral("UseProxy"), false);
}
