/*
 * Builds and runs the dialog that creates or edits a webcam link file. Widgets sit at fixed
 * coordinates on four tab pages above a location list, and PageFields keeps the stretching fields
 * a fixed distance from their page's right edge. NewWebCam and EditWebCam prepare a LinkFileForm,
 * load it into the widgets with setForm, and call run, which shows the dialog modally and returns
 * the path written. On OK, okbut_Action reads the widgets back through form, refuses text a link
 * file cannot keep or a clashing name, and writes the file. m_oldWebCam and m_storedName carry the
 * edited file across these steps.
 */
#include "browser/newcamdlog.h"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

#include "app/app.h"
#include "browser/cfilelist.h"
#include "browser/libraryfiles.h"
#include "controls/characterlimit.h"
#include "controls/controlresources.h"
#include "controls/edgelocks.h"
#include "controls/labelledcombobox.h"
#include "runtime/dialogseam.h"
#include "shared/utilidades.h"

namespace {

// Where the pages of the tab panel start, in the dialog's coordinates.
constexpr QPoint kPageOrigin(10, 58);

// The right edge of the pages, in the dialog's coordinates, at the layout's width.
constexpr int kPageRight = 342;
// Property on a page's child: its distance to the page's right edge, set only on fields that
// stretch.
const char *const kRightMargin = "oculoraRightMargin";

// The stretch argument of place: kLeftTop keeps a control's size, kLeftTopRight makes it follow
// the page's right edge.
enum class Stretch { No, Yes };
constexpr Stretch kLeftTop = Stretch::No;
constexpr Stretch kLeftTopRight = Stretch::Yes;

// A page takes its size only when the tab panel lays it out: fields that stretch
// keep their distance to the page's right edge whatever size it had before.
class PageFields final : public QObject
{
public:
    explicit PageFields(QWidget *page) : QObject(page) { page->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            auto *page = static_cast<QWidget *>(watched);
            // Only direct children carrying the margin property are resized. For urlField the
            // margin is 342 - 320 = 22 and its x on the page is 56, so a page 400 wide gives it a
            // width of 400 - 56 - 22 = 322. The width never drops below 20.
            for (QWidget *child : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                const QVariant margin = child->property(kRightMargin);
                if (margin.isValid())
                    child->resize(std::max(20, page->width() - child->x() - margin.toInt()), child->height());
            }
        }
        // Returns false so the resize still reaches the page itself.
        return false;
    }
};

QIcon newIcon(const QStyle *style)
{
    // If the resource icon is not there, the theme icon is used, then the style's standard icon.
    return ControlResources::colorIconOr(
        128, QIcon::fromTheme(QStringLiteral("camera-web"), style->standardIcon(QStyle::SP_FileIcon)));
}

QIcon editIcon(const QStyle *style)
{
    return ControlResources::colorIconOr(
        131, QIcon::fromTheme(QStringLiteral("document-edit"), style->standardIcon(QStyle::SP_FileDialogDetailedView)));
}

template <typename Control>
Control *place(QWidget *page, const char *name, QRect windowBounds, Stretch stretch)
{
    auto *control = new Control(page);
    control->setObjectName(QLatin1String(name));
    // Bounds are given in dialog coordinates and shifted by kPageOrigin onto the page; e.g. {66,
    // 67, 254, 22} lands at (56, 9).
    control->setGeometry(windowBounds.translated(-kPageOrigin));
    if (stretch == Stretch::Yes)
        control->setProperty(kRightMargin, kPageRight - windowBounds.right());
    return control;
}

QLabel *label(QWidget *page, const char *name, const QString &text, QRect windowBounds)
{
    auto *result = place<QLabel>(page, name, windowBounds, kLeftTop);
    result->setText(text);
    result->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return result;
}

QPlainTextEdit *multiLine(QWidget *page, const char *name, QRect windowBounds)
{
    auto *field = place<QPlainTextEdit>(page, name, windowBounds, kLeftTopRight);
    field->setTabChangesFocus(true);
    return field;
}

} // namespace

