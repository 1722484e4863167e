#include <gtest/gtest.h>

#include <QLabel>
#include <QUrl>

#include "app/linkopener.h"
#include "scripteddialogs.h"

namespace {

// What the alert of a link that nothing opened says, or empty when none showed.
QString toldAfterOpening(const QUrl &url, bool nothingOpens, bool *opened)
{
    ScriptedDialogs dialogs;
    if (nothingOpens)
        dialogs.refuseUrls();
    QString told;
    dialogs.then(ScriptedDialogs::fillAndPress(
        [&told](QDialog &dialog) {
            EXPECT_EQ(dialog.objectName(), u"LinkNotOpened");
            told = dialog.findChild<QLabel *>(QStringLiteral("msgText"))->text();
        },
        QStringLiteral("defBut")));
    *opened = LinkOpener::open(url);
    return told;
}

// Without a browser or mail program a link says so in the window, naming the address
// but never a login written into it; an opened link says nothing.
TEST(LinkOpener, WhatNothingOpenedIsToldInTheWindow)
{
    const struct
    {
        const char *name;
        const char *address;
        bool nothingOpens;
        const char *told; // a part of the message; empty: no alert
        const char *neverTold;
    } rows[] = {
        {"help page", "https://help.example.org/cams", true, "https://help.example.org/cams", ""},
        {"mail", "mailto:owner@example.org", true, "owner@example.org", "mailto"},
        {"login in the address", "http://anna:secret@cams.example.org/", true, "cams.example.org", "secret"},
        {"another kind", "ftp://files.example.org/", false, "ftp://files.example.org/", ""},
        {"opened", "https://help.example.org/cams", false, "", ""},
    };
    for (const auto &row : rows) {
        bool opened = true;
        const QString told = toldAfterOpening(QUrl(QString::fromUtf8(row.address)), row.nothingOpens, &opened);
        EXPECT_EQ(opened, *row.told == 0) << row.name;
        if (*row.told == 0) {
            EXPECT_TRUE(told.isEmpty()) << row.name;
        } else {
            EXPECT_TRUE(told.contains(QString::fromUtf8(row.told))) << row.name << ": " << qPrintable(told);
        }
        if (*row.neverTold != 0) {
            EXPECT_FALSE(told.contains(QString::fromUtf8(row.neverTold))) << row.name;
        }
    }
}

} // namespace
