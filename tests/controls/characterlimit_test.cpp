#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include "controls/characterlimit.h"

namespace {

const QString kSmile = QStringLiteral("\U0001F600");
const QString kFlag = QStringLiteral("\U0001F1EB\U0001F1F7");
const QString kAccented = QStringLiteral("e\u0301");

// A lone half of a surrogate pair, as a file name would show it: "?".
bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return true;
    }
    return false;
}

void typed(QLineEdit &field, const QString &text)
{
    QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, text, Qt::NoModifier);
}

void pasted(QLineEdit &field, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    field.paste();
}

// An input method (an emoji picker, a CJK one) commits its text at once.
void committed(QLineEdit &field, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&field, &event);
}

constexpr int kAtTheEnd = -1;

struct LimitCase
{
    const char *name;
    QString before;
    int cursor; // in UTF-16 units, or kAtTheEnd
    std::function<void(QLineEdit &, const QString &)> enter;
    QString entered;
    QString after;
    int selected = 0; // units selected from the cursor on, replaced by what is entered
};

TEST(CharacterLimit, WhatIsEnteredAtTheLimitIsCutBetweenCharacters)
{
    const QString a30(30, u'a');
    const QString a31(31, u'a');
    const QString grin = QStringLiteral("\U0001F601"); // shares its first half with kSmile
    const QString smiles30 = kSmile.repeated(30);
    const LimitCase rows[] = {
        {"emoji typed at the limit", a30, kAtTheEnd, typed, kSmile, a30 + kSmile},
        {"emoji typed past the limit", a31, kAtTheEnd, typed, kSmile, a31},
        {"emoji pasted at the limit", a30, kAtTheEnd, pasted, kSmile + kSmile, a30 + kSmile},
        {"emoji from an input method", a30, kAtTheEnd, committed, kSmile + kSmile, a30 + kSmile},
        {"CJK pasted", QString(), kAtTheEnd, pasted, QString(40, QChar(0x6771)), QString(31, QChar(0x6771))},
        {"flag pasted across the limit", a30, kAtTheEnd, pasted, kFlag, a30},
        {"accented letter pasted across the limit", a30, kAtTheEnd, pasted, kAccented, a30},
        {"accent typed on the last letter", QString(30, u'a') + u'e', kAtTheEnd, typed, QStringLiteral("\u0301"),
         QString(30, u'a') + u'e'},
        {"text set longer", QString(), kAtTheEnd, [](QLineEdit &f, const QString &t) { f.setText(t); },
         QString(30, u'b') + kSmile + kSmile, QString(30, u'b') + kSmile},
        // Typed inside the text at the limit, nothing that was there changes, also beside
        // an emoji sharing the typed one's first half.
        {"emoji typed before a kindred emoji", a30 + kSmile, 30, typed, grin, a30 + kSmile},
        {"emoji typed at the start of kindred emojis", kSmile + smiles30, 0, typed, grin, kSmile + smiles30},
        {"emoji typed between kindred emojis", kSmile + smiles30, 2, typed, grin, kSmile + smiles30},
        {"emoji pasted before a kindred emoji", a30 + kSmile, 30, pasted, grin + grin, a30 + kSmile},
        {"letter typed before an emoji", a30 + kSmile, 30, typed, QStringLiteral("b"), a30 + kSmile},
        {"emoji typed in the middle with room", QString(29, u'a') + kSmile, 10, typed, grin,
         QString(10, u'a') + grin + QString(19, u'a') + kSmile},
        // U+1F201 shares its second half with grin.
        {"emoji pasted over a kindred emoji", a30 + grin, 30, pasted, QStringLiteral("b\U0001F201"), a30 + u'b', 2},
    };
    for (const LimitCase &row : rows) {
        SCOPED_TRACE(row.name);
        QLineEdit field;
        CharacterLimit::install(&field, 31);
        field.setText(row.before);
        field.setFocus();
        if (row.cursor == kAtTheEnd)
            field.end(false);
        else
            field.setCursorPosition(row.cursor);
        if (row.selected > 0)
            field.setSelection(row.cursor, row.selected);
        row.enter(field, row.entered);
        EXPECT_EQ(field.text(), row.after);
        EXPECT_FALSE(hasLoneSurrogate(field.text()));
    }
}

// A name stored longer is shown whole; it may be shortened and edited, never grown.
TEST(CharacterLimit, ATextSetWholeMayShrinkNeverGrow)
{
    QLineEdit field;
    CharacterLimit *limit = CharacterLimit::install(&field, 31);
    const QString stored = QString(40, u'a') + kSmile;
    limit->setTextWhole(stored);
    EXPECT_EQ(field.text(), stored);
    field.end(false);
    typed(field, kSmile);
    EXPECT_EQ(field.text(), stored);
    field.backspace();
    EXPECT_EQ(field.text(), QString(40, u'a'));
    typed(field, QStringLiteral("b"));
    EXPECT_EQ(field.text(), QString(40, u'a'));
    // A character replaced by another keeps the length.
    field.cursorBackward(true);
    typed(field, QStringLiteral("b"));
    EXPECT_EQ(field.text(), QString(39, u'a') + u'b');
}

} // namespace
