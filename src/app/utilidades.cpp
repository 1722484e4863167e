/*
 * Helpers shared by several windows, each working on its own: selecting all of an edit field's
 * text, revealing a file through the freedesktop file manager over D-Bus, changing a window's
 * opacity, placement and click-through flags, a modal notice, and two path functions. The
 * select-all functions and RefusesSelectAll read one dynamic property, and SetRefusesSelectAll is
 * the only writer of that property. The one-argument RevealFileFinder picks the session bus when
 * one is available, or else a connection that is not connected.
 */
#include "app/utilidades.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextEdit>
#include <QUrl>
#include <QWidget>

#include "app/app.h"
#include "app/linkopener.h"
#include "app/moviesupport.h"
#include "app/screenplacement.h"
#include "app/sessionbus.h"
#include "runtime/dialogseam.h"
#include "runtime/nativename.h"

namespace Utilidades {

void EditFieldSelectAll(QLineEdit *field)
{
    // Masked line edits and flagged ones keep their selection, and a null field is ignored. At
    // most 32000 characters are selected: a 40000-character text gets the range 0 to 32000.
    if (field && !RefusesSelectAll(field))
        field->setSelection(0, int(qMin<qsizetype>(field->text().size(), 32000)));
}

void EditFieldSelectAll(QTextEdit *field)
{
    if (!field)
        return;
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(0);
    // characterCount includes the closing paragraph separator, hence the minus one: "abc" gives 4,
    // so positions 0 to 3 are selected with the anchor kept at 0.
    cursor.setPosition(qMin(field->document()->characterCount() - 1, 32000), QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
}

namespace {
constexpr const char *kRefusesSelectAll = "oculoraRefusesSelectAll";
}

bool RefusesSelectAll(const QWidget *widget)
{
    const auto *line = qobject_cast<const QLineEdit *>(widget);
    // Only line edits can refuse, so any other widget, a QTextEdit included, gives false.
    return line && (line->echoMode() != QLineEdit::Normal || line->property(kRefusesSelectAll).toBool());
}

void SetRefusesSelectAll(QLineEdit *field)
{
    field->setProperty(kRefusesSelectAll, true);
}

int GetSysVersion()
{
    // A constant: the same number comes back on every system.
    return 1049;
}

bool IsQTInstalled()
{
    return MovieSupport::canWriteMovies();
}

void RevealFileFinder(const QString &path)
{
    // Without a session bus there is no file manager to ask: the folder opens instead.
    RevealFileFinder(path, SessionBus::available() ? QDBusConnection::sessionBus()
                                                    : QDBusConnection(QStringLiteral("no session bus")));
}

void RevealFileFinder(const QString &path, const QDBusConnection &bus)
{
    // By its bytes: the name may not be UTF-8.
    const QString absolute = QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QFileInfo(path).absoluteFilePath();
    const QUrl item = Runtime::NativeName::fileUrl(absolute);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty here; the URI goes out
    // in its encoded form.
    call << QStringList{QString::fromLatin1(item.toEncoded())} << QString();
    // Blocks for up to 3000 ms; an error reply or a timeout is not a ReplyMessage, so it leads to
    // the folder fallback.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    // The parent folder: "/home/u/a.jpg" gives "/home/u"; for "/a.jpg" the slash is at 0, and qMax
    // keeps one character, "/".
    LinkOpener::openFolder(absolute.left(qMax(1, absolute.lastIndexOf(u'/'))));
}

void SetRBWindowAlpha(QWidget *window, double opacity)
{
    if (window)
        window->setWindowOpacity(qBound(0.0, opacity, 1.0));
}

void SetWindowOnScreen(QWidget *window)
{
    if (window && window->isVisible())
        placeWindow(window);
}

void SetWindowIgnoreClicks(QWidget *window, bool ignore)
{
    if (!window)
        return;
    const bool wasVisible = window->isVisible();
    // Changing the flags of a shown Qt window hides it, so a window that was visible before is
    // shown again.
    window->setWindowFlag(Qt::WindowTransparentForInput, ignore);
    window->setWindowFlag(Qt::WindowDoesNotAcceptFocus, ignore);
    if (wasVisible)
        window->show();
}

void NotImplemented()
{
    QMessageBox box(QMessageBox::Information, QString(), QObject::tr("Feature Not Implemented"), QMessageBox::Ok,
                    App::dialogParent());
    box.setObjectName(QStringLiteral("NotImplemented"));
    box.setInformativeText(QObject::tr("The feature you've requested is not yet implemented, note that this "
                                       "is a prerelease version."));
    Runtime::DialogSeam::showModal(box);
}

QString ShortName(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    const QString last = name.section(u'.', -1);
    if (!name.contains(u'.'))
        return name;
    const qsizetype at = name.indexOf(u'.' + last, 0, Qt::CaseInsensitive);
    // The first case-insensitive match of "." plus the last extension is cut: in "photo.tar.gz"
    // the last part is "gz", found at 9, which gives "photo.tar".
    if (at >= 0)
        name.remove(at, last.size() + 1);
    return name;
}

bool IsEqualTo(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    const QFileInfo first(a), second(b);
    // When both paths exist, their canonical paths resolve links and "..". Otherwise only the
    // cleaned absolute paths are compared, and relative paths are taken against the current
    // folder.
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return QDir::cleanPath(first.absoluteFilePath()) == QDir::cleanPath(second.absoluteFilePath());
}

} // namespace Utilidades
