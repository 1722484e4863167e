#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/alerta.h"
#include "app/app.h"
#include "app/fakeappparts.h"
#include "app/menubar.h"
#include "app/prefsdlog.h"
#include "app/scripteddialogs.h"
#include "app/winpassword.h"
#include "common/accessibletree.h"
#include "common/altkeys.h"
#include "common/answerfailures.h"
#include "common/fetchfailures.h"
#include "controls/cpictscroller.h"
#include "controls/elidedlabel.h"
#include "tornofffixture.h"
#include "fixtures/decodegate.h"
#include "fixtures/testpictures.h"
#include "fixtures/transparentpictures.h"
#include "shared/pacingqueue.h"
#include "shared/realeasyprefs.h"
#include "shared/tearfile.h"
#include "tearoff/tearoffwin.h"
#include "tearoff/tearoffwinfloat.h"

namespace {

const QByteArray kUnauthorized = "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                                 "Content-Length: 6\r\n\r\ndenied";

struct KindCase
{
    const char *name;
    std::function<TearOffWinBase *()> make;
    bool floating;
};

void PrintTo(const KindCase &row, std::ostream *out) { *out << row.name; }

const KindCase kKinds[] = {
    {"Normal", [] { return new TearOffWin; }, false},
    {"Floating", [] { return new TearOffWinFloat; }, true},
};

class Kinds : public TornOff, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(Kinds, FramelessWithTheirStripsAndKind)
{
    std::unique_ptr<TearOffWinBase> window(GetParam().make());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), GetParam().floating);
    EXPECT_EQ(window->isFloating(), GetParam().floating);
    EXPECT_EQ(window->size(), QSize(275, 214));
    EXPECT_EQ(window->imagen->geometry(), QRect(0, 16, 275, 182));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->gicon->isHidden(), !GetParam().floating);
    QStringList rows;
    for (QAction *action : window->closeMenu()->actions())
        rows << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(rows, QStringList({"Hide", "Close", "Edit…", "-", "Brightness/Contrast\u2026",
                                 "Window Transparency\u2026", "-", "Show Last Modified", "Start Recording\u2026",
                                 "Set Desktop Webcam\u2026", "-",
                                 GetParam().floating ? "Normal Window" : "Float Window"}));
    window->applyBackColor(true, QColor(1, 2, 3));
}

// A screen reader reads the window as a window named by its title, though it draws its
// own frame, and tells each control of its strips by its name.
TEST_P(Kinds, AScreenReaderReadsAWindowAndItsNamedControls)
{
    std::unique_ptr<TearOffWinBase> window(GetParam().make());
    window->setToolTitle(QStringLiteral("Harbour"));
    window->show();
    EXPECT_EQ(AccessibleTree::nameless(window.get()), QStringList());
    EXPECT_EQ(AccessibleTree::misread({
                  {"Window", window.get(), QAccessible::Window, QStringLiteral("Harbour")},
                  {"CloseButtonMenu", window->closeBut, QAccessible::Button, QStringLiteral("Window Menu")},
                  {"RateMenu", window->rateMenu, QAccessible::Button, QStringLiteral("Update")},
                  {"ContactMenu", window->mailBut, QAccessible::Button, QStringLiteral("Contact")},
                  {"Picture", window->imagen, QAccessible::Graphic, QStringLiteral("Picture")},
                  {"DragHandle", window->dragPicBut, QAccessible::StaticText, QStringLiteral("Drag Picture")},
                  {"ResizeCorner", window->gicon, QAccessible::StaticText, QStringLiteral("Resize")},
              }),
              QStringList());
    // Its buttons take the focus from Tab alone, never from a click; nothing else takes it.
    const QList<QWidget *> buttons{window->closeBut, window->mailBut, window->rateMenu};
    for (QWidget *control : window->findChildren<QWidget *>())
        EXPECT_EQ(control->focusPolicy(), buttons.contains(control) ? Qt::TabFocus : Qt::NoFocus)
            << qPrintable(control->objectName());
}

// The user turns a proxy on in Preferences and presses OK.
void setProxyInPreferences(quint16 port)
{
    PrefsDlog *dialog = PrefsDlog::instance();
    dialog->open();
    auto *use = dialog->findChild<QCheckBox *>(QStringLiteral("useProxyCheck"));
    ASSERT_NE(use, nullptr);
    if (!use->isChecked())
        use->click();
    dialog->findChild<QLineEdit *>(QStringLiteral("serverField"))->setText(QStringLiteral("127.0.0.1"));
    dialog->findChild<QLineEdit *>(QStringLiteral("portField"))->setText(QString::number(port));
    dialog->findChild<QPushButton *>(QStringLiteral("okBut"))->click();
}

// A window prepares its socket as it opens; a proxy set in Preferences afterwards still
// holds from its next download on.
TEST_P(Kinds, TheNextDownloadAfterOkGoesThroughTheNewProxy)
{
    ScriptedServer proxy;
    ASSERT_TRUE(proxy.listenLocal());
    proxy.setDefaultReply(Reply::ok(jpegOf(Qt::blue, {64, 48})));
    TearOffWinBase *window = GetParam().make();
    window->ViewWebCam(cam(QStringLiteral("Pier")), {}, 2);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !window->picture().isNull(); }));
    ASSERT_EQ(server.requestCount(), 1);

    setProxyInPreferences(proxy.serverPort());
    // The refresh timer starts the next download.
    window->cycle().updateTimer().start(1);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return proxy.requestCount() > 0; }));
    const QByteArray requestLine = "GET " + server.url(QStringLiteral("/cam.jpg")).toLatin1() + " HTTP/1.0\r\n";
    EXPECT_TRUE(proxy.requests().at(0).startsWith(requestLine)) << proxy.requests().at(0).constData();
    EXPECT_EQ(server.requestCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Both, Kinds, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.name); });

