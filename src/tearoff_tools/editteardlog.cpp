/*
 * Edits a torn-off webcam's settings in a four-tab dialog and renames its tear file when the name
 * changes. The constructor places every field from one of two Layout records, picked by style.
 * EditTearCam copies the window's values into the fields and runs the dialog modally. After OK it
 * renames the tear file and writes the fields back into the window. okbut_Action validates, then
 * ends the modal run through the base QDialog::done, which hides the dialog but leaves the fields
 * readable. EditTearCam calls the overridden done afterwards, and that override stores the bounds
 * at most once per dialog.
 */
#include "tearoff_tools/editteardlog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

#include "app/alerta.h"
#include "app/app.h"
#include "app/prefwindow.h"
#include "app/utilidades.h"
#include "controls/characterlimit.h"
#include "controls/labelledcombobox.h"
#include "runtime/credentials.h"
#include "runtime/dialogseam.h"
#include "shared/tearfile.h"
#include "shared/utilidades.h"
#include "tearoff_tools/tearrename.h"
#include "tearoff_tools/teartoolwindow.h"

namespace {

// Geometry of one form: the sheet's, or the compact one of the older dialog.
struct Layout
{
    // Size of the whole dialog; the OK and Cancel buttons are placed from its bottom and right
    // edges.
    QSize size;
    // Height handed to makeHeader for the top strip.
    int header;
    // Geometry of the tab widget; its width also sets the width of every field.
    QRect tabs;
    // Width of each right-aligned label, drawn 4 pixels in from a page's left edge.
    int labelWidth;
    // Left edge of each field within its page.
    int fieldLeft;
    // Width shared by OK and Cancel.
    int buttonWidth;
};

// Example: the field width is 367 - 88 - 14 = 265, OK sits at x 387 - 10 - 80 = 297 and y 263 - 34
// = 229, and Cancel sits at 297 - 10 - 80 = 207.
constexpr Layout kSheet{{387, 263}, 26, {10, 34, 367, 188}, 80, 88, 80};
// Example: the field width is 333 - 78 - 14 = 241, and OK sits at x 349 - 10 - 60 = 279 and y 236
// - 34 = 202.
constexpr Layout kOlder{{349, 236}, 26, {8, 32, 333, 168}, 72, 78, 60};

// The rate menu's rows: the seven periods, a separator, "Immediately", a separator
// and "Stopped"; the row number is the refresh-rate index.
void fillRates(QComboBox *menu)
{
    menu->addItems({QObject::tr("15 Seconds"), QObject::tr("30 Seconds"), QObject::tr("1 Minute"),
                    QObject::tr("2 Minutes"), QObject::tr("5 Minutes"), QObject::tr("15 Minutes"),
                    QObject::tr("30 Minutes")});
    // Separators take rows of their own, so "Immediately" lands on row 8 and "Stopped" on row 10,
    // matching kImmediately and kStopped.
    menu->insertSeparator(7);
    menu->addItem(QObject::tr("Immediately"));
    menu->insertSeparator(9);
    menu->addItem(QObject::tr("Stopped"));
}

// Accepts only rows that hold an item: rows 0–6, 8 and 10. A stored 7, 9 or out-of-range rate (for
// example 12) makes EditTearCam show row 0 instead.
bool choosableRate(int rate)
{
    return (rate >= 0 && rate <= 6) || rate == EditTearDlog::kImmediately || rate == EditTearDlog::kStopped;
}

} // namespace

