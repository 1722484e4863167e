#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class CWebCam;

// What the webcam dialog shows and writes: the values of one link file. The file is
// eight lines, each in MacRoman: address, refresh-rate index, "UserID", credentials
// ("user:password", empty when neither is set), info, e-mail, ICQ number, referer.
// Its name is the webcam's name.
class LinkFileForm
{
public:
    // The rows of the dialog's rate menu that a stored index may show: 0 to 6 and 8
    // ("Immediately"); any other index shows row 0.
    static int rateRow(int index);

    // Fills the form from a link file, the name from the file's name. False, with the
    // reason in *error, when it cannot be read; missing lines read as empty.
    bool read(const QString &path, QString *error = nullptr);
    // A new webcam proposed from the one on show: its name, info, contact and login. When
    // the form's address is the webcam's and the webcam has no login of its own, the
    // login written into the webcam's address is the one proposed.
    void presetFrom(const CWebCam &cam);
    // Takes the address without a login written into it; the login goes into the user
    // name and password unless they hold one already (which the webcam's host is then
    // answered with). So the file opens without a prompt, and the address is shown and
    // kept with no password in it.
    void takeAddress(const QString &address);

    QString credentials() const;
    void setCredentials(const QString &credentials);

    // The eight lines as they are stored. A line break typed into a field can never
    // start a new line of the file: the address loses it, other text gets a blank. A
    // login typed into the address is stored as takeAddress keeps it. The addresses
    // are written in ASCII (CWebCam::linkFileLines).
    QStringList lines() const;
    // The fields a link file may be unable to keep: its text is MacRoman, and the
    // addresses are written in ASCII, so only these can hold what it has no code for;
    // and the user name ends at the first colon of the credentials line.
    enum class Field { None, User, Password, Info, Email, ICQ };
    // The first field that holds characters a link file cannot keep, or Field::None;
    // *message then tells the user which and why. Such a form is not written.
    Field unkeptField(QString *message = nullptr) const;
    QByteArray bytes() const;

    // The name the file is written under: the read file's own, byte for byte, while the
    // name stands as read; otherwise the name.
    QString fileName() const;
    // Writes the file named after the webcam into the folder, atomically and readable
    // by its owner only (it may hold a password); an existing file of that name is
    // replaced only once the new one is complete. The path written, or empty with the
    // reason in *error.
    QString write(const QString &folder, QString *error = nullptr) const;

    QString name;
    // The name of the file read, as the file system holds it (Runtime::NativeName);
    // empty for a new webcam. A name that is not UTF-8 shows with U+FFFD in name.
    QString storedName;
    QString url;
    int rate = 0;
    QString user;
    QString password;
    QString info;
    QString email;
    QString icq;
    QString referer;
};
