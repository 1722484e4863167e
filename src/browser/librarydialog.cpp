/*
 * Base of the library's dialogs. The constructor fixes the library folder, starts the chosen
 * location there and prepares a 50 ms single-shot reselection timer. A subclass then builds the
 * header, location list and fields, calls showLocation, and ends with opened, which restores
 * stored bounds and starts the timer. m_locFolder follows the location list's selection, falling
 * back to the library folder, and nameAccepted checks names against it. The event filter refuses
 * ':' in the name field and records which marked field has focus for Select All; done stores the
 * bounds once.
 */
#include "browser/librarydialog.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSizeGrip>
#include <QTimer>

#include "app/prefwindow.h"
#include "app/utilidades.h"
#include "browser/cfilelist.h"
#include "browser/libraryfiles.h"
#include "browser/libraryname.h"
#include "controls/characterlimit.h"
#include "controls/gradientcanvas.h"
#include "controls/macfont.h"
#include "runtime/dialogseam.h"

LibraryDialog::LibraryDialog(const QString &libraryFolder, const QString &boundsKey, QWidget *parent)
    : QDialog(parent)
    , m_libraryFolder(LibraryFiles::itemPath(libraryFolder))
    , m_boundsKey(boundsKey)
    , m_locFolder(m_libraryFolder)
{
    setModal(true);
    setSizeGripEnabled(true);
    // The size grip exists only after setSizeGripEnabled has created it.
    if (auto *grip = findChild<QSizeGrip *>())
        grip->setAccessibleName(tr("Resize"));
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setSingleShot(true);
    // Started by opened; shortly after the dialog shows, it reselects m_locFolder in the list.
    m_timer1->setInterval(50);
    connect(m_timer1, &QTimer::timeout, this, &LibraryDialog::Timer1_Action);
}

QString LibraryDialog::locationFor(const QString &item, const QString &libraryFolder)
{
    if (item.isEmpty())
        return LibraryFiles::itemPath(libraryFolder);
    // A trailing '/' marks a folder row from a list; otherwise the disk decides. A file's own
    // parent is used, and the library folder when the item has none.
    if (item.endsWith(u'/') || LibraryFiles::isFolder(item))
        return LibraryFiles::itemPath(item);
    const QString parent = LibraryFiles::parentFolder(item);
    return parent.isEmpty() ? LibraryFiles::itemPath(libraryFolder) : parent;
}

void LibraryDialog::makeHeader(int width, const QIcon &icon, QPoint iconAt, const QString &title, QPoint titleAt)
{
    auto *band = new GradientCanvas(this);
    band->setObjectName(QStringLiteral("CPattern1"));
    // The band starts one pixel outside the top-left corner, and the 3002-pixel line spans the
    // dialog at any width it is resized to.
    band->setGeometry(-1, -1, width, 27);
    m_icono = new QLabel(band);
    m_icono->setObjectName(QStringLiteral("icono"));
    m_icono->setGeometry(iconAt.x(), iconAt.y(), 16, 16);
    // m_icono is assigned just above, so setHeaderIcon and setHeaderText work only after
    // makeHeader.
    setHeaderIcon(icon);
    m_icono->setAccessibleName(title);
    m_titleText = new QLabel(title, band);
    m_titleText->setObjectName(QStringLiteral("titleText"));
    m_titleText->setGeometry(titleAt.x(), titleAt.y() - 2, 296, 20);
    QFont titleFont = m_titleText->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(15);
    m_titleText->setFont(titleFont);
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setGeometry(-2, 25, 3002, 1);
    line->setAutoFillBackground(true);
    QPalette grey = line->palette();
    grey.setColor(QPalette::Window, QColor(191, 191, 191));
    line->setPalette(grey);
}

void LibraryDialog::setHeaderText(const QString &text)
{
    if (m_titleText)
        m_titleText->setText(text);
    if (m_icono)
        m_icono->setAccessibleName(text);
}

void LibraryDialog::setHeaderIcon(const QIcon &icon)
{
    if (m_icono)
        m_icono->setPixmap(icon.pixmap(16, 16));
}

void LibraryDialog::makeLocationList(QWidget *parent, const QRect &bounds)
{
    m_locList = new CFileList(parent);
    m_locList->setObjectName(QStringLiteral("LocList"));
    m_locList->setGeometry(bounds);
    m_locList->setAccessibleName(tr("File Location"));
    // No kind is registered: the list shows folders only. Its one top row is the library.
    m_locList->AddNewFolder(m_libraryFolder + u'/');
    connect(m_locList, &CFileList::FolderSelected, this, &LibraryDialog::LocList_FolderSelected);
    connect(m_locList, &CFileList::NoneSelected, this, &LibraryDialog::LocList_NoneSelected);
    connect(m_locList, &CFileList::FolderDoubleClicked, this, &LibraryDialog::LocList_FolderDoubleClicked);
}

