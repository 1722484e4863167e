#include "controls/characterlimit.h"

#include <QLineEdit>

#include "shared/textcharacters.h"

CharacterLimit *CharacterLimit::install(QLineEdit *field, int limit)
{
    auto *characterLimit = new CharacterLimit(field, limit);
    field->setValidator(characterLimit);
    return characterLimit;
}

CharacterLimit *CharacterLimit::of(const QLineEdit *field)
{
    return qobject_cast<CharacterLimit *>(const_cast<QValidator *>(field->validator()));
}

CharacterLimit::CharacterLimit(QLineEdit *field, int limit)
    : QValidator(field), m_field(field), m_limit(limit), m_previous(field->text())
{
    // The field holds the edited text already when it asks, so the text before the edit
    // is kept from its last change.
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { m_previous = text; });
}

void CharacterLimit::setTextWhole(const QString &text)
{
    m_whole = true;
    m_field->setText(text);
    m_whole = false;
}

QValidator::State CharacterLimit::validate(QString &input, int &pos) const
{
    if (m_whole)
        return Acceptable;
    const qsizetype allowed = std::max<qsizetype>(m_limit, TextCharacters::count(m_previous));
    const qsizetype length = TextCharacters::count(input);
    if (length <= allowed)
        return Acceptable;
    // What the edit inserted lies between what it kept of the text's start and end.
    // A common part never splits a surrogate pair. The head is backed off before the
    // tail is counted: an emoji typed before one sharing its first half would otherwise
    // lend that half to the head and leave the one already there to the inserted text.
    qsizetype head = 0;
    const qsizetype most = std::min(input.size(), m_previous.size());
    while (head < most && input.at(head) == m_previous.at(head))
        ++head;
    if (head > 0 && input.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = 0;
    while (tail < most - head && input.at(input.size() - 1 - tail) == m_previous.at(m_previous.size() - 1 - tail))
        ++tail;
    if (tail > 0 && input.at(input.size() - tail).isLowSurrogate())
        --tail;
    const QString inserted = input.mid(head, input.size() - head - tail);
    const qsizetype room = std::max<qsizetype>(0, allowed - (length - TextCharacters::count(inserted)));
    const QString kept = TextCharacters::left(inserted, room);
    input = input.left(head) + kept + input.right(tail);
    pos = int(head + kept.size());
    return Acceptable;
}