// The strips' buttons draw their icon or text alone, up, pressed or under the mouse, as
// a tool button whose style sheet takes away its frame, padding and menu arrow does.
TEST(StripButtons, DrawAsAFramelessStyleSheetButton)
{
    TearOffWin window;
    const QString frameless = QStringLiteral("QToolButton { border: none; padding: 0; }"
                                             "QToolButton::menu-indicator { image: none; width: 0; }");
    const struct
    {
        const char *name;
        QToolButton *button;
        QString sheet;
    } cases[] = {
        {"Close", window.closeBut, frameless + QStringLiteral("QToolButton { color: white; font-size: 11px; }")},
        {"Rate", window.rateMenu, frameless},
    };
    const auto drawn = [](QWidget *button) {
        QImage shot(button->size(), QImage::Format_ARGB32);
        shot.fill(Qt::black);
        button->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        return shot;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget strip;
        auto *sheeted = new QToolButton(&strip);
        sheeted->setPopupMode(QToolButton::InstantPopup);
        sheeted->setAutoRaise(true);
        sheeted->setToolButtonStyle(c.button->toolButtonStyle());
        sheeted->setText(c.button->text());
        sheeted->setIcon(c.button->icon());
        sheeted->setIconSize(c.button->iconSize());
        sheeted->setMenu(new QMenu(sheeted));
        sheeted->setStyleSheet(c.sheet);
        sheeted->resize(c.button->size());
        strip.show();
        for (const bool down : {false, true}) {
            c.button->setDown(down);
            sheeted->setDown(down);
            for (const bool underMouse : {false, true}) {
                c.button->setAttribute(Qt::WA_UnderMouse, underMouse);
                sheeted->setAttribute(Qt::WA_UnderMouse, underMouse);
                EXPECT_EQ(drawn(c.button), drawn(sheeted)) << "down " << down << ", under the mouse " << underMouse;
            }
        }
        c.button->setDown(false);
        c.button->setAttribute(Qt::WA_UnderMouse, false);
    }
}

// Torn off from the browser: sized to half the picture, titled, registered, its tear
// file written at once, refreshing at the browser's rate with the address as referer.
TEST_F(TornOff, TearingOffOpensARegisteredWindowWithItsFile)
{
    QImage pic(640, 480, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    TearOffWinBase *window = tearOff(cam(QStringLiteral("Harbour")), pic, 8);
    EXPECT_EQ(window->size(), QSize(320, 272));
    EXPECT_EQ(window->imagen->size(), QSize(320, 240));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), u"Harbour");
    ASSERT_EQ(app.CamWins.size(), 2);
    EXPECT_EQ(app.CamWins.at(1), window);
    EXPECT_EQ(window->cycle().currRate(), 8);
    EXPECT_FALSE(window->isChanged());

    const std::optional<TearFile::Record> file = TearFile::read(window->tearFile());
    ASSERT_TRUE(file);
    EXPECT_EQ(QFileInfo(window->tearFile()).fileName(), u"Harbour");
    EXPECT_EQ(file->rate, 8);
    EXPECT_FALSE(file->floating);
    EXPECT_EQ(file->camReferer, server.url(QStringLiteral("/cam.jpg")));

    ASSERT_TRUE(Fixtures::waitUntil([&] { return window->picture().size() == QSize(64, 48); }));
    EXPECT_TRUE(server.requests().constLast().contains(QByteArray("Referer: " + server.url(QStringLiteral("/cam.jpg")).toUtf8())));
}

// A browser smaller than the picture hands over a smaller copy of it: the window is
// made, and its file written, for the picture itself.
TEST_F(TornOff, TornOffFromASmallerCopyTheWindowIsSizedForThePicture)
{
    struct Row
    {
        const char *name;
        QSize copy;
        QSize picture;
        QSize window;
    };
    const Row rows[] = {
        {"640x480 shown in a 500x400 browser", {224, 168}, {640, 480}, {320, 272}},
        {"1280x960 shown in the default browser", {676, 507}, {1280, 960}, {640, 512}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QImage copy(row.copy, QImage::Format_RGB32);
        copy.fill(Qt::blue);
        auto *window = new TearOffWin;
        window->ViewWebCam(cam(QStringLiteral("Harbour")), copy, 8, row.picture);
        EXPECT_EQ(window->size(), row.window);
        const std::optional<TearFile::Record> file = TearFile::read(window->tearFile());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->bounds.size(), row.window);
    }
}

// A webcam's picture with transparent parts, read smaller for the window, shows the
// window's back colour through them, whatever kind of file held them, and a mix of the
// two where they meet its opaque part.
TEST_F(TornOff, APictureReadSmallerShowsTheBackColourThroughItsTransparentParts)
{
    const QSize served(1280, 960);
    // Lighter than the opaque colours where a black edge is darker, and far from a key.
    const QRgb back = qRgb(0xF0, 0xF0, 0x10);
    for (const TransparentPictures::Kind &kind : TransparentPictures::kKinds) {
        SCOPED_TRACE(kind.name);
        server.setDefaultReply(Reply::ok(kind.make(served)));
        TearOffWinBase *window = tearOff(cam(QString::fromLatin1(kind.name), QStringLiteral("/cam")), {}, 60);
        window->applyBackColor(true, QColor(back));
        ASSERT_TRUE(Fixtures::waitUntil([window] { return !window->picture().isNull(); }));
        EXPECT_LT(window->picture().width(), served.width() / 2) << "read smaller";
        CPictScroller &view = *window->imagen;
        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect r = view.pictureRect();
        ASSERT_GT(r.width(), 60);
        EXPECT_EQ(TransparentPictures::wrongColumn(shot, r, kind, back,
                                                  {r.x() + r.width() / 6, r.center().x(), r.right() - r.width() / 6}, 4),
                  -1);
        window->close();
    }
}

TEST_F(TornOff, TitlesAreCutAndUnnamedWebcamsTakeTheirAddress)
{
    TearOffWinBase *longName = tearOff(cam(QStringLiteral("0123456789012345678901234567890123456789")));
    EXPECT_EQ(longName->title(), u"0123456789012345678901234567890");
    EXPECT_EQ(Menu()->item(QStringLiteral("CamsMenu"), 1)->Text(), longName->title());
    // Thirty-one characters, never half of one: the title and its tear file keep the emoji whole.
    const QString smile = QStringLiteral("\U0001F600");
    TearOffWinBase *emoji = tearOff(cam(QString(30, u'e') + smile + smile));
    EXPECT_EQ(emoji->title(), QString(30, u'e') + smile);
    EXPECT_EQ(QFileInfo(emoji->tearFile()).fileName(), QString(30, u'e') + smile);
    TearOffWinBase *unnamed = tearOff(cam(QString()));
    EXPECT_EQ(unnamed->title(), (QStringLiteral("127.0.0.1") + QString::number(server.serverPort()) + "/cam.jpg"));
    // An https address loses its whole scheme, not seven characters of it.
    TearOffWinBase *secure = tearOff(std::make_shared<CWebCam>(QStringLiteral("https://127.0.0.1:38472/cam.jpg"), 0,
                                                               QString(), QString(), QString(), QString()));
    EXPECT_EQ(secure->title(), u"127.0.0.138472/cam.jpg");
    // The same webcam twice: two files.
    TearOffWinBase *again = tearOff(cam(QStringLiteral("0123456789012345678901234567890123456789")));
    EXPECT_NE(again->tearFile(), longName->tearFile());
    EXPECT_EQ(TearFile::tearFiles(folder.path()).size(), 5);
}

