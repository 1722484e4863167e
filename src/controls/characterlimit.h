#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

// The length limit of a one-line field in characters (see TextCharacters), in place of
// QLineEdit's maxLength, which counts UTF-16 units and keeps half of an emoji typed or
// pasted at the limit. What is typed, pasted or dropped beyond the limit is cut at the
// end of the inserted text, between two characters; a text that the program set longer
// (setTextWhole) is shown whole and may be shortened, never grown.
class CharacterLimit final : public QValidator
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CharacterLimit)

public:
    // Sets the limit on the field; the field owns it.
    static CharacterLimit *install(QLineEdit *field, int limit);
    // The field's limit, null when it has none.
    static CharacterLimit *of(const QLineEdit *field);

    int limit() const { return m_limit; }
    void setLimit(int limit) { m_limit = limit; }
    // Sets the field's text uncut.
    void setTextWhole(const QString &text);

    State validate(QString &input, int &pos) const override;

private:
    CharacterLimit(QLineEdit *field, int limit);

    QLineEdit *m_field;
    int m_limit;
    QString m_previous; // the field's text before the edit being validated
    bool m_whole = false;
};