NewCamDlog::NewCamDlog(const Context &context, QWidget *parent)
    : LibraryDialog(context.libraryFolder, QStringLiteral("NewCamDlog"), parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("NewCamDlog"));
    setWindowTitle(tr("New WebCam"));
    resize(351, 465);
    setMinimumSize(351, 369);

    m_tabPanel1 = new QTabWidget(this);
    m_tabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    m_tabPanel1->setGeometry(8, 34, 336, 165);
    EdgeLocks::set(m_tabPanel1, {true, true, true, false});
    QWidget *info = new QWidget;
    QWidget *connection = new QWidget;
    QWidget *contact = new QWidget;
    QWidget *login = new QWidget;
    // Each PageFields is parented to its page, so it is deleted along with it.
    for (QWidget *page : {info, connection, contact, login})
        new PageFields(page);
    m_tabPanel1->addTab(info, QIcon::fromTheme(QStringLiteral("dialog-information")), tr("&Info"));
    m_tabPanel1->addTab(connection, QIcon::fromTheme(QStringLiteral("network-wired")), tr("&Connection"));
    m_tabPanel1->addTab(contact, QIcon::fromTheme(QStringLiteral("mail-message")), tr("Con&tact"));
    m_tabPanel1->addTab(login, QIcon::fromTheme(QStringLiteral("dialog-password")), tr("Pass&word"));

    m_okbut = new QPushButton(tr("OK"), this);
    m_okbut->setObjectName(QStringLiteral("okbut"));
    m_okbut->setGeometry(256, 424, 80, 24);
    m_okbut->setDefault(true);
    // OK starts disabled; urlField_TextChange enables it once the name and the address are filled
    // in.
    m_okbut->setEnabled(false);
    EdgeLocks::set(m_okbut, {false, false, true, true});
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("PushButton2"));
    cancel->setGeometry(168, 424, 80, 24);
    // Cancel is not auto-default, so Return keeps pressing OK.
    cancel->setAutoDefault(false);
    EdgeLocks::set(cancel, {false, false, true, true});

    makeHeader(353, newIcon(style()), {11, 5}, tr("Save New WebCam"), {40, 7});

    QLabel *nameLabel = label(info, "StaticText1", tr("&Name:"), {17, 70, 44, 16});
    // "Picture'sURL:" on the two lines it wraps into.
    QLabel *urlLabel = label(connection, "StaticText2", tr("&Picture's\nURL:"), {6, 95, 58, 30});
    QLabel *icqLabel = label(contact, "StaticText4", tr("IC&Q#:"), {20, 130, 42, 16});
    m_rateMenu = place<LabelledComboBox>(connection, "rateMenu", {66, 67, 110, 22}, kLeftTop);
    m_rateMenu->addItems({tr("15 Seconds"), tr("30 Seconds"), tr("1 Minute"), tr("2 Minutes"), tr("5 Minutes"),
                          tr("15 Minutes"), tr("30 Minutes")});
    // The separator takes row 7, so "Immediately" lands on row 8, the rows rateRow allows.
    m_rateMenu->insertSeparator(7);
    m_rateMenu->addItem(tr("Immediately"));
    // A new dialog starts with the browser's rate, mapped through rateRow.
    const int rate = LinkFileForm::rateRow(context.browserRate);
    m_rateMenu->setCurrentIndex(rate);
    QLabel *emailLabel = label(contact, "StaticText3", tr("&Email:"), {18, 99, 43, 16});
    QLabel *infoLabel = label(info, "StaticText5", tr("In&fo:"), {17, 96, 44, 16});
    m_nameField = place<QLineEdit>(info, "nameField", {66, 67, 254, 22}, kLeftTopRight);
    m_urlField = multiLine(connection, "urlField", {66, 94, 255, 70});
    m_infoField = multiLine(info, "infoField", {66, 94, 254, 94});
    m_emailField = place<QLineEdit>(contact, "emailField", {67, 96, 254, 22}, kLeftTopRight);
    m_icqField = place<QLineEdit>(contact, "icqField", {67, 127, 254, 22}, kLeftTopRight);

    makeLocationList(this, {8, 221, 336, 191});
    EdgeLocks::set(LocList(), {true, true, true, true});

    label(connection, "StaticText6", tr("Up&date:"), {6, 70, 58, 16})->setBuddy(m_rateMenu);
    QLabel *passwordLabel = label(login, "StaticText7", tr("Pa&ssword:"), {8, 131, 76, 16});
    QLabel *userLabel = label(login, "StaticText8", tr("&User Name:"), {8, 100, 76, 16});
    m_userNameField = place<QLineEdit>(login, "userNameField", {87, 97, 234, 22}, kLeftTopRight);
    m_passwordField = place<QLineEdit>(login, "passwordField", {87, 128, 234, 22}, kLeftTopRight);
    m_passwordField->setEchoMode(QLineEdit::Password);
    QLabel *refLabel = label(connection, "StaticText9", tr("&Referer:"), {6, 171, 58, 16});
    m_refField = place<QLineEdit>(connection, "refField", {66, 168, 255, 22}, kLeftTopRight);

    auto *locationLabel = new QLabel(tr("File &Location:"), this);
    locationLabel->setObjectName(QStringLiteral("StaticText10"));
    locationLabel->setGeometry(8, 200, 150, 20);
    QFont bold = locationLabel->font();
    bold.setBold(true);
    locationLabel->setFont(bold);
    locationLabel->setBuddy(LocList());

    // Each label names its field to a screen reader, the address on one line.
    const std::pair<QLabel *, QWidget *> buddies[] = {
        {nameLabel, m_nameField}, {urlLabel, m_urlField},        {icqLabel, m_icqField},
        {emailLabel, m_emailField}, {infoLabel, m_infoField}, {passwordLabel, m_passwordField},
        {userLabel, m_userNameField}, {refLabel, m_refField}};
    for (const auto &[named, field] : buddies)
        named->setBuddy(field);
    // The label's text would be read with its line break and '&' marker, so the address gets a
    // name with a space and no '&'.
    m_urlField->setAccessibleName(urlLabel->text().replace(u'\n', u' ').remove(u'&'));

    setUpNameField(m_nameField);
    for (QWidget *field : {static_cast<QWidget *>(m_urlField), static_cast<QWidget *>(m_infoField),
                           static_cast<QWidget *>(m_emailField), static_cast<QWidget *>(m_icqField),
                           static_cast<QWidget *>(m_refField)})
        trackFocus(field);

    connect(m_tabPanel1, &QTabWidget::currentChanged, this, &NewCamDlog::TabPanel1_Change);
    connect(m_okbut, &QPushButton::clicked, this, &NewCamDlog::okbut_Action);
    connect(cancel, &QPushButton::clicked, this, &NewCamDlog::PushButton2_Action);
    connect(m_nameField, &QLineEdit::textChanged, this, &NewCamDlog::nameField_TextChange);
    connect(m_urlField, &QPlainTextEdit::textChanged, this, &NewCamDlog::urlField_TextChange);
    opened();
}