// The title strip's name stops short of the recording light and the contact button,
// whichever show, and a name that does not fit ends in one "…", never cut mid-letter.
TEST_F(TornOff, TheTitleEndsBeforeThePicturesAtItsRight)
{
    TearOffWin window;
    window.resize(TearOffWinBase::kLayoutWidth, TearOffWinBase::kLayoutHeight);
    const QString name(TearOffWinBase::kTitleLength, u'W');
    window.titleText->setText(name);
    auto *title = static_cast<ElidedLabel *>(window.titleText);
    const struct
    {
        const char *name;
        bool mail;
        bool light;
        const QWidget *firstAtRight;
    } rows[] = {
        {"drag handle only", false, false, window.dragPicBut},
        {"contact button", true, false, window.mailBut},
        {"recording light", true, true, window.recLed},
    };
    for (const auto &row : rows) {
        window.mailBut->setVisible(row.mail);
        window.recLed->setVisible(row.light);
        const QRect place = title->geometry();
        EXPECT_LT(place.right(), row.firstAtRight->x()) << row.name;
        const QString shown = title->shownText();
        EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), place.width()) << row.name;
        EXPECT_TRUE(shown.endsWith(u'\u2026')) << row.name << ": " << qPrintable(shown);
        EXPECT_EQ(shown.count(u'\u2026'), 1) << row.name;
        EXPECT_EQ(window.title(), name) << row.name;
    }
    window.titleText->setText(QStringLiteral("Harbour"));
    EXPECT_EQ(title->shownText(), u"Harbour");
}

// The status strip's text ends in one "…" where it does not fit, never cut mid-word.
TEST_F(TornOff, TheStatusEndsInAnEllipsisWhereItDoesNotFit)
{
    TearOffWin window;
    window.resize(160, TearOffWinBase::kLayoutHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString status = QStringLiteral("Last Modified Date not available");
    window.statusText->setText(status);
    auto *shownStatus = qobject_cast<ElidedLabel *>(window.statusText);
    ASSERT_NE(shownStatus, nullptr);
    const QString shown = shownStatus->shownText();
    EXPECT_TRUE(shown.endsWith(u'\u2026')) << qPrintable(shown);
    EXPECT_LE(shownStatus->fontMetrics().horizontalAdvance(shown), shownStatus->contentsRect().width());
    EXPECT_EQ(window.statusText->text(), status);
}

// A webcam that cannot be reached, or whose address is none, says why in the status
// strip over its last picture, for as long as it fails, tries after tries; the next
// picture clears it. Both kinds alike.
TEST_F(TornOff, AFailureIsSaidInTheStatusStripUntilTheNextPicture)
{
    QImage last(64, 48, QImage::Format_RGB32);
    last.fill(Qt::red);
    server.setDefaultReply(Reply::ok(jpegOf(Qt::blue, {64, 48})));
    const QString working = server.url(QStringLiteral("/cam.jpg"));
    for (const bool floating : {false, true}) {
        for (const FetchFailure &row : fetchFailures()) {
            SCOPED_TRACE(std::string(row.name) + (floating ? " floating" : " normal"));
            TearOffWinBase *window = floating ? static_cast<TearOffWinBase *>(new TearOffWinFloat) : new TearOffWin;
            const QString failing = row.setUp(working);
            window->ViewCam(QStringLiteral("Harbour"), failing, last, 0, {128, 96});
            RefreshCycle &cycle = window->cycle();
            ASSERT_TRUE(Fixtures::waitUntil([&] { return !window->statusLine().isEmpty(); }))
                << cycle.conexion().errorString().toStdString();
            const QString said = window->statusLine();
            // Words that are no address are quoted as they were given.
            if (row.isAddress)
                EXPECT_TRUE(cycle.conexion().errorString().endsWith(said)) << said.toStdString();
            else
                EXPECT_EQ(said.toStdString(), "\"" + failing.toStdString() + "\" is not a web address.");
            // Without the window's own address, which would fill the narrow strip.
            EXPECT_FALSE(said.startsWith(cycle.url() + u':')) << said.toStdString();
            EXPECT_EQ(said.contains(QStringLiteral("proxy")), row.atTheProxy) << said.toStdString();
            EXPECT_EQ(window->picture().pixelColor(10, 10).name(), last.pixelColor(10, 10).name());

            // Tried again, it stays said: never an empty strip between two failures.
            QStringList meanwhile;
            const QMetaObject::Connection heard = QObject::connect(
                &cycle, &RefreshCycle::statusChanged, [&meanwhile](const QString &text) { meanwhile << text; });
            window->ChangeRate(RefreshRate::kUpdateNow);
            ASSERT_TRUE(Fixtures::waitUntil([&] { return !cycle.conexion().isBusy(); }));
            QObject::disconnect(heard);
            EXPECT_FALSE(meanwhile.contains(QString())) << meanwhile.join(u'|').toStdString();
            EXPECT_EQ(window->statusLine(), said);

            endFetchFailure();
            TearToolFields fields = window->toolFields();
            fields.url = working;
            window->setToolFields(fields);
            window->ChangeRate(RefreshRate::kUpdateNow);
            ASSERT_TRUE(Fixtures::waitUntil([&] { return window->picture().pixelColor(10, 10).blue() > 200; }));
            EXPECT_EQ(window->statusLine(), QString());
            window->closeWindow();
        }
    }
}

// What came in place of a picture (an error answer, a redirect, a page) or a webcam that
// took the request and stays silent is said in the status strip over the last picture,
// through the tries after it (never "connected" or an empty strip between), until the
// next picture. Both kinds alike; the browser says the same words.
TEST_F(TornOff, WhatCameInPlaceOfAPictureIsSaidUntilTheNextPicture)
{
    QImage last(64, 48, QImage::Format_RGB32);
    last.fill(Qt::red);
    server.setDefaultReply(Reply::ok(jpegOf(Qt::blue, {64, 48})));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    for (const bool floating : {false, true}) {
        for (const AnswerFailure &row : answerFailures()) {
            SCOPED_TRACE(std::string(row.name) + (floating ? " floating" : " normal"));
            const bool silent = row.reply.hang;
            const int before = server.requestCount();
            server.enqueue(row.reply);
            server.enqueue(row.reply);
            TearOffWinBase *window = floating ? static_cast<TearOffWinBase *>(new TearOffWinFloat) : new TearOffWin;
            RefreshCycle &cycle = window->cycle();
            cycle.timeout().setPeriods({kSilenceMs, kSilenceMs, kSilenceMs, kSilenceMs});
            QStringList meanwhile;
            QObject::connect(&cycle, &RefreshCycle::statusChanged, window,
                             [&meanwhile](const QString &text) { meanwhile << text; });
            window->ViewCam(QStringLiteral("Harbour"), server.url(QStringLiteral("/cam.jpg")), last, 0, {128, 96});
            const QString said = row.said(host);
            ASSERT_TRUE(Fixtures::waitUntil([&] { return window->statusLine() == said; }))
                << meanwhile.join(u'|').toStdString();
            EXPECT_EQ(window->picture().pixelColor(10, 10).name(), last.pixelColor(10, 10).name());
            meanwhile.clear();
            // The silent one is given up and asked again by itself; the others at the
            // user's Update Now.
            if (!silent) {
                window->ChangeRate(RefreshRate::kUpdateNow);
                ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() >= before + 2 && !cycle.conexion().isBusy(); }));
                Fixtures::settle(50);
                EXPECT_EQ(window->statusLine(), said);
                window->ChangeRate(RefreshRate::kUpdateNow);
            }
            ASSERT_TRUE(Fixtures::waitUntil([&] { return window->picture().pixelColor(10, 10).blue() > 200; }, 10000))
                << meanwhile.join(u'|').toStdString();
            EXPECT_EQ(window->statusLine(), QString());
            ASSERT_FALSE(meanwhile.isEmpty());
            EXPECT_EQ(meanwhile.constLast(), QString());
            meanwhile.removeLast();
            meanwhile.removeAll(said);
            EXPECT_TRUE(meanwhile.isEmpty()) << meanwhile.join(u'|').toStdString();
            window->closeWindow();
        }
    }
}