void LibraryDialog::setUpNameField(QLineEdit *field)
{
    m_nameField = field;
    CharacterLimit::install(field, 31);
    // The filter here refuses ':'; trackFocus sees the name field and does not install it a second
    // time.
    field->installEventFilter(this);
    trackFocus(field);
}

void LibraryDialog::trackFocus(QWidget *field)
{
    if (field != m_nameField)
        field->installEventFilter(this);
    // Marks the field for eventFilter's focus bookkeeping behind EditSelectAll.
    field->setProperty("oculoraSelectAll", true);
}

void LibraryDialog::showLocation(const QString &location)
{
    if (m_locList) {
        // The list is opened down to the location before it is selected, so nested folders are
        // read and shown.
        m_locList->OpenFolderItem(location + u'/');
        m_locList->SelectFolderItem(location + u'/');
    }
    // Set after the list's selection events, which would make a location the list
    // cannot show the library folder.
    m_locFolder = location;
}

void LibraryDialog::opened()
{
    REALEasyPrefs::GetPrefWindow(m_boundsKey, this);
    m_timer1->start();
}

bool LibraryDialog::EditSelectAll()
{
    // The QPointer becomes null if the field is destroyed, so both casts then fail and false is
    // returned.
    if (auto *line = qobject_cast<QLineEdit *>(m_focusEditField.data())) {
        Utilidades::EditFieldSelectAll(line);
        return true;
    }
    if (auto *text = qobject_cast<QPlainTextEdit *>(m_focusEditField.data())) {
        text->selectAll();
        return true;
    }
    return false;
}

bool LibraryDialog::nameAccepted(const QString &name, const QString &editedItem, const QString &clashMessage,
                                 const QString &clashExplanation)
{
    const LibraryName::Problem problem = LibraryName::check(name);
    if (problem != LibraryName::Problem::None) {
        showNote(this, QStringLiteral("NameError"), tr("Invalid Name"), LibraryName::problemText(problem));
        return false;
    }
    // The clash is looked for in m_locFolder, the folder the item would go into.
    if (LibraryName::clashes(m_locFolder, name, editedItem)) {
        showNote(this, QStringLiteral("FileError"), clashMessage, clashExplanation);
        return false;
    }
    return true;
}

void LibraryDialog::showNote(QWidget *parent, const QString &objectName, const QString &message,
                             const QString &explanation, QMessageBox::Icon icon)
{
    // The message is both the window title and the main text.
    QMessageBox box(icon, message, message, QMessageBox::Ok, parent);
    box.setObjectName(objectName);
    box.setInformativeText(explanation);
    MacFont::fitTitle(box);
    box.setWindowModality(Qt::ApplicationModal);
    Runtime::DialogSeam::showModal(box);
}

void LibraryDialog::showFailure(QWidget *parent, const QString &objectName, const QString &title,
                                const QString &message, const QString &reason)
{
    QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, parent);
    box.setObjectName(objectName);
    box.setInformativeText(reason);
    MacFont::fitTitle(box);
    box.setWindowModality(Qt::ApplicationModal);
    Runtime::DialogSeam::showModal(box);
}

bool LibraryDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only a typed ':' in the name field is swallowed, with a beep; returning true keeps it from
    // the field.
    if (watched == m_nameField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->text() == u":") {
        Runtime::DialogSeam::beep();
        return true;
    }
    // FocusOut clears the record only when it comes from the recorded field, so a later FocusIn on
    // another field is not undone.
    if (watched->property("oculoraSelectAll").toBool()) {
        if (event->type() == QEvent::FocusIn)
            m_focusEditField = static_cast<QWidget *>(watched);
        else if (event->type() == QEvent::FocusOut && m_focusEditField == watched)
            m_focusEditField = nullptr;
    }
    return QDialog::eventFilter(watched, event);
}

void LibraryDialog::done(int result)
{
    // Stopped so the reselection cannot run on a closing dialog.
    m_timer1->stop();
    // Bounds are stored only on the first call, even if done runs twice.
    if (!m_boundsStored) {
        REALEasyPrefs::SetPrefWindow(m_boundsKey, this);
        m_boundsStored = true;
    }
    QDialog::done(result);
}

void LibraryDialog::Timer1_Action()
{
    if (m_locList)
        m_locList->SelectFolderItem(m_locFolder + u'/');
}

void LibraryDialog::LocList_FolderSelected(const QString &folder)
{
    const QString path = LibraryFiles::itemPath(folder);
    // A selected row that is not a folder on disk, such as one since removed, falls back to the
    // library folder.
    m_locFolder = LibraryFiles::isFolder(path) ? path : m_libraryFolder;
}

void LibraryDialog::LocList_NoneSelected()
{
    m_locFolder = m_libraryFolder;
}

void LibraryDialog::LocList_FolderDoubleClicked()
{
    const int row = m_locList->GetSelection();
    // A double-click toggles the selected row between expanded and collapsed.
    if (row >= 0)
        m_locList->setRowExpanded(row, !m_locList->isRowExpanded(row));
}