QString NewCamDlog::NewWebCam(const QString &url, const QString &location)
{
    // Clearing the old path and the stored name marks this as a new webcam: nameAccepted gets no
    // edited item, and fileName uses the typed name.
    m_oldWebCam.clear();
    m_storedName.clear();
    m_urlField->setPlainText(url);
    showLocation(locationFor(location, m_context.libraryFolder));
    setHeaderIcon(newIcon(style()));
    // Starts from the widgets as they stand, so the url just set is the address that presetFrom
    // compares with the webcam on show.
    LinkFileForm proposed = form();
    if (m_context.camOnShow)
        proposed.presetFrom(*m_context.camOnShow);
    // takeAddress comes after presetFrom, so a login preset from the webcam wins over the one
    // written in the address.
    proposed.takeAddress(url);
    setForm(proposed);
    return run();
}

QString NewCamDlog::EditWebCam(const QString &file)
{
    const QString path = LibraryFiles::itemPath(file);
    LinkFileForm stored;
    QString error;
    // A file that cannot be read ends the dialog as rejected before it is shown; the empty result
    // tells the caller nothing was written.
    if (!stored.read(path, &error)) {
        qWarning("Cannot read the link file %s: %s", qPrintable(path), qPrintable(error));
        showNote(parentWidget(), QStringLiteral("FileError"), tr("File Error"),
                 tr("The webcam file '%1' could not be read.").arg(LibraryFiles::itemName(path)));
        done(Rejected);
        return {};
    }
    m_oldWebCam = path;
    // The file's name bytes are kept, so saving under an unchanged name writes the same file.
    m_storedName = stored.storedName;
    setForm(stored);
    showLocation(LibraryFiles::parentFolder(path));
    setHeaderIcon(editIcon(style()));
    setHeaderText(tr("Edit WebCam"));
    setWindowTitle(App::GetQuoted(stored.name) + tr(" WebCam"));
    return run();
}