EditTearDlog::EditTearDlog(QWidget *window, Style style)
    : ToolSheet(window, style == Style::Sheet ? Presentation::Sheet : Presentation::Dialog), m_style(style)
{
    setObjectName(style == Style::Sheet ? QStringLiteral("EditTearDlog") : QStringLiteral("EditTearDlog9"));
    setWindowTitle(tr("Edit Webcam"));
    const Layout &layout = style == Style::Sheet ? kSheet : kOlder;
    // The older dialog takes the size it was last closed at.
    if (style == Style::Sheet)
        setFixedSize(layout.size);
    else
        resize(layout.size);

    m_tabPanel1 = new QTabWidget(this);
    m_tabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    m_tabPanel1->setGeometry(layout.tabs);
    QWidget *info = new QWidget;
    QWidget *connection = new QWidget;
    QWidget *contact = new QWidget;
    QWidget *login = new QWidget;
    // The tab order Info, Connection, Contact, Password fixes the indices 0–3 that
    // TabPanel1_Change and okbut_Action rely on.
    m_tabPanel1->addTab(info, QIcon::fromTheme(QStringLiteral("dialog-information")), tr("&Info"));
    m_tabPanel1->addTab(connection, QIcon::fromTheme(QStringLiteral("network-wired")), tr("&Connection"));
    m_tabPanel1->addTab(contact, QIcon::fromTheme(QStringLiteral("mail-message")), tr("Con&tact"));
    m_tabPanel1->addTab(login, QIcon::fromTheme(QStringLiteral("dialog-password")), tr("Pass&word"));

    const int buttonTop = layout.size.height() - 34;
    m_okbut = new QPushButton(tr("OK"), this);
    m_okbut->setObjectName(QStringLiteral("okbut"));
    m_okbut->setGeometry(layout.size.width() - 10 - layout.buttonWidth, buttonTop, layout.buttonWidth, 24);
    m_okbut->setDefault(true);
    // Only urlField_TextChange enables it, once both the name and the URL hold text.
    m_okbut->setEnabled(false);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("PushButton2"));
    cancel->setGeometry(m_okbut->x() - 10 - layout.buttonWidth, buttonTop, layout.buttonWidth, 24);
    // Without auto-default, Return keeps going to OK even while Cancel has the focus.
    cancel->setAutoDefault(false);

    makeHeader(layout.header,
               QIcon::fromTheme(QStringLiteral("document-edit"), QWidget::style()->standardIcon(QStyle::SP_FileDialogDetailedView)),
               {22, 16}, tr("Edit Torn Off Cam"));

    // Leaves a 14-pixel margin at the right of each page.
    const int fieldWidth = layout.tabs.width() - layout.fieldLeft - 14;
    // The lambdas capture page and row by reference, so each one places its widget on the current
    // page at the current height and then advances row.
    int row = 0;
    QWidget *page = nullptr;
    const auto label = [&](const char *name, const QString &text, int height = 16) {
        auto *result = new QLabel(text, page);
        result->setObjectName(QLatin1String(name));
        // The label's top is 3 pixels below its field's top (12 against 9), which lines up their
        // text.
        result->setGeometry(4, 12 + row, layout.labelWidth, height);
        result->setAlignment(Qt::AlignRight | Qt::AlignTop);
        return result;
    };
    const auto lineField = [&](const char *name) {
        auto *field = new QLineEdit(page);
        field->setObjectName(QLatin1String(name));
        field->setGeometry(layout.fieldLeft, 9 + row, fieldWidth, 22);
        // A 22-pixel field plus an 8-pixel gap.
        row += 30;
        return field;
    };
    const auto textField = [&](const char *name, int height) {
        auto *field = new QPlainTextEdit(page);
        field->setObjectName(QLatin1String(name));
        field->setGeometry(layout.fieldLeft, 9 + row, fieldWidth, height);
        field->setTabChangesFocus(true);
        // Example (sheet): the URL field starts at 9 + 30 = 39, and row becomes 30 + 65 + 8 = 103,
        // which puts the Referer field at y 112.
        row += height + 8;
        return field;
    };

    page = info;
    row = 0;
    // Each label names its field to a screen reader, the address on one line.
    QLabel *nameLabel = label("StaticText1", tr("&Name:"));
    nameLabel->setBuddy(m_nameField = lineField("nameField"));
    QLabel *infoLabel = label("StaticText5", tr("In&fo:"));
    infoLabel->setBuddy(m_infoField = textField("infoField", style == Style::Sheet ? 110 : 94));

    page = connection;
    row = 0;
    QLabel *rateLabel = label("StaticText6", tr("Up&date:"));
    // Named by its label, not by the row it shows.
    m_rateMenu = new LabelledComboBox(page);
    rateLabel->setBuddy(m_rateMenu);
    m_rateMenu->setObjectName(QStringLiteral("rateMenu"));
    // The rate menu is placed by hand at row 0, so row is advanced separately below.
    m_rateMenu->setGeometry(layout.fieldLeft, 9, 130, 22);
    fillRates(m_rateMenu);
    row += 30;
    // "Picture'sURL:" on the two lines it wraps into.
    QLabel *urlLabel = label("StaticText2", tr("&Picture's\nURL:"), 30);
    urlLabel->setBuddy(m_urlField = textField("urlField", style == Style::Sheet ? 65 : 56));
    // The mnemonic mark and the line break are removed, so "&Picture's\nURL:" is read as
    // "Picture's URL:".
    m_urlField->setAccessibleName(urlLabel->text().replace(u'\n', u' ').remove(u'&'));
    QLabel *refLabel = label("StaticText9", tr("&Referer:"));
    refLabel->setBuddy(m_refField = lineField("refField"));

    page = contact;
    row = 0;
    QLabel *emailLabel = label("StaticText3", tr("&Email:"));
    emailLabel->setBuddy(m_emailField = lineField("emailField"));
    QLabel *icqLabel = label("StaticText4", tr("IC&Q#:"));
    icqLabel->setBuddy(m_icqField = lineField("icqField"));

    page = login;
    row = 0;
    QLabel *userLabel = label("StaticText8", tr("&User Name:"));
    userLabel->setBuddy(m_userNameField = lineField("userNameField"));
    QLabel *passwordLabel = label("StaticText7", tr("Pa&ssword:"));
    passwordLabel->setBuddy(m_passwordField = lineField("passwordField"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    // The login's two fields offer no Select All, the password's masked or not.
    Utilidades::SetRefusesSelectAll(m_userNameField);

    // A longer stored name is shown whole and may be shortened, never cut behind the
    // user's back.
    CharacterLimit::install(m_nameField, kNameLimit);
    // eventFilter swallows the ':' key in the name.
    m_nameField->installEventFilter(this);

    connect(m_tabPanel1, &QTabWidget::currentChanged, this, &EditTearDlog::TabPanel1_Change);
    connect(m_okbut, &QPushButton::clicked, this, &EditTearDlog::okbut_Action);
    connect(cancel, &QPushButton::clicked, this, &EditTearDlog::PushButton2_Action);
    // A name edit reruns the OK check as well as retitling the window.
    connect(m_nameField, &QLineEdit::textChanged, this, &EditTearDlog::nameField_TextChange);
    connect(m_urlField, &QPlainTextEdit::textChanged, this, &EditTearDlog::urlField_TextChange);

    // Only the older style restores its saved bounds, but done stores them for both styles.
    if (style == Style::Older)
        REALEasyPrefs::GetPrefWindow(QLatin1String(kBoundsKey), this);
    // Timer2: the dialog comes to the front once it is up.
    QTimer::singleShot(25, this, [this] {
        raise();
        activateWindow();
    });
}

// m_oldName and m_ownTearFile hold the state from before editing. okbut_Action compares against
// them before closing, and this method compares again after.
bool EditTearDlog::EditTearCam(TearToolWindow &w)
{
    TearToolFields fields = w.toolFields();
    m_oldName = w.toolTitle();
    m_ownTearFile = w.toolTearFile();
    CharacterLimit::of(m_nameField)->setTextWhole(m_oldName);
    m_urlField->setPlainText(fields.url);
    // A rate that is not a choosable row shows as row 0, and row 0 is written back on OK.
    m_rateMenu->setCurrentIndex(choosableRate(fields.currRate) ? fields.currRate : 0);
    // With no stored credentials, both login fields stay empty.
    if (!fields.camPass.isEmpty()) {
        m_userNameField->setText(Credentials::user(fields.camPass));
        m_passwordField->setText(Credentials::password(fields.camPass));
    }
    m_infoField->setPlainText(fields.camInfo);
    m_emailField->setText(fields.camEmail);
    m_icqField->setText(fields.camICQ);
    m_refField->setText(fields.camReferer);
    m_tabPanel1->setCurrentIndex(0);
    m_nameField->setFocus();

    if (!runModal())
        return false;
    // Cancel already called done, which hid the dialog. Any other way of leaving without OK closes
    // it here, so the bounds are still stored.
    if (!m_okPressed) {
        if (isVisible())
            done(Rejected);
        return false;
    }

    const QString name = m_nameField->text();
    // A change of letter case only is neither renamed nor written as the window's title.
    if (name.compare(m_oldName, Qt::CaseInsensitive) != 0) {
        QString error;
        const QString renamed = TearRename::rename(m_ownTearFile, TearFile::fileNameFor(name), &error);
        // An empty path from rename means failure, with error filled in.
        if (renamed.isEmpty()) {
            qWarning("Cannot rename the tear file %s to %s: %s", qPrintable(m_ownTearFile),
                     qPrintable(TearFile::fileNameFor(name)), qPrintable(error));
            stopAlert(tr("The torn off webcam could not be renamed (%1).").arg(error));
        } else {
            w.setToolTitle(name);
            w.setToolTearFile(renamed);
        }
    }
    // The struct read at the start is updated in place, so any members the dialog does not show
    // keep their values.
    fields.url = m_urlField->toPlainText();
    fields.currRate = m_rateMenu->currentIndex();
    fields.camInfo = m_infoField->toPlainText();
    fields.camEmail = m_emailField->text();
    fields.camICQ = m_icqField->text();
    // The stored login is rebuilt from both fields every time, even when neither was touched.
    fields.camPass = Credentials::join(m_userNameField->text(), m_passwordField->text());
    fields.camReferer = m_refField->text();
    w.setToolFields(fields);
    // Read: the dialog has served, and closing it records where it was.
    done(Accepted);
    return true;
}

void EditTearDlog::TabPanel1_Change(int index)
{
    // Index order matches the tab order, and index -1 (no tab) is ignored.
    QWidget *const firstFields[] = {m_nameField, m_urlField, m_emailField, m_userNameField};
    if (index >= 0 && index < 4)
        firstFields[index]->setFocus();
}

void EditTearDlog::nameField_TextChange()
{
    urlField_TextChange();
    const QString name = m_nameField->text();
    // Example: the name "Lobby" gives App::GetQuoted("Lobby") + " WebCam"; an empty name uses
    // "Untitled".
    setWindowTitle(App::GetQuoted(name.isEmpty() ? tr("Untitled") : name) + tr(" WebCam"));
}

void EditTearDlog::urlField_TextChange()
{
    // A URL of only whitespace counts as blank and keeps OK disabled.
    m_okbut->setEnabled(!m_nameField->text().isEmpty() && !Utilidades::isBlank(m_urlField->toPlainText()));
}

void EditTearDlog::okbut_Action()
{
    if (!m_okbut->isEnabled())
        return;
    const QString name = m_nameField->text();
    // Only a name that differs apart from letter case is checked, the same test EditTearCam uses
    // before renaming.
    if (name.compare(m_oldName, Qt::CaseInsensitive) != 0) {
        const QString problem = TearRename::problemWith(name);
        if (!problem.isEmpty()) {
            stopAlert(problem);
            return;
        }
        const QString folder = QFileInfo(m_ownTearFile).path();
        // The clash is looked for in the folder that holds the current tear file.
        if (TearRename::clashes(folder, TearFile::fileNameFor(name), m_ownTearFile)) {
            stopAlert(tr("A torn off webcam with the same name already exists."));
            return;
        }
    }
    if (const QString problem = Credentials::userNameProblem(m_userNameField->text()); !problem.isEmpty()) {
        stopAlert(problem);
        // Shows the Password tab, where the user name that failed is.
        m_tabPanel1->setCurrentIndex(3);
        return;
    }
    // Only hidden: the entry still reads the fields, and closes the dialog after.
    m_okPressed = true;
    // Calls the base done rather than the override, so the bounds are first stored by
    // EditTearCam's later done(Accepted).
    QDialog::done(Accepted);
}

void EditTearDlog::PushButton2_Action()
{
    m_okPressed = false;
    done(Rejected);
}

void EditTearDlog::stopAlert(const QString &message)
{
    Alerta alert(this);
    alert.showStop(message);
}

void EditTearDlog::done(int result)
{
    // m_boundsStored keeps the bounds from being written twice when both Cancel and EditTearCam
    // end the dialog.
    if (!m_boundsStored) {
        REALEasyPrefs::SetPrefWindow(QLatin1String(kBoundsKey), this);
        m_boundsStored = true;
    }
    QDialog::done(result);
}

bool EditTearDlog::eventFilter(QObject *watched, QEvent *event)
{
    // A key press whose text is exactly ":" is swallowed with a beep; every other event goes on to
    // ToolSheet.
    if (watched == m_nameField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->text() == u":") {
        Runtime::DialogSeam::beep();
        return true;
    }
    return ToolSheet::eventFilter(watched, event);
}
