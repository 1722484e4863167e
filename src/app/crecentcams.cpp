#include "app/crecentcams.h"

#include <QDir>
#include <QFile>

#include "app/app.h"
#include "app/menubar.h"
#include "runtime/atomicfile.h"
#include "runtime/linereader.h"
#include "runtime/textcodec.h"
#include "shared/leadingnumber.h"

namespace {
constexpr int kLinesPerRecord = 9;
// A real list is a few kilobytes.
constexpr qint64 kMaxFileSize = 1024 * 1024;
} // namespace

CRecentCams::CRecentCams(const QString &folder) : m_folder(folder)
{
    if (MenuItem *separator = Menu()->item(QStringLiteral("GoMenu"), 0))
        separator->setVisible(false);
    ReadRecentFile();
}

QString CRecentCams::filePath() const
{
    return QDir(m_folder).filePath(QLatin1String(kFileName));
}

void CRecentCams::AddWebcam(const CWebCamPtr &cam)
{
    if (!cam)
        return;
    for (qsizetype k = 0; k < goList.size(); ++k) {
        if (goList.at(k)->wcURL.compare(cam->wcURL, Qt::CaseInsensitive) != 0)
            continue;
        if (k == 0)
            return;
        goList.removeAt(k);
        break;
    }
    goList.prepend(cam);
    while (goList.size() > kMaxEntries)
        goList.removeLast();
    SetupMenu();
    EnableMenuItems();
}

void CRecentCams::SetupMenu()
{
    MenuBar *bar = Menu();
    bar->removeElements(QStringLiteral("GoMenu"));
    if (MenuItem *separator = bar->item(QStringLiteral("GoMenu"), 0))
        separator->setVisible(!goList.isEmpty());
    for (const CWebCamPtr &cam : std::as_const(goList)) {
        MenuItem *element = bar->_InstallClone(QStringLiteral("GoMenu"));
        if (!element)
            break;
        element->setText(cam->wcName);
        element->setVisible(true);
    }
}

void CRecentCams::EnableMenuItems()
{
    if (goList.isEmpty())
        return;
    MenuBar *bar = Menu();
    if (MenuItem *clear = bar->item(QStringLiteral("GoClearRecent")))
        clear->setEnabled(true);
    for (int i = 1; i <= count(); ++i) {
        if (MenuItem *element = bar->item(QStringLiteral("GoMenu"), i))
            element->setEnabled(true);
    }
}

void CRecentCams::ClearRecent()
{
    goList.clear();
    SetupMenu();
    EnableMenuItems();
}

void CRecentCams::GoWebCam(int i)
{
    const CWebCamPtr cam = entry(i);
    App *app = App::instance();
    if (cam && app)
        app->ViewWebCam(cam);
}

bool CRecentCams::SaveRecentFile(QString *error)
{
    const QString path = filePath();
    if (goList.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            if (error)
                *error = QStringLiteral("cannot remove %1").arg(path);
            return false;
        }
        return true;
    }
    QStringList lines;
    lines.reserve(1 + kLinesPerRecord * goList.size());
    lines << QString::number(goList.size());
    for (const CWebCamPtr &cam : std::as_const(goList)) {
        lines << cam->wcName << cam->wcURL << QString::number(cam->wcRate) << cam->wcUserID << cam->wcPass
              << cam->wcInfo << cam->wcEmail << cam->wcICQ << cam->wcReferer;
    }
    return Runtime::writeTextLines(path, lines, Runtime::Encoding::MacRoman, Runtime::FileAccess::Private, error);
}

void CRecentCams::ReadRecentFile()
{
    const QString path = filePath();
    QByteArray data;
    if (!QFile::exists(path))
        return;
    QString error;
    if (!Runtime::readWholeFile(path, &data, kMaxFileSize, &error)) {
        qWarning("Oculora: cannot read the recent list: %s", qUtf8Printable(error));
        return;
    }
    Runtime::LineReader reader(data);
    const auto line = [&reader] { return Runtime::fromMacRoman(reader.readLine()); };
    // The count says how many records follow; a file cut short ends the list early.
    const qint32 count = qBound(0, Utilidades::leadingNumber(line()), kMaxEntries);
    for (qint32 k = 0; k < count && !reader.atEnd(); ++k) {
        auto cam = std::make_shared<CWebCam>();
        cam->wcName = line();
        cam->wcURL = line();
        cam->wcRate = Utilidades::leadingNumber(line());
        cam->wcUserID = line();
        cam->wcPass = line();
        cam->wcInfo = line();
        cam->wcEmail = line();
        cam->wcICQ = line();
        cam->wcReferer = line();
        goList.append(std::move(cam));
    }
    SetupMenu();
}