// A hidden window is listed but fetches nothing until it is shown.
TEST_F(TornOff, AHiddenWindowFetchesNothingUntilShown)
{
    TearOffWinBase *window = reopen(writeTearFile(QStringLiteral("Pier"), record(false)));
    ASSERT_EQ(app.CamWins.size(), 2);
    EXPECT_FALSE(window->isVisible());
    window->cycle().updateTimer().start(5);
    window->cycle().timeout().start(5);
    Fixtures::settle(100);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(window->cycle().updateTimer().isActive());

    Menu()->choose(Menu()->item(QStringLiteral("CamsMenu"), 1));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isChanged());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() == 1; }));

    // Close Window hides it, and its download goes with it.
    window->MenuAction(QStringLiteral("FileClose"), -1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->cycle().conexion().isBusy());
    EXPECT_FALSE(window->cycle().updateTimer().isActive());
    EXPECT_FALSE(window->cycle().timeout().isActive());
}

// Windows whose pictures change together paint in turns, a few between two goes of
// the event loop; each still paints its own picture, and one closed while its paint
// waits is passed over.
TEST_F(TornOff, WindowsChangingTogetherPaintInTurns)
{
    // Each paint takes at least 2 ms, so that at most two fit the 4 ms of a turn however
    // fast or busy the machine is.
    struct SlowPaints : QObject
    {
        QSet<QObject *> painted;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                painted.insert(watched);
                QElapsedTimer clock;
                clock.start();
                while (clock.elapsed() < 2) {
                }
            }
            return false;
        }
    } paints;
    QList<QPointer<TearOffWinBase>> windows;
    for (int i = 0; i < 8; ++i) {
        windows << tearOff(cam(QStringLiteral("Cam %1").arg(i)), {}, RefreshRate::kStopped);
        windows.last()->imagen->installEventFilter(&paints);
    }
    PacingQueue *queue = PacingQueue::paints();
    ASSERT_NE(queue, nullptr);
    const auto paintTimer = [](TearOffWinBase *window) { return window->findChild<QTimer *>(QStringLiteral("paintTimer")); };
    const auto quiet = [&] {
        return queue->waitingCount() == 0
            && std::none_of(windows.begin(), windows.end(), [&](const auto &w) { return paintTimer(w)->isActive(); });
    };
    ASSERT_TRUE(Fixtures::waitUntil([&] { return paints.painted.size() == windows.size() && quiet(); }));
    paints.painted.clear();

    // All change at once; their paints fall due together and ask for their turns in one
    // go of the event loop.
    for (int i = 0; i < windows.size(); ++i)
        windows[i]->setPicture(QImage(64 + i, 48, QImage::Format_RGB32));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    for (const QPointer<TearOffWinBase> &window : windows) {
        QTimer *timer = paintTimer(window);
        ASSERT_TRUE(timer->isActive() || queue->isWaiting(window));
        if (timer->isActive()) {
            timer->stop();
            ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
        }
    }
    EXPECT_LE(paints.painted.size(), 2);
    ASSERT_GE(queue->waitingCount(), windows.size() - 2);

    auto waiting = std::find_if(windows.begin(), windows.end(), [&](const auto &w) { return queue->isWaiting(w); });
    ASSERT_NE(waiting, windows.end());
    QPointer<TearOffWinBase> closed = *waiting;
    windows.erase(waiting);
    closed->imagen->removeEventFilter(&paints);
    closed->closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());

    ASSERT_TRUE(Fixtures::waitUntil([&] { return paints.painted.size() == windows.size() && quiet(); }));
    for (const QPointer<TearOffWinBase> &window : windows)
        EXPECT_TRUE(paints.painted.contains(window->imagen));
}

