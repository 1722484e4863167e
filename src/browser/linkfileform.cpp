/*
 * Converts between a webcam link file's MacRoman lines and the form's editable fields, and writes
 * the result back. read fills the fields line by line, then passes the address through
 * takeAddress. takeAddress moves a login written into the address into user and password when the
 * credentials line can hold it. lines re-runs that rule on a copy, so what is stored follows it
 * too, and bytes encodes those lines. The dialog checks unkeptField before it calls write.
 */
#include "browser/linkfileform.h"

#include <algorithm>

#include <QDir>
#include <QObject>

#include "runtime/atomicfile.h"
#include "runtime/credentials.h"
#include "runtime/linereader.h"
#include "runtime/nativename.h"
#include "runtime/textcodec.h"
#include "shared/cwebcam.h"
#include "shared/leadingnumber.h"
#include "shared/utilidades.h"
#include "browser/libraryfiles.h"
#include "browser/libraryname.h"

namespace {

QString withoutLineBreaks(QString text)
{
    // Line breaks are removed outright, not replaced, so an address typed across lines joins into
    // one.
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

} // namespace

int LinkFileForm::rateRow(int index)
{
    // Row 7 is the rate menu's separator, so 7, negative indexes and anything above 8 fall back to
    // row 0.
    return (index >= 0 && index <= 6) || index == 8 ? index : 0;
}

bool LinkFileForm::read(const QString &path, QString *error)
{
    QByteArray data;
    if (!Runtime::readWholeFile(path, &data, CWebCam::maxLinkFileSize, error))
        return false;
    // Both names come from the path; fileName later compares them to tell whether the user renamed
    // the webcam.
    name = LibraryFiles::itemName(path);
    storedName = LibraryFiles::storedName(path);
    Runtime::LineReader reader(std::move(data));
    auto next = [&reader] { return Runtime::fromMacRoman(reader.readLine()); };
    url = next();
    // The rate passes through rateRow, so an unknown stored index such as 7 reads as 0.
    rate = rateRow(Utilidades::leadingNumber(next()));
    next(); // the user name line: the credentials line holds it too
    setCredentials(next());
    info = next();
    email = next();
    icq = next();
    referer = next();
    // takeAddress runs after the credentials line is read, so a login already on that line wins
    // and the address only loses its own.
    takeAddress(url);
    return true;
}

void LinkFileForm::presetFrom(const CWebCam &cam)
{
    // Only the name, info, contacts and login are copied; the address, rate and referer stay as
    // the form had them.
    name = LibraryName::proposed(cam.wcName);
    info = cam.wcInfo;
    email = cam.wcEmail;
    icq = cam.wcICQ;
    setCredentials(cam.wcPass);
    const auto plain = [](const QString &address) {
        return Credentials::withoutUserInfo(Utilidades::FormatURL(address));
    };
    // Both addresses are formatted and stripped of their logins, then compared case-blind, so they
    // match when they differ only in case or login.
    if (cam.wcPass.isEmpty() && plain(cam.wcURL).compare(plain(url), Qt::CaseInsensitive) == 0)
        setCredentials(Credentials::userInfoOf(cam.wcURL));
}

void LinkFileForm::takeAddress(const QString &address)
{
    // An address with another login behind its own ("a@http://b@host/") would lose the
    // second at every save if parted again: it is kept as written.
    if (!Credentials::userInfoOf(Credentials::withoutUserInfo(address)).isEmpty()) {
        url = address;
        return;
    }
    // Credentials that are already set win: the address's login is dropped, not merged.
    if (!credentials().isEmpty()) {
        url = Credentials::withoutUserInfo(address);
        return;
    }
    // The credentials line is MacRoman text that ends the user name at its first colon: a
    // login whose escapes make no text, that holds what that line cannot keep, or whose
    // name holds a colon stays in the address as the user wrote it, where it is kept whole.
    const QString login = Credentials::userInfoOf(address);
    const bool lineKeepsIt = std::none_of(login.begin(), login.end(),
                                          [](QChar c) { return c < u' ' || c == QChar::ReplacementCharacter; })
        && Runtime::macRomanHolds(login) && Credentials::userNameProblem(Credentials::userNameOf(address)).isEmpty();
    if (!lineKeepsIt) {
        url = address;
        return;
    }
    setCredentials(login);
    url = Credentials::withoutUserInfo(address);
}

QString LinkFileForm::credentials() const
{
    return Credentials::join(user, password);
}

void LinkFileForm::setCredentials(const QString &credentials)
{
    user = Credentials::user(credentials);
    password = Credentials::password(credentials);
}

QStringList LinkFileForm::lines() const
{
    // Works on a copy, so this const call can apply the address rule without changing the form on
    // show.
    LinkFileForm stored = *this;
    stored.takeAddress(withoutLineBreaks(url));
    // "UserID" fills the third line as a fixed text; read skips that line.
    return CWebCam::linkFileLines({stored.url, QString::number(rate), QStringLiteral("UserID"), stored.credentials(),
                                   Runtime::oneLine(info), Runtime::oneLine(email), Runtime::oneLine(icq),
                                   withoutLineBreaks(referer)});
}

LinkFileForm::Field LinkFileForm::unkeptField(QString *message) const
{
    // Holds a reference to each field, so the array is only valid during this call.
    struct Checked
    {
        Field field;
        const QString &text;
        QString name;
    };
    const Checked checked[] = {
        {Field::Info, info, QObject::tr("info")},
        {Field::Email, email, QObject::tr("e-mail address")},
        {Field::ICQ, icq, QObject::tr("ICQ number")},
        {Field::User, user, QObject::tr("user name")},
        {Field::Password, password, QObject::tr("password")},
    };
    // Fields are checked in array order and only the first offender is returned, so info is
    // reported before the e-mail address.
    for (const Checked &c : checked) {
        if (c.field == Field::User) {
            // The user name has its own rule, checked before the MacRoman test that every field
            // gets.
            if (QString problem = Credentials::userNameProblem(c.text); !problem.isEmpty()) {
                if (message)
                    *message = std::move(problem);
                return c.field;
            }
        }
        // An empty result means every character fits; otherwise it is the text shown to the user
        // as %2.
        const QString outside = Runtime::outsideMacRoman(c.text);
        if (outside.isEmpty())
            continue;
        if (message) {
            // A password is never shown, not even in part.
            *message = c.field == Field::Password
                ? QObject::tr("The password holds characters that a webcam file cannot keep. "
                              "Please use other characters.")
                : QObject::tr("The %1 holds characters that a webcam file cannot keep: %2\n"
                              "Please use other characters.")
                      .arg(c.name, outside);
        }
        return c.field;
    }
    return Field::None;
}

QByteArray LinkFileForm::bytes() const
{
    QByteArray data;
    for (const QString &line : lines())
        data += Runtime::toMacRoman(Runtime::oneLine(line)) + '\n';
    return data;
}

QString LinkFileForm::fileName() const
{
    // The stored bytes are reused only while the name still shows as they do. Once the user edits
    // the name, or for a new webcam with no storedName, the typed name is used.
    return !storedName.isEmpty() && name == Runtime::NativeName::shown(storedName) ? storedName : name;
}

QString LinkFileForm::write(const QString &folder, QString *error) const
{
    const QString path = QDir(LibraryFiles::itemPath(folder)).filePath(fileName());
    if (!Runtime::writeFileAtomically(path, bytes(), Runtime::FileAccess::Private).report(error))
        return {};
    return path;
}
