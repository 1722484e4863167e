#include "runtime/pngreader.h"

#include <future>
#include <vector>

#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QSet>

namespace Runtime {

namespace {

struct Preloaded
{
    QSet<QString> fileNames;
    std::shared_future<QHash<QString, QImage>> read;
};

QMutex &preloadMutex()
{
    static QMutex mutex;
    return mutex;
}

// Every preload started, each a reading of its folders.
std::vector<Preloaded> &preloads()
{
    static std::vector<Preloaded> started;
    return started;
}

QImage readFile(const QString &fileName)
{
    QImageReader reader(fileName, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

QImage readPng(const QString &fileName)
{
    std::vector<Preloaded> started;
    {
        const QMutexLocker locker(&preloadMutex());
        started = preloads();
    }
    for (const Preloaded &preload : started) {
        if (preload.fileNames.contains(fileName))
            return preload.read.get().value(fileName);
    }
    return readFile(fileName);
}

void preloadPngFolders(const QStringList &folders)
{
    Preloaded preload;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files))
            preload.fileNames.insert(dir.filePath(name));
    }
    preload.read = std::async(std::launch::async, [fileNames = preload.fileNames] {
                       QHash<QString, QImage> read;
                       for (const QString &fileName : fileNames)
                           read.insert(fileName, readFile(fileName));
                       return read;
                   }).share();
    const QMutexLocker locker(&preloadMutex());
    preloads().push_back(std::move(preload));
}

} // namespace Runtime