// A window paints a change a little later, at most once a display frame: changes that
// come close together come in one paint.
TEST_F(TornOff, ChangesCloseTogetherComeInOnePaint)
{
    struct Paints : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    TearOffWinBase *window = tearOff(cam(QStringLiteral("Quay")), {}, RefreshRate::kStopped);
    window->imagen->installEventFilter(&paints);
    QTimer *paintTimer = window->findChild<QTimer *>(QStringLiteral("paintTimer"));
    ASSERT_NE(paintTimer, nullptr);
    // No paint asked for and none on its way: what was asked has been painted.
    const auto atRest = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        return !paintTimer->isActive() && !PacingQueue::paints()->isWaiting(window);
    };
    ASSERT_TRUE(Fixtures::waitUntil([&] { return paints.count > 0 && atRest(); }));
    paints.count = 0;

    window->setPicture(QImage(64, 48, QImage::Format_RGB32));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    window->statusText->setText(QStringLiteral("connected"));
    window->setPicture(QImage(65, 48, QImage::Format_RGB32));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    EXPECT_EQ(paints.count, 0);
    ASSERT_TRUE(paintTimer->isActive()) << "no paint is on its way";
    // The paint falls due now, however late the machine would have let it come.
    paintTimer->stop();
    ASSERT_TRUE(QMetaObject::invokeMethod(paintTimer, "timeout", Qt::DirectConnection));
    // Painted at once, or in the next turn of the window's paints.
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !PacingQueue::paints()->isWaiting(window); }));
    EXPECT_EQ(paints.count, 1);
    EXPECT_TRUE(atRest()) << "the paint asked for another";
}

// The two strip buttons' menus are made at the first press and pop up from it, with the
// window's rows as they stand then; a change after that shows in the menu made.
// A torn-off window has no menu bar; Alt and a title's letter opens its menu from the
// window, so no key of the window's own may take that letter.
TEST_F(TornOff, NoKindKeepsAMenuTitlesLetterForItself)
{
    for (const bool floating : {false, true}) {
        TearOffWinBase *window = reopen(writeTearFile(QStringLiteral("Quay%1").arg(floating), record(true, floating)));
        ASSERT_TRUE(window) << floating;
        EXPECT_EQ(altKeysClashingWithTheMenus(window), QStringList()) << floating;
    }
}

TEST_F(TornOff, TheStripButtonsMakeTheirMenusAtTheFirstPress)
{
    TearFile::Record r = record(true, true);
    r.rate = 4;
    r.showLastModif = true;
    TearOffWinBase *window = reopen(writeTearFile(QStringLiteral("Quay"), r));
    EXPECT_EQ(window->closeBut->menu(), nullptr);
    EXPECT_EQ(window->rateMenu->menu(), nullptr);
    const auto press = [](QToolButton *button) {
        QStringList rows;
        // The menu runs its own loop inside the press.
        QTimer::singleShot(0, button, [button, &rows] {
            QMenu *menu = button->menu();
            if (!menu || !menu->isVisible())
                return;
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator())
                    rows << action->text() + (action->isChecked() ? QStringLiteral(" *") : QString());
            }
            menu->close();
        });
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        return rows;
    };
    const QStringList closeRows = press(window->closeBut);
    ASSERT_EQ(closeRows.size(), 9);
    EXPECT_EQ(closeRows.at(5), u"Hide Last Modified");
    EXPECT_EQ(closeRows.at(8), u"Normal Window");
    const QStringList rateRows = press(window->rateMenu);
    ASSERT_EQ(rateRows.size(), 10);
    EXPECT_EQ(rateRows.at(4), u"5 Minutes *");
    window->ChangeRate(1);
    EXPECT_TRUE(window->ratePopup()->findChild<QAction *>(QStringLiteral("rateRow1"))->isChecked());
    EXPECT_FALSE(window->ratePopup()->findChild<QAction *>(QStringLiteral("rateRow4"))->isChecked());
}

TEST_F(TornOff, ReopenedWindowsTakeTheirFile)
{
    TearFile::Record r = record(true, true);
    r.camTransparency = 40;
    r.bounds = QRect(10, 20, 50, 50);
    r.rate = 10;
    TearOffWinBase *window = reopen(writeTearFile(QStringLiteral("Pier"), r));
    EXPECT_TRUE(window->isFloating());
    EXPECT_EQ(app.FCamWins.size(), 2);
    EXPECT_EQ(window->size(), QSize(100, 100));
    EXPECT_NEAR(window->windowOpacity(), 0.4, 0.01);
    EXPECT_EQ(window->cycle().currRate(), 10);
    EXPECT_TRUE(window->ratePopup()->findChild<QAction *>(QStringLiteral("rateRow10"))->isChecked());
    Fixtures::settle(100);
    EXPECT_EQ(server.requestCount(), 0);
}

// However a second fetch comes while the first is under way (its answer begun, not yet
// begun, or its picture being read), the window ends with the picture: the same answer
// once more is news to a window that never showed the first. The first asks from the
// tear file's "Update Now", or from a window on a period; the second is "Update Now"
// chosen in the window's menu.
TEST_F(TornOff, ASecondFetchWhileOneIsUnderWayEndsWithThePicture)
{
    const QByteArray monday = "Last-Modified: Mon, 07 Dec 2026 10:00:00 GMT\r\n";
    const struct
    {
        const char *name;
        int rate;
        int heldFrom; // the first answer's chunks from this one wait; -1 none
        bool holdRead = false; // the first picture's read waits
    } rows[] = {
        {"UpdateNowFromTheTearFileAfterTheHeaders", RefreshRate::kUpdateNow, 1},
        {"UpdateNowFromTheTearFileBeforeAnyAnswer", RefreshRate::kUpdateNow, 0},
        {"APeriodAfterTheHeaders", 2, 1},
        {"UpdateNowFromTheTearFileWhileThePictureIsRead", RefreshRate::kUpdateNow, -1, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Reply first = Reply::ok(jpegOf(Qt::green, {64, 48}), monday);
        first.heldFrom = row.heldFrom;
        server.enqueue(first);
        server.setDefaultReply(Reply::ok(jpegOf(Qt::green, {64, 48}), monday));
        const int requests = server.requestCount();
        std::optional<DecodeGate> gate;
        if (row.holdRead)
            gate.emplace(1);
        TearFile::Record r = record();
        r.title = QString::fromLatin1(row.name).left(20);
        r.rate = row.rate;
        TearOffWinBase *window = reopen(writeTearFile(r.title, r));
        ASSERT_TRUE(Fixtures::waitUntil([&] {
            if (row.holdRead)
                return gate->held() == 1;
            return server.heldCount() == 1 && (row.heldFrom == 0 || window->cycle().conexion().GotHeaders());
        }));
        window->ratePopup()->findChild<QAction *>(QStringLiteral("rateRow11"))->trigger();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() == requests + 2; }));
        server.release();
        if (gate)
            gate->release();
        EXPECT_TRUE(Fixtures::waitUntil([&] { return !window->picture().isNull(); }))
            << window->statusText->text().toStdString();
        window->closeWindow();
    }
}

