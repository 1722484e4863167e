#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "browser/cfilelist.h"

namespace {

// A library whose one folder "Cams" holds count link files. Under the folder named by
// OCULORA_BENCH_FOLDERS it is made once and kept, so that a fresh process can open it
// cold; without it, it lives in a temporary folder for this process.
class BigLibrary
{
public:
    static const BigLibrary &instance(int count)
    {
        static std::vector<std::unique_ptr<BigLibrary>> made;
        for (const auto &library : made) {
            if (library->m_count == count)
                return *library;
        }
        made.push_back(std::unique_ptr<BigLibrary>(new BigLibrary(count)));
        return *made.back();
    }

    QString root() const { return m_root; }
    QString folder() const { return m_root + QStringLiteral("Cams/"); }

private:
    explicit BigLibrary(int count)
        : m_count(count)
    {
        const QString kept = qEnvironmentVariable("OCULORA_BENCH_FOLDERS");
        if (kept.isEmpty()) {
            m_temporary = std::make_unique<QTemporaryDir>();
            m_root = m_temporary->path() + u'/';
        } else {
            m_root = QDir(kept).filePath(QString::number(count)) + u'/';
        }
        const QString done = m_root + QStringLiteral(".complete");
        if (QFile::exists(done))
            return;
        static const char *const places[] = {"Harbour", "market", "Bridge", "beach", "Airport", "old town",
                                             "Station", "ski slope"};
        QDir().mkpath(folder());
        for (int i = 0; i < count; ++i) {
            QFile f(folder() + QStringLiteral("%1 cam %2").arg(QLatin1String(places[i % 8])).arg(i));
            if (f.open(QIODevice::WriteOnly))
                f.write("http://127.0.0.1/cam.jpg\n2\n\n\nA webcam\n\n\n\n");
        }
        QFile(done).open(QIODevice::WriteOnly);
    }

    int m_count;
    QString m_root;
    std::unique_ptr<QTemporaryDir> m_temporary;
};

// Opening the folder in a shown list, up to the list drawn with its rows.
void openFolder(benchmark::State &state)
{
    const int count = int(state.range(0));
    const BigLibrary &library = BigLibrary::instance(count);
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

// The first opening in the process: cold only when run alone in a fresh process, as
// bench/compare runs it.
void BM_FileListOpenFolderCold(benchmark::State &state)
{
    openFolder(state);
}
BENCHMARK(BM_FileListOpenFolderCold)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference: readdir, the names as text, and a sort without regard to case on
// case-folded keys made once per name.
void readAndSort(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QByteArray folder = QFile::encodeName(BigLibrary::instance(count).folder());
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

void BM_ReaddirSortCold(benchmark::State &state)
{
    readAndSort(state);
}
BENCHMARK(BM_ReaddirSortCold)->Arg(5000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
