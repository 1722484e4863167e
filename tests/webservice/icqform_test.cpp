#include <gtest/gtest.h>

#include <QUrl>

#include "webservice/icqform.h"

namespace {

// How a pager reads a form back: pairs split at "&" and "=", "+" a blank, %XX a byte.
QList<std::pair<QString, QString>> decodeForm(const QByteArray &body)
{
    QList<std::pair<QString, QString>> pairs;
    auto decode = [](QByteArray part) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
    };
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        pairs.append({decode(pair.left(equals)), decode(pair.mid(equals + 1))});
    }
    return pairs;
}

TEST(IcqForm, EscapesAsThePagerExpects)
{
    EXPECT_EQ(IcqForm::escape(QStringLiteral("a&b=c+d 100%")), "a%26b%3Dc%2Bd+100%25");
    EXPECT_EQ(IcqForm::escape(QStringLiteral("me@example.org")), "me@example.org");
    EXPECT_EQ(IcqForm::escape(QStringLiteral("one\r\ntwo\n")), "one%0D%0Atwo%0A");
    EXPECT_EQ(IcqForm::escape(QStringLiteral(",/\\][{}`~-_()*^$#!;")),
              "%2C%2F%5C%5D%5B%7B%7D%60%7E%2D%5F%28%29%2A%5E%24%23%21%3B");
    EXPECT_EQ(IcqForm::escape(QString::fromUtf8("Zürich €")), "Z%C3%BCrich+%E2%82%AC");
    EXPECT_EQ(IcqForm::body({{"from", "A"}, {"to", "1"}, {"body", ""}}), "from=A&to=1&body=");
}

TEST(IcqForm, EveryTypedTextDecodesBackExactly)
{
    const QString rows[] = {
        QStringLiteral("a&b=c+d 100%"),       QStringLiteral("  blanks  around  "), QStringLiteral("line\r\nbreaks\n"),
        QString::fromUtf8("Grüße, 日本 ✓"),    QStringLiteral("%41 is not A"),        QStringLiteral("tab\there;x"),
        QStringLiteral("<b>\"quoted\"</b>?"), QString(),
    };
    for (const QString &text : rows) {
        const auto pairs = decodeForm(IcqForm::body({{"subject", text}, {"body", text}}));
        ASSERT_EQ(pairs.size(), 2);
        EXPECT_EQ(pairs.at(0).second, text) << text.toStdString();
        EXPECT_EQ(pairs.at(1).second, text) << text.toStdString();
    }
}

TEST(IcqForm, OnlyDigitsMakeANumber)
{
    const std::pair<QString, std::optional<QString>> rows[] = {
        {"12345", "12345"}, {" 678 \t", "678"}, {"", std::nullopt},         {"12a", std::nullopt},
        {"1 2", std::nullopt}, {"1&img=9", std::nullopt}, {"-5", std::nullopt}, {QString::fromUtf8("١٢"), std::nullopt},
    };
    for (const auto &[text, number] : rows)
        EXPECT_EQ(IcqForm::number(text), number) << text.toStdString();
}

TEST(IcqForm, PixelEightFourTellsTheState)
{
    using IcqForm::Status;
    struct Row {
        const char *name;
        QSize size;
        QColor colour;
        std::optional<Status> status;
    };
    const Row rows[] = {
        {"green", {16, 16}, QColor(0, 255, 0), Status::Online},
        {"yellow", {16, 16}, QColor(255, 255, 0), Status::Online},
        {"red", {9, 5}, QColor(255, 0, 0), Status::Offline},
        {"grey", {16, 16}, QColor(128, 128, 128), Status::Unavailable},
        {"black", {16, 16}, QColor(0, 0, 0), Status::Unavailable},
        {"tooNarrow", {8, 16}, QColor(0, 255, 0), Status::Unavailable},
        {"tooLow", {16, 4}, QColor(255, 0, 0), Status::Unavailable},
        {"noPicture", {0, 0}, QColor(), std::nullopt},
    };
    for (const Row &row : rows) {
        QImage picture;
        if (!row.size.isEmpty()) {
            picture = QImage(row.size, QImage::Format_RGB32);
            picture.fill(Qt::white);
            if (row.size.width() > 8 && row.size.height() > 4)
                picture.setPixelColor(8, 4, row.colour);
            else
                picture.fill(row.colour);
        }
        EXPECT_EQ(IcqForm::status(picture), row.status) << row.name;
    }
}

TEST(IcqForm, Addresses)
{
    EXPECT_EQ(IcqForm::statusAddress("http://127.0.0.1:9", "42"), "http://127.0.0.1:9/scripts/online.dll?icq=42&img=5");
    EXPECT_EQ(IcqForm::messageAddress("https://p"), "https://p/scripts/WWWPMsg.dll");
}

} // namespace
