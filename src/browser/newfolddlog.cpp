/*
 * Builds and runs a modal dialog that asks for a folder name and a place in the library, then
 * makes that folder there. The constructor lays out the widgets, connects the buttons and the name
 * field, and sets the title and OK button from the still empty name. NewFolder shows the proposed
 * location, runs the dialog and returns the path that okBut_Action stored, but only when OK went
 * through. A refused name or a folder that cannot be made leaves the dialog open for another try,
 * while Cancel rejects it.
 */
#include "browser/newfolddlog.h"

#include <QGroupBox>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "app/app.h"
#include "browser/cfilelist.h"
#include "browser/libraryfiles.h"
#include "controls/controlresources.h"
#include "controls/edgelocks.h"
#include "runtime/dialogseam.h"

NewFoldDlog::NewFoldDlog(const QString &libraryFolder, QWidget *parent)
    : LibraryDialog(libraryFolder, QStringLiteral("NewFolderDlog"), parent)
{
    setObjectName(QStringLiteral("NewFoldDlog"));
    resize(350, 285);
    setMinimumSize(350, 285);

    m_okBut = new QPushButton(tr("OK"), this);
    m_okBut->setObjectName(QStringLiteral("okBut"));
    m_okBut->setGeometry(248, 256, 80, 24);
    m_okBut->setDefault(true);
    m_okBut->setEnabled(false);
    EdgeLocks::set(m_okBut, {false, false, true, true});

    makeHeader(352,
               ControlResources::colorIconOr(
                   403, QIcon::fromTheme(QStringLiteral("folder-new"), style()->standardIcon(QStyle::SP_FileDialogNewFolder))),
               {9, 5}, tr("New Folder"), {34, 7});

    QFont bold = font();
    bold.setBold(true);
    auto *nameBox = new QGroupBox(tr("Folder &Name"), this);
    nameBox->setObjectName(QStringLiteral("GroupBox1"));
    nameBox->setGeometry(8, 33, 335, 47);
    nameBox->setFont(bold);
    EdgeLocks::set(nameBox, {true, true, true, false});

    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("PushButton2"));
    cancel->setGeometry(156, 256, 80, 24);
    cancel->setAutoDefault(false);
    EdgeLocks::set(cancel, {false, false, true, true});

    auto *locationBox = new QGroupBox(tr("Folder &Location"), this);
    locationBox->setObjectName(QStringLiteral("GroupBox2"));
    locationBox->setGeometry(8, 84, 335, 161);
    locationBox->setFont(bold);
    EdgeLocks::set(locationBox, {true, true, true, true});

    m_nameField = new QLineEdit(nameBox);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setGeometry(14, 20, 306, 22);
    m_nameField->setFont(QFont());
    EdgeLocks::set(m_nameField, {true, true, true, false});
    setUpNameField(m_nameField);

    makeLocationList(locationBox, {12, 20, 313, 132});
    LocList()->setFont(QFont());
    EdgeLocks::set(LocList(), {true, true, true, true});

    connect(m_okBut, &QPushButton::clicked, this, &NewFoldDlog::okBut_Action);
    connect(cancel, &QPushButton::clicked, this, &NewFoldDlog::PushButton2_Action);
    connect(m_nameField, &QLineEdit::textChanged, this, &NewFoldDlog::nameField_TextChange);
    // Run once by hand so the title already reads as an untitled folder before anything is typed,
    // since textChanged fires only on a change.
    nameField_TextChange();
    opened();
}

QString NewFoldDlog::NewFolder(const QString &parent)
{
    showLocation(locationFor(parent, libraryFolder()));
    m_nameField->setFocus();
    Runtime::DialogSeam::showModal(*this);
    // Should the modal run return with the dialog still shown, it is closed as rejected so it does
    // not stay on screen.
    if (isVisible())
        done(Rejected);
    // m_made and the OK flag are set together only on success, so a cancel or close returns empty.
    return okPressed() ? m_made : QString();
}

void NewFoldDlog::okBut_Action()
{
    const QString name = m_nameField->text();
    if (!nameAccepted(name, {}, tr("New Folder"),
                      tr("A folder or a webcam file with the same name already exists in the chosen location.")))
        return;
    QString error;
    // makeFolder gives the path of the folder made, or empty with the reason in error.
    const QString made = LibraryFiles::makeFolder(locFolder(), name, &error);
    if (made.isEmpty()) {
        qWarning("Cannot make the folder %s in %s: %s", qPrintable(name), qPrintable(locFolder()),
                 qPrintable(error));
        showFailure(this, QStringLiteral("FolderError"), tr("New Folder"),
                    tr("The folder '%1' could not be made in the chosen location.").arg(name), error);
        // Returning without accept keeps the dialog open so the user can pick another name or
        // place.
        return;
    }
    // The result and the OK flag are set before accept, because NewFolder reads them as soon as
    // the modal run returns.
    m_made = made;
    setOkPressed(true);
    accept();
}

void NewFoldDlog::PushButton2_Action()
{
    reject();
}

void NewFoldDlog::nameField_TextChange()
{
    const QString name = m_nameField->text();
    setWindowTitle(App::GetQuoted(name.isEmpty() ? tr("Untitled") : name) + tr(" Folder"));
    // OK stays disabled while the name is empty, so an empty name never reaches okBut_Action
    // through the button.
    m_okBut->setEnabled(!name.isEmpty());
}
