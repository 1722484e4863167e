#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "browser/cfilelist.h"

namespace {

constexpr int linkFileCount = 5000;

// A library whose one folder holds 5,000 link files, made once for every benchmark.
class BigLibrary
{
public:
    static const BigLibrary &instance()
    {
        static const BigLibrary library;
        return library;
    }

    QString root() const { return m_dir.path() + u'/'; }
    QString folder() const { return root() + QStringLiteral("Cams/"); }

private:
    BigLibrary()
    {
        static const char *const places[] = {"Harbour", "market", "Bridge", "beach", "Airport", "old town",
                                             "Station", "ski slope"};
        QDir().mkpath(folder());
        for (int i = 0; i < linkFileCount; ++i) {
            QFile f(folder() + QStringLiteral("%1 cam %2").arg(QLatin1String(places[i % 8])).arg(i));
            if (f.open(QIODevice::WriteOnly))
                f.write("http://127.0.0.1/cam.jpg\n2\n\n\nA webcam\n\n\n\n");
        }
    }

    QTemporaryDir m_dir;
};

// Opening the folder in a shown list, up to the list drawn with its rows.
void BM_FileListOpenFolder5000(benchmark::State &state)
{
    const BigLibrary &library = BigLibrary::instance();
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
        if (list.rowCount() != linkFileCount + 1)
            state.SkipWithError("not every link file was listed");
        list.setRowExpanded(0, false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * linkFileCount);
}
BENCHMARK(BM_FileListOpenFolder5000)->Unit(benchmark::kMillisecond);

// The reference: the shell listing and sorting the same folder, processes included.
void BM_LsSortReference5000(benchmark::State &state)
{
    const BigLibrary &library = BigLibrary::instance();
    const QString command = QStringLiteral("ls -f '%1' | sort >/dev/null").arg(library.folder());
    for (auto _ : state) {
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        if (!shell.waitForFinished(10000) || shell.exitCode() != 0)
            state.SkipWithError("ls | sort failed");
    }
    state.SetItemsProcessed(state.iterations() * linkFileCount);
}
BENCHMARK(BM_LsSortReference5000)->Unit(benchmark::kMillisecond);

} // namespace