// At quit an untouched window leaves its file as it is; a moved one rewrites it.
TEST_F(TornOff, OnlyChangedWindowsRewriteTheirFileWhenTheyClose)
{
    TearFile::Record r = record();
    r.title = QStringLiteral("Still");
    const QString still = writeTearFile(r.title, r);
    r.title = QStringLiteral("Moved");
    const QString moved = writeTearFile(r.title, r);
    reopen(still);
    TearOffWinBase *mover = reopen(moved);
    // Marks the files so a rewrite shows.
    for (const QString &path : {still, moved}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("marker\n");
    }
    mover->move(mover->pos() + QPoint(30, 7));
    EXPECT_TRUE(mover->isChanged());
    app.CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(contents(still).endsWith("marker\n"));
    EXPECT_FALSE(contents(moved).contains("marker"));
    EXPECT_EQ(TearFile::read(moved)->bounds.topLeft(), QPoint(70, 57));
    EXPECT_EQ(app.CamWins.size(), 1);
}

// Places stored on another desktop come back within reach of this one; a place on
// screen comes back exactly. The restore rewrites none of the files.
TEST_F(TornOff, ReopenedWindowsComeBackWithinReachAndLeaveTheirFiles)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case
    {
        const char *title;
        QRect bounds;
        bool visible;
        bool floating;
    };
    const Case cases[] = {
        {"OnScreen", {screen.left() + 40, screen.top() + 50, 300, 250}, true, false},
        {"FarRight", {screen.right() + 5000, screen.top() + 50, 300, 250}, true, false},
        {"Negative", {-4000, -3000, 300, 250}, true, true},
        {"LargerThanTheScreen", {screen.left(), screen.top(), 2 * screen.width(), 2 * screen.height()}, true, false},
        {"HiddenOnAMonitorThatIsGone", {screen.left() - 3000, screen.top() + 40, 300, 250}, false, false},
    };
    QStringList paths;
    for (const Case &row : cases) {
        TearFile::Record r = record(row.visible, row.floating);
        r.title = QLatin1String(row.title);
        r.bounds = row.bounds;
        paths << writeTearFile(r.title, r);
        TearOffWinBase *window = reopen(paths.last());
        if (r.title == u"OnScreen")
            EXPECT_EQ(window->geometry(), row.bounds);
        else
            EXPECT_TRUE(screen.contains(window->geometry())) << row.title << ": " << window->geometry().x() << ","
                                                             << window->geometry().y() << " "
                                                             << window->geometry().width() << "x"
                                                             << window->geometry().height();
        EXPECT_FALSE(window->isChanged()) << row.title;
    }
    // Marks the files so a rewrite shows.
    for (const QString &path : std::as_const(paths)) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("marker\n");
    }
    app.CloseAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QString &path : std::as_const(paths))
        EXPECT_TRUE(contents(path).endsWith("marker\n")) << qPrintable(path);
}

// A tear file whose address is empty or blanks alone, or an empty file, comes back as no
// window: it is refused with the browser's word for such a link file, under its title,
// naming the file and its folder, and kept as it is. One with an address beside it comes
// back as ever.
TEST_F(TornOff, ATearFileWithoutAnAddressIsRefusedWithTheBrowsersWord)
{
    const struct
    {
        const char *name;
        QString title;
        QString url;
        QString alertTitle; // empty: no alert, the window comes back
        bool emptyFile = false;
    } rows[] = {
        {"EmptyAddress", QStringLiteral("Empty"), QString(), QStringLiteral("Empty")},
        {"BlanksAlone", QStringLiteral("Blanks"), QStringLiteral(" \t  "), QStringLiteral("Blanks")},
        {"NoTitleEither", QString(), QStringLiteral(" "), QStringLiteral("Torn Off WebCams")},
        {"EmptyFile", QString(), QString(), QStringLiteral("Torn Off WebCams"), true},
        {"AnAddress", QStringLiteral("Pier"), server.url(QStringLiteral("/cam.jpg")), QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TearFile::Record r = record();
        r.title = row.title;
        r.url = row.url;
        QString path = QDir(folder.path()).filePath(QLatin1String(row.name));
        if (row.emptyFile) {
            QFile empty(path);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        } else {
            path = writeTearFile(QLatin1String(row.name), r);
        }
        const QByteArray before = contents(path);
        ScriptedDialogs dialogs;
        QStringList told;
        dialogs.then([&told](QDialog &d) {
            told << d.windowTitle() << d.findChild<QLabel *>(QStringLiteral("msgText"))->text();
            return ScriptedDialogs::press(QStringLiteral("defBut"))(d);
        });
        const qsizetype windows = app.CamWins.size();
        auto *window = new TearOffWin;
        const bool opened = window->OpenTearFile(path);
        if (!opened)
            window->closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (row.alertTitle.isEmpty()) {
            EXPECT_TRUE(opened);
            EXPECT_TRUE(told.isEmpty());
            EXPECT_EQ(app.CamWins.size(), windows + 1);
        } else {
            EXPECT_FALSE(opened);
            EXPECT_EQ(told, QStringList({row.alertTitle,
                                         QStringLiteral("This address cannot be viewed: it is empty.\n\nThe torn off "
                                                        "webcam of the file \"%1\" in the folder \"%2\" is not "
                                                        "opened; the file is left as it is.")
                                             .arg(QLatin1String(row.name), folder.path())}));
            EXPECT_EQ(app.CamWins.size(), windows);
        }
        EXPECT_EQ(contents(path), before);
    }
}

// A tear file that cannot be written is told once a run, naming the folder where the
// torn-off webcams are kept; the window stays as it is.
TEST_F(TornOff, ATearFileThatCannotBeWrittenIsToldWithItsFolder)
{
    // A plain file where the folder goes: nothing can be made in it, whoever runs the test.
    const QString plain = QDir(folder.path()).filePath(QStringLiteral("plain"));
    {
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString kept = std::exchange(app.TearOffWebCams, plain + QStringLiteral("/TearOff WebCams"));
    const auto restore = qScopeGuard([&] { app.TearOffWebCams = kept; });
    ScriptedDialogs dialogs;
    QStringList told;
    dialogs.then([&told](QDialog &d) {
        told << d.windowTitle() << d.findChild<QLabel *>(QStringLiteral("msgText"))->text();
        return ScriptedDialogs::press(QStringLiteral("defBut"))(d);
    });
    app.tearWriteFailureTold = false;
    TearOffWinBase *window = tearOff(cam(QStringLiteral("Pier")));
    EXPECT_FALSE(window->CreateTearFile());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told.at(0), u"Torn Off WebCams");
    EXPECT_TRUE(told.at(1).startsWith(QStringLiteral("The torn off webcams could not be saved in the folder \"%1\", "
                                                     "they will not come back at the next launch: ")
                                          .arg(app.TearOffWebCams)))
        << qPrintable(told.at(1));
    EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("Alerta")});
}

