#include "runtime/dialogseam.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>

#include "runtime/nativename.h"

namespace Runtime::DialogSeam {

namespace {
DialogScript *g_script = nullptr;
int g_modalDepth = 0;
}

DialogScript *script()
{
    return g_script;
}

void setScript(DialogScript *script)
{
    g_script = script;
}

int showModal(QDialog &dialog)
{
    ++g_modalDepth;
    const int result = g_script ? g_script->answerModal(dialog) : dialog.exec();
    --g_modalDepth;
    return result;
}

bool isShowingModal()
{
    return g_modalDepth > 0;
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    if (g_script)
        return g_script->answerFileChooser(caption, folder, false);
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    if (g_script)
        return g_script->answerFileChooser(caption, folder, true);
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &folder)
{
    if (g_script)
        return g_script->answerFileChooser(caption, folder, false);
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

QColor getColor(const QColor &initial, QWidget *parent, const QString &title)
{
    if (g_script)
        return g_script->answerColor(initial);
    return QColorDialog::getColor(initial, parent, title);
}

void beep()
{
    if (g_script) {
        g_script->beeped();
        return;
    }
    QApplication::beep();
}

bool openUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
        return false;
    if (g_script)
        return g_script->openedUrl(url);
    return QDesktopServices::openUrl(url);
}

bool openLocalFolder(const QString &path)
{
    if (g_script)
        return g_script->openedFolder(path);
    return QDesktopServices::openUrl(NativeName::fileUrl(path));
}

} // namespace Runtime::DialogSeam