LinkFileForm NewCamDlog::form() const
{
    LinkFileForm result;
    result.name = m_nameField->text();
    result.storedName = m_storedName;
    result.url = m_urlField->toPlainText();
    // The menu row is stored directly as the rate index; rows and indexes agree because the
    // separator sits at 7.
    result.rate = m_rateMenu->currentIndex();
    result.user = m_userNameField->text();
    result.password = m_passwordField->text();
    result.info = m_infoField->toPlainText();
    result.email = m_emailField->text();
    result.icq = m_icqField->text();
    result.referer = m_refField->text();
    return result;
}

void NewCamDlog::setForm(const LinkFileForm &form)
{
    // A stored name longer than the typing limit is shown and kept whole: saving the
    // webcam unchanged must not rename its file.
    CharacterLimit::of(m_nameField)->setTextWhole(form.name);
    m_urlField->setPlainText(form.url);
    // rateRow again: a stored index of 7 or one out of range shows row 0, never the separator.
    m_rateMenu->setCurrentIndex(LinkFileForm::rateRow(form.rate));
    m_userNameField->setText(form.user);
    m_passwordField->setText(form.password);
    m_infoField->setPlainText(form.info);
    m_emailField->setText(form.email);
    m_icqField->setText(form.icq);
    m_refField->setText(form.referer);
}

QString NewCamDlog::run()
{
    m_written.clear();
    // Each run starts on the Info tab with the name field focused, and with no path from an
    // earlier run.
    m_tabPanel1->setCurrentIndex(0);
    m_nameField->setFocus();
    Runtime::DialogSeam::showModal(*this);
    // If showModal returns while the dialog is still visible, the dialog is closed as rejected.
    if (isVisible())
        done(Rejected);
    // Only OK yields the path; any other ending gives an empty string.
    return okPressed() ? m_written : QString();
}

void NewCamDlog::TabPanel1_Change(int index)
{
    // The order follows the tabs as added: info, connection, contact, login.
    QWidget *const firstFields[] = {m_nameField, m_urlField, m_emailField, m_userNameField};
    if (index >= 0 && index < 4)
        firstFields[index]->setFocus();
}

void NewCamDlog::okbut_Action()
{
    const LinkFileForm values = form();
    // Nothing is written that would come back changed.
    QString unkept;
    const LinkFileForm::Field field = values.unkeptField(&unkept);
    if (field != LinkFileForm::Field::None) {
        // Indexed by the Field enum's order: None, User, Password, Info, Email, ICQ. None never
        // reaches this line.
        QWidget *const fields[] = {nullptr, m_userNameField, m_passwordField, m_infoField, m_emailField, m_icqField};
        QWidget *shown = fields[int(field)];
        // Each field's parent is its page, so the tab holding the offending field is brought up
        // before it takes focus.
        m_tabPanel1->setCurrentWidget(shown->parentWidget());
        shown->setFocus();
        showNote(this, QStringLiteral("UnkeptText"), tr("The webcam could not be saved."), unkept,
                 QMessageBox::Warning);
        return;
    }
    // nameAccepted gets the file name that will be written and the edited file, so a webcam saved
    // under its own name passes.
    if (!nameAccepted(values.fileName(), m_oldWebCam, tr("File Error"),
                      tr("A webcam file or a folder with the same name already exists in the chosen location.")))
        return;
    QString error;
    const QString written = values.write(locFolder(), &error);
    if (written.isEmpty()) {
        qWarning("Cannot write the link file %s in %s: %s", qPrintable(values.name), qPrintable(locFolder()),
                 qPrintable(error));
        showFailure(this, QStringLiteral("WriteError"), tr("File Error"),
                    tr("The webcam file '%1' could not be written in the chosen location.").arg(values.name), error);
        return;
    }
    // The path is kept only after a successful write, and OK is flagged before accept so that run
    // returns it.
    m_written = written;
    setOkPressed(true);
    accept();
}

void NewCamDlog::PushButton2_Action()
{
    setOkPressed(false);
    reject();
}

void NewCamDlog::nameField_TextChange()
{
    const QString name = m_nameField->text();
    setWindowTitle(App::GetQuoted(name.isEmpty() ? tr("Untitled") : name) + tr(" WebCam"));
    // A name change also re-checks OK, which needs both the name and the address.
    urlField_TextChange();
}

void NewCamDlog::urlField_TextChange()
{
    // The name only needs one character, while the address must not be blank by
    // Utilidades::isBlank.
    m_okbut->setEnabled(!m_nameField->text().isEmpty() && !Utilidades::isBlank(m_urlField->toPlainText()));
}