// A renamed window writes under its new name, and its old file goes once that is written.
TEST_F(TornOff, ARenamedWindowsOldFileGoesAfterTheNewOneIsWritten)
{
    TearOffWinBase *window = tearOff(cam(QStringLiteral("Pier")));
    const QString old = window->tearFile();
    window->titleText->setText(QStringLiteral("Dock"));
    ASSERT_TRUE(window->CreateTearFile());
    EXPECT_EQ(QFileInfo(window->tearFile()).fileName(), u"Dock");
    EXPECT_EQ(TearFile::read(window->tearFile())->title, u"Dock");
    EXPECT_FALSE(QFile::exists(old));
}

// A permanent close takes the file along; the window and its cycle go.
TEST_F(TornOff, PermanentCloseDeletesTheFileAndTheWindow)
{
    ScriptedDialogs dialogs;
    dialogs.then(ScriptedDialogs::press(QStringLiteral("Cancel")));
    dialogs.then(ScriptedDialogs::press(QStringLiteral("Close")));
    TearOffWinBase *window = tearOff(cam(QStringLiteral("Pier")));
    const QString file = window->tearFile();
    QPointer<TearOffWinBase> watch(window);
    window->CloseWindow(TearOffWinBase::RowClose);
    EXPECT_TRUE(QFile::exists(file));
    window->CloseWindow(TearOffWinBase::RowClose);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(app.CamWins.size(), 1);
    EXPECT_EQ(dialogs.seen(), QStringList({"CloseWebcamQuestion", "CloseWebcamQuestion"}));
}

TEST_F(TornOff, ConvertingKeepsTheFileAndWritesTheNewKind)
{
    TearOffWinBase *window = tearOff(cam(QStringLiteral("Pier")));
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !window->picture().isNull(); }));
    window->CloseWindow(TearOffWinBase::RowConvert);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(app.FCamWins.size(), 2);
    EXPECT_EQ(app.CamWins.size(), 1);
    auto *floating = dynamic_cast<TearOffWinFloat *>(app.FCamWins.at(1));
    ASSERT_NE(floating, nullptr);
    EXPECT_FALSE(floating->picture().isNull());
    EXPECT_TRUE(TearFile::read(floating->tearFile())->floating);
    EXPECT_EQ(TearFile::tearFiles(folder.path()).size(), 1);
}

TEST_F(TornOff, MenuItemsFollowThePicture)
{
    TearOffWinBase *window = tearOff(cam(QStringLiteral("Pier")));
    Menu()->updateMenus();
    window->EnableMenuItems();
    EXPECT_TRUE(Menu()->item(QStringLiteral("FileClose"))->isEnabled());
    EXPECT_EQ(Menu()->item(QStringLiteral("FileClose"))->Text(), u"Hide Window");
    EXPECT_FALSE(Menu()->item(QStringLiteral("EditCopy"))->isEnabled());
    window->setPicture(QImage(8, 8, QImage::Format_RGB32));
    window->EnableMenuItems();
    for (const char *name : {"EditCopy", "FilePrint", "FileExport"})
        EXPECT_TRUE(Menu()->item(QLatin1String(name))->isEnabled()) << name;
}

// A folder that cannot take the files is told once, however many windows fail.
TEST_F(TornOff, AnUnwritableFolderIsToldOnce)
{
    ScriptedDialogs dialogs;
    const QString notAFolder = folder.filePath(QStringLiteral("file"));
    QFile(notAFolder).open(QIODevice::WriteOnly);
    app.TearOffWebCams = notAFolder;
    TearOffWinBase *first = tearOff(cam(QStringLiteral("A")));
    tearOff(cam(QStringLiteral("B")));
    EXPECT_TRUE(first->tearFile().isEmpty());
    EXPECT_EQ(dialogs.seen(), QStringList({"Alerta"}));
}

// The modal questions of the refresh run their real nested event loop, answered from
// a timer, while the server goes away; the window comes through and keeps going.
TEST_F(TornOff, RealPromptAnsweredWhileTheServerCloses)
{
    server.setDefaultReply(Reply::raw(kUnauthorized));
    bool sawPrompt = false;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *prompt = qobject_cast<winPassword *>(QApplication::activeModalWidget());
        if (!prompt)
            return;
        sawPrompt = true;
        server.close();
        const QList<QLineEdit *> fields = prompt->findChildren<QLineEdit *>();
        ASSERT_GE(fields.size(), 2);
        fields.at(0)->setText(QStringLiteral("ann"));
        fields.at(1)->setText(QStringLiteral("secret"));
        for (QPushButton *button : prompt->findChildren<QPushButton *>()) {
            if (button->text() == u"OK")
                button->click();
        }
    });
    answer.start();
    TearOffWinBase *window = tearOff(cam(QStringLiteral("Locked")), {}, 8);
    QPointer<TearOffWinBase> watch(window);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return sawPrompt && !window->cycle().isAsking(); }, 10000));
    Fixtures::settle(300);
    ASSERT_FALSE(watch.isNull());
    EXPECT_EQ(window->cycle().camPass(), u"ann:secret");
    EXPECT_TRUE(window->isVisible());
}

