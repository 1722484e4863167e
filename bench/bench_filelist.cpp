#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "browser/cfilelist.h"

namespace {

// A library whose one folder "Cams" holds count link files, their names ending with the
// ending given. Under the folder named by OCULORA_BENCH_FOLDERS it is made once and
// kept, so that a fresh process can open it cold; without it, it lives in a temporary
// folder for this process.
class BigLibrary
{
public:
    static const BigLibrary &instance(int count, const QString &ending = {})
    {
        static std::vector<std::unique_ptr<BigLibrary>> made;
        for (const auto &library : made) {
            if (library->m_count == count && library->m_ending == ending)
                return *library;
        }
        made.push_back(std::unique_ptr<BigLibrary>(new BigLibrary(count, ending)));
        return *made.back();
    }

    QString root() const { return m_root; }
    QString folder() const { return m_root + QStringLiteral("Cams/"); }

private:
    BigLibrary(int count, const QString &ending)
        : m_count(count)
        , m_ending(ending)
    {
        const QString kept = qEnvironmentVariable("OCULORA_BENCH_FOLDERS");
        if (kept.isEmpty()) {
            m_temporary = std::make_unique<QTemporaryDir>();
            m_root = m_temporary->path() + u'/';
        } else {
            m_root = QDir(kept).filePath(QString::number(count) + ending) + u'/';
        }
        const QString done = m_root + QStringLiteral(".complete");
        if (QFile::exists(done))
            return;
        static const char *const places[] = {"Harbour", "market", "Bridge", "beach", "Airport", "old town",
                                             "Station", "ski slope"};
        QDir().mkpath(folder());
        for (int i = 0; i < count; ++i) {
            QFile f(folder() + QStringLiteral("%1 cam %2").arg(QLatin1String(places[i % 8])).arg(i) + ending);
            if (f.open(QIODevice::WriteOnly))
                f.write("http://127.0.0.1/cam.jpg\n2\n\n\nA webcam\n\n\n\n");
        }
        QFile(done).open(QIODevice::WriteOnly);
    }

    int m_count;
    QString m_ending;
    QString m_root;
    std::unique_ptr<QTemporaryDir> m_temporary;
};

// Opening the folder in a shown list, up to the list drawn with its rows.
void openFolder(benchmark::State &state, const QString &ending = {})
{
    const int count = int(state.range(0));
    const BigLibrary &library = BigLibrary::instance(count, ending);
    CFileList list;
    list.resize(300, 600);
    list.AddType(QStringLiteral("text"));
    list.Explore(library.root());
    list.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        list.setRowExpanded(0, true);
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (list.rowCount() != count + 1)
            state.SkipWithError("not every link file was listed");
        list.setRowExpanded(0, false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_FileListOpenFolder(benchmark::State &state)
{
    openFolder(state);
}
BENCHMARK(BM_FileListOpenFolder)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Every name ends like a picture's, as the names proposed for most addresses do: each
// file's first bytes are read to tell it from a picture.
void BM_FileListOpenFolderNamedLikePictures(benchmark::State &state)
{
    openFolder(state, QStringLiteral(".jpg"));
}
BENCHMARK(BM_FileListOpenFolderNamedLikePictures)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The first opening in the process: cold only when run alone in a fresh process, as
// bench/compare runs it.
void BM_FileListOpenFolderCold(benchmark::State &state)
{
    openFolder(state);
}
BENCHMARK(BM_FileListOpenFolderCold)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference: readdir, the names as text, and a sort without regard to case on
// case-folded keys made once per name; with heads, also the first 256 bytes of each file.
void readAndSort(benchmark::State &state, const QString &ending = {}, bool heads = false)
{
    const int count = int(state.range(0));
    const QByteArray folder = QFile::encodeName(BigLibrary::instance(count, ending).folder());
    for (auto _ : state) {
        std::vector<std::pair<QString, QString>> names; // key, name
        DIR *dir = ::opendir(folder.constData());
        if (!dir) {
            state.SkipWithError("cannot open the folder");
            break;
        }
        while (const dirent *d = ::readdir(dir)) {
            if (d->d_name[0] != '.') {
                QString name = QFile::decodeName(d->d_name);
                names.emplace_back(name.toCaseFolded(), std::move(name));
            }
        }
        ::closedir(dir);
        if (heads) {
            char head[256];
            for (const auto &[key, name] : names) {
                const int fd = ::open(QByteArray(folder + QFile::encodeName(name)).constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    benchmark::DoNotOptimize(::read(fd, head, sizeof head));
                    ::close(fd);
                }
            }
        }
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
        if (int(names.size()) != count)
            state.SkipWithError("not every link file was read");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_ReaddirSort(benchmark::State &state)
{
    readAndSort(state);
}
BENCHMARK(BM_ReaddirSort)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ReaddirSortHeads(benchmark::State &state)
{
    readAndSort(state, QStringLiteral(".jpg"), true);
}
BENCHMARK(BM_ReaddirSortHeads)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ReaddirSortCold(benchmark::State &state)
{
    readAndSort(state);
}
BENCHMARK(BM_ReaddirSortCold)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
