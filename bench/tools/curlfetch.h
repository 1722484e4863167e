#pragma once

// What the plain viewers of bench/compare share: libcurl fetching one address into a
// new temporary file, as a viewer without the program's socket would.

#include <cstdio>

#include <curl/curl.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QTemporaryFile>

namespace Bench {

class CurlFetch
{
public:
    CurlFetch(const QByteArray &url, const char *tool)
        : m_url(url), m_tool(tool), m_curl(curl_easy_init())
    {
        curl_easy_setopt(m_curl, CURLOPT_URL, m_url.constData());
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &CurlFetch::write);
    }
    ~CurlFetch() { curl_easy_cleanup(m_curl); }
    CurlFetch(const CurlFetch &) = delete;
    CurlFetch &operator=(const CurlFetch &) = delete;

    // Opens the file, fetches into it and closes it. A failed fetch is said and ends the
    // run with status 1: a measure on a missing picture would mean nothing.
    bool into(QTemporaryFile &file)
    {
        if (!file.open())
            return false;
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &file);
        if (curl_easy_perform(m_curl) != CURLE_OK) {
            failed();
            return false;
        }
        file.close();
        return true;
    }

    // Opens the file and readies the fetch into it for a caller that runs it itself (with
    // libcurl's multi interface); null when the file does not open.
    CURL *readyInto(QTemporaryFile &file)
    {
        if (!file.open())
            return nullptr;
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &file);
        return m_curl;
    }

    void failed()
    {
        std::fprintf(stderr, "%s: the fetch failed\n", m_tool);
        QCoreApplication::exit(1);
    }

private:
    static size_t write(char *data, size_t size, size_t count, void *file)
    {
        return size_t(static_cast<QFile *>(file)->write(data, qint64(size * count)));
    }

    QByteArray m_url;
    const char *m_tool;
    CURL *m_curl;
};

} // namespace Bench