// A login given up at the real prompt, opened from the refused download and answered
// from a timer (Cancel, or OK with both fields empty), stays given up at a refresh of
// every second: the status strip says why the window stands still, and the user's
// Update Now asks once more.
TEST_P(Kinds, RealPromptGivenUpIsAskedAgainOnlyAtUpdateNow)
{
    struct Row
    {
        const char *name;
        const char *button;
    };
    const Row rows[] = {{"Cancel", "PushButton2"}, {"BothFieldsEmpty", "PushButton1"}};
    server.setDefaultReply(Reply::raw(kUnauthorized));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int shown = 0;
        QPointer<QDialog> answered;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *prompt = qobject_cast<winPassword *>(QApplication::activeModalWidget());
            if (!prompt || prompt == answered)
                return;
            answered = prompt;
            ++shown;
            prompt->findChild<QPushButton *>(QString::fromUtf8(row.button))->click();
        });
        answer.start();
        const int before = server.requestCount();
        TearOffWinBase *window = GetParam().make();
        RefreshRate::Periods fast = RefreshRate::kPeriods;
        fast[RefreshRate::kImmediately] = 50;
        window->cycle().setRatePeriods(fast);
        window->ViewWebCam(cam(QStringLiteral("Locked")), {}, RefreshRate::kImmediately);
        auto givenUp = [&](int asked) {
            return Fixtures::waitUntil(
                [&] {
                    return shown == asked && !window->cycle().isAsking()
                           && window->statusLine() == RefreshCycle::loginRefusedText();
                },
                10000);
        };
        ASSERT_TRUE(givenUp(1)) << window->statusLine().toStdString();
        EXPECT_FALSE(window->cycle().updateTimer().isActive());
        EXPECT_FALSE(window->cycle().timeout().isActive());
        // Three refresh periods later nothing has come back by itself.
        Fixtures::settle(3 * fast[RefreshRate::kImmediately] + 50);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(server.requestCount(), before + 1);
        EXPECT_TRUE(window->cycle().camPass().isEmpty());

        window->ratePopup()->findChild<QAction *>(QStringLiteral("rateRow%1").arg(RefreshRate::kUpdateNow))->trigger();
        ASSERT_TRUE(givenUp(2)) << window->statusLine().toStdString();
        EXPECT_EQ(server.requestCount(), before + 2);
        EXPECT_EQ(window->cycle().currRate(), RefreshRate::kImmediately);
        window->closeWindow();
    }
}

// A stored login the server refuses, and "Authentication Failed" answered Cancel in its
// real nested loop: the login is given up, the user's rate stays, nothing is sent by
// itself. Update Now asks again; Retry with the right login shows the picture and the
// refresh goes on at the rate. The tear file written at quit keeps that rate.
TEST_P(Kinds, RealLoginFailedCancelledKeepsTheRateTillTheLoginIsGiven)
{
    const QByteArray right = "Authorization: Basic " + QByteArray("ann:right").toBase64();
    server.setResponder([right](const QByteArray &request) {
        return request.contains(right) ? Reply::ok(jpegOf(Qt::red, {64, 48})) : Reply::raw(kUnauthorized);
    });
    bool retry = false;
    int alerts = 0;
    QPointer<QDialog> answered;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == answered)
            return;
        answered = qobject_cast<QDialog *>(modal);
        if (auto *alert = qobject_cast<Alerta *>(modal)) {
            ++alerts;
            alert->findChild<QPushButton *>(QLatin1String(retry ? "defBut" : "but1"))->click();
        } else if (auto *prompt = qobject_cast<winPassword *>(modal)) {
            const QList<QLineEdit *> fields = prompt->findChildren<QLineEdit *>();
            ASSERT_GE(fields.size(), 2);
            fields.at(0)->setText(QStringLiteral("ann"));
            fields.at(1)->setText(QStringLiteral("right"));
            prompt->findChild<QPushButton *>(QStringLiteral("PushButton1"))->click();
        }
    });
    answer.start();
    TearOffWinBase *window = GetParam().make();
    RefreshRate::Periods fast = RefreshRate::kPeriods;
    fast[RefreshRate::kImmediately] = 50;
    window->cycle().setRatePeriods(fast);
    auto webcam = cam(QStringLiteral("Locked"));
    webcam->wcPass = QStringLiteral("ann:wrong");
    window->ViewWebCam(webcam, {}, RefreshRate::kImmediately);
    ASSERT_TRUE(Fixtures::waitUntil(
        [&] {
            return alerts == 1 && !window->cycle().isAsking()
                   && window->statusLine() == RefreshCycle::loginRefusedText();
        },
        10000))
        << window->statusLine().toStdString();
    EXPECT_EQ(window->cycle().currRate(), RefreshRate::kImmediately);
    EXPECT_FALSE(window->cycle().updateTimer().isActive());
    const int refused = server.requestCount();
    Fixtures::settle(3 * fast[RefreshRate::kImmediately] + 50);
    EXPECT_EQ(server.requestCount(), refused) << "nothing is sent by itself";

    retry = true;
    window->ratePopup()->findChild<QAction *>(QStringLiteral("rateRow%1").arg(RefreshRate::kUpdateNow))->trigger();
    const auto rightOnes = [&] {
        const QList<QByteArray> requests = server.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [&](const QByteArray &request) { return request.contains(right); });
    };
    ASSERT_TRUE(Fixtures::waitUntil([&] { return rightOnes() >= 3; }, 10000))
        << "the refresh goes on at the rate once the login is given";
    EXPECT_EQ(alerts, 2);
    EXPECT_EQ(window->cycle().camPass(), u"ann:right");
    EXPECT_EQ(window->cycle().currRate(), RefreshRate::kImmediately);

    const QString tearFile = window->tearFile();
    app.CloseAllWindows();
    const QList<QByteArray> lines = contents(tearFile).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.at(2), "8");
}

TEST_F(TornOff, RealLoginFailedAlertClosingTheWindowMeanwhile)
{
    server.setDefaultReply(Reply::raw(kUnauthorized));
    QPointer<TearOffWinBase> watch;
    bool sawAlert = false;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *alert = qobject_cast<Alerta *>(QApplication::activeModalWidget());
        if (!alert)
            return;
        sawAlert = true;
        server.close();
        // The window goes while its question is open (the program quits, say).
        if (watch)
            watch->closeWindow();
        alert->findChild<QPushButton *>(QStringLiteral("defBut"))->click();
    });
    answer.start();
    auto webcam = cam(QStringLiteral("Locked"));
    webcam->wcPass = QStringLiteral("ann:wrong");
    watch = tearOff(webcam, {}, 8);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return sawAlert; }, 10000));
    Fixtures::settle(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(app.CamWins.size(), 1);
}

} // namespace
