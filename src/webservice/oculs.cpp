/*
 * Fetches the remote settings and the three lists they name (new cams, help links, top cams), one
 * CAMSocket each, and turns each list into menu entries and a cache file. Open() first fills the
 * menus from the caches, then Start() asks for the settings. A good settings page requests the
 * three lists, a failing status tries the fallback address once, and a socket error retries the
 * main address after a doubling delay. Every page goes through receive() and drain(), so handlers
 * run from a queued call, one at a time per socket, and only the newest waiting page is kept.
 * Close() stops every socket and timer, and Start() then does nothing.
 */
#include "webservice/oculs.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtDebug>

#include "app/app.h"
#include "app/menubar.h"
#include "app/notification.h"
#include "runtime/atomicfile.h"
#include "runtime/credentials.h"
#include "runtime/linereader.h"
#include "shared/camsocket.h"
#include "shared/realeasyprefs.h"
#include "shared/webcamlistrecord.h"
#include "webservice/remotesettings.h"
#include "webservice/serverlists.h"
#include "webservice/updatedlog.h"

namespace {

// Set on the first call to instance() and cleared by the destructor only when it points at the
// dying object.
Oculs *g_oculs = nullptr;

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

// A cache may hold a little more than a page: new-cams entries gain their LF.
constexpr qint64 kMaxCacheBytes = 2 * ServerLists::kMaxPageBytes;

// The notices hold CR between lines; a label breaks lines at LF.
QString shownText(QString text)
{
    // "a\rb" becomes "a\nb".
    return text.replace(u'\r', u'\n');
}

// Replaces the entries of an item array (element 1 on) with one visible item per
// text; element 0 stays.
void replaceElements(const QString &array, const QStringList &texts)
{
    MenuBar *bar = Menu();
    bar->removeElements(array);
    for (const QString &text : texts) {
        // The loop stops at the first clone that fails, so the menu may show fewer items than
        // texts.
        MenuItem *item = bar->_InstallClone(array);
        if (!item)
            break;
        item->setText(text);
        item->setVisible(true);
    }
}

} // namespace

Oculs *Oculs::instance()
{
    // Created on first use; exists() tells whether it has been created without creating it.
    if (!g_oculs)
        g_oculs = new Oculs;
    return g_oculs;
}

bool Oculs::exists()
{
    return g_oculs != nullptr;
}

Oculs::Oculs()
{
    setObjectName(QStringLiteral("Oculs"));
    setWindowTitle(QStringLiteral("Oculs"));

    // The lambda captures line by reference. The PageLine members live as long as this object, and
    // the socket is its child.
    auto makeSocket = [this](const char *name, PageLine &line, Handler handler) {
        auto *socket = new CAMSocket(this);
        socket->setObjectName(QLatin1String(name));
        socket->setMaxBodySize(ServerLists::kMaxPageBytes);
        line.handler = handler;
        connect(socket, &CAMSocket::PageReceived, this,
                [this, &line](const QString &url, int status, const Runtime::InternetHeaders &,
                              const QByteArray &content) { receive(line, Page{url, status, content}); });
        return socket;
    };
    auto makeTimer = [this](const char *name, int interval) {
        auto *timer = new QTimer(this);
        timer->setObjectName(QLatin1String(name));
        timer->setSingleShot(true);
        timer->setInterval(interval);
        return timer;
    };

    newcams = makeSocket("newcams", m_newCamsPages, &Oculs::newcams_PageReceived);
    updateNewCams = makeTimer("updateNewCams", kNewCamsInterval);
    settings = makeSocket("settings", m_settingsPages, &Oculs::settings_PageReceived);
    helpmenu = makeSocket("helpmenu", m_helpPages, &Oculs::helpmenu_PageReceived);
    topCams = makeSocket("topCams", m_topCamsPages, &Oculs::topCams_PageReceived);
    updateTopCams = makeTimer("updateTopCams", kTopCamsInterval);
    retrySettings = makeTimer("retrySettings", kRetryDelay);

    connect(updateNewCams, &QTimer::timeout, this, &Oculs::updateNewCams_Action);
    connect(updateTopCams, &QTimer::timeout, this, &Oculs::updateTopCams_Action);
    // Each retry asks the main settings address again, not the fallback.
    connect(retrySettings, &QTimer::timeout, this, [this] { request(settings, m_addresses.settingsAddress()); });
    connect(settings, &CAMSocket::Error, this, &Oculs::settings_Error);
    // A cancelled settings request is only logged; no retry is scheduled.
    connect(settings, &CAMSocket::Cancelled, this, [this] {
        qWarning("Oculora: the remote settings could not be fetched from %s: %s",
                 qUtf8Printable(m_addresses.server()), qUtf8Printable(settings->errorString()));
    });
    for (CAMSocket *list : {newcams, helpmenu, topCams}) {
        // A list that fails stays as it is until the settings arrive again.
        auto failed = [list] {
            qWarning("Oculora: the list %s could not be fetched: %s", qUtf8Printable(list->objectName()),
                     qUtf8Printable(list->errorString()));
        };
        connect(list, &CAMSocket::Error, this, failed);
        connect(list, &CAMSocket::Cancelled, this, failed);
    }
}

Oculs::~Oculs()
{
    if (g_oculs == this)
        g_oculs = nullptr;
}

void Oculs::setIntervals(int newCamsMs, int topCamsMs, int retryDelayMs)
{
    updateNewCams->setInterval(newCamsMs);
    updateTopCams->setInterval(topCamsMs);
    // Only the base is stored; settings_Error() shifts it for each retry.
    m_retryDelay = retryDelayMs;
}

void Oculs::Open()
{
    if (App *app = App::instance()) {
        // UniqueConnection keeps a second Open() from connecting Close() twice.
        connect(app, &App::closed, this, &Oculs::Close, Qt::UniqueConnection);
        if (const std::optional<QByteArray> cached = readCache(kNewCamsCache)) {
            Runtime::LineReader reader(*cached);
            // Appends to whatever NewCamStr holds and stops once it has more than kMaxEntries
            // items.
            while (!reader.atEnd() && app->NewCamStr.size() <= ServerLists::kMaxEntries)
                app->NewCamStr.append(ServerLists::decode(reader.readLine()));
            app->SetupNewCamsMenu();
        }
    }
    if (const std::optional<QByteArray> cached = readCache(kHelpMenuCache))
        SetupHelpMenu(*cached);
    if (const std::optional<QByteArray> cached = readCache(kTopCamsCache))
        SetupTopCamsMenu(*cached);
    // The caches are shown first, so the menus have content while the settings are fetched.
    Start();
}

void Oculs::Start()
{
    if (m_closed)
        return;
    // Each start rereads the addresses and clears the fallback flag and the retry count.
    m_addresses = ServiceAddresses::fromPreferences();
    m_fallbackAsked = false;
    m_retries = 0;
    retrySettings->stop();
    request(settings, m_addresses.settingsAddress());
}

void Oculs::Close()
{
    m_closed = true;
    for (CAMSocket *socket : {settings, newcams, helpmenu, topCams})
        socket->Close();
    for (QTimer *timer : {updateNewCams, updateTopCams, retrySettings})
        timer->stop();
}

bool Oculs::canClose()
{
    App *app = App::instance();
    return !app || app->CheckCamsRecording();
}

void Oculs::request(CAMSocket *socket, const QString &address)
{
    // Init before every request: it also forgets the previous reply, so its
    // no-change rule cannot swallow this one.
    socket->Close();
    socket->Init();
    // An empty address leaves the socket reset but idle, for example when the settings name no
    // help links.
    if (!address.isEmpty())
        socket->Get(address);
}

void Oculs::receive(PageLine &line, Page page)
{
    // A newer page of the same socket replaces one not yet handled.
    line.pending = std::move(page);
    // Either a drain is already queued or the drain loop that is running picks up the new page, so
    // no second call is queued.
    if (line.busy || line.scheduled)
        return;
    line.scheduled = true;
    // With this as the context object, the queued call is dropped if the object is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this, &line] { drain(line); }, Qt::QueuedConnection);
}

void Oculs::drain(PageLine &line)
{
    line.scheduled = false;
    if (line.busy)
        return;
    // A handler can show a modal or a notification, which runs the event loop; new pages queued
    // meanwhile are handled by this loop in turn.
    QPointer<Oculs> self(this);
    line.busy = true;
    while (line.pending && !m_closed) {
        const Page page = std::move(*line.pending);
        line.pending.reset();
        (this->*line.handler)(page.url, page.status, page.content);
        if (!self)
            return;
    }
    line.busy = false;
}

void Oculs::newcams_PageReceived(const QString &url, int status, const QByteArray &content)
{
    if (!isSuccess(status))
        qWarning("Oculora: the new-cams list %s answered %d; the list stays as it was", qUtf8Printable(Credentials::withoutUserInfo(url)), status);
    else if (!content.isEmpty() && !SetupNewCamsMenu(content))
        return;
    updateNewCams->start();
}

void Oculs::updateNewCams_Action()
{
    if (!newcamsURL.isEmpty())
        request(newcams, newcamsURL);
}

void Oculs::settings_PageReceived(const QString &url, int status, const QByteArray &content)
{
    if (!isSuccess(status)) {
        qWarning("Oculora: the remote settings %s answered %d", qUtf8Printable(Credentials::withoutUserInfo(url)), status);
        askFallback();
        return;
    }
    const RemoteSettings read = RemoteSettings::parse(content);
    // The fields are overwritten even when the page names no new-cams list and the fallback is
    // tried.
    version = read.version;
    submitmail = read.submitmail;
    newcamsURL = read.newcamsURL;
    submitserver = read.submitserver;
    helpMenuURL = read.helpMenuURL;
    topCamsURL = read.topCamsURL;
    if (newcamsURL.isEmpty()) {
        qWarning("Oculora: the remote settings %s name no new-cams list", qUtf8Printable(Credentials::withoutUserInfo(url)));
        askFallback();
        return;
    }
    request(newcams, newcamsURL);
    request(helpmenu, helpMenuURL);
    request(topCams, topCamsURL);
    // The update dialog is modal and runs inside drain(); pages arriving meanwhile wait as
    // pending.
    if (version > ServerLists::kBuiltInVersion)
        updateDlog::instance()->ShowModal();
}

void Oculs::askFallback()
{
    // One fallback per Start(). If the fallback fails too, nothing more is tried until the next
    // start.
    if (m_fallbackAsked)
        return;
    m_fallbackAsked = true;
    request(settings, m_addresses.fallbackSettingsAddress());
}

void Oculs::settings_Error(int code)
{
    if (m_closed)
        return;
    if (m_retries >= kMaxRetries) {
        qWarning("Oculora: the remote settings at %s are out of reach (error %d); waiting for the next start",
                 qUtf8Printable(m_addresses.server()), code);
        return;
    }
    // The delay doubles each time: with a base of 1000 ms the waits are 1000, 2000, 4000 ms.
    // m_retries is reset only by Start().
    retrySettings->start(m_retryDelay << m_retries);
    ++m_retries;
}

void Oculs::helpmenu_PageReceived(const QString &url, int status, const QByteArray &content)
{
    if (!isSuccess(status)) {
        qWarning("Oculora: the help links %s answered %d; the list stays as it was", qUtf8Printable(Credentials::withoutUserInfo(url)), status);
        return;
    }
    SetupHelpMenu(content);
}

void Oculs::topCams_PageReceived(const QString &url, int status, const QByteArray &content)
{
    if (!isSuccess(status))
        qWarning("Oculora: the top-cams list %s answered %d; the list stays as it was", qUtf8Printable(Credentials::withoutUserInfo(url)), status);
    else if (!SetupTopCamsMenu(content))
        return;
    updateTopCams->start();
}

void Oculs::updateTopCams_Action()
{
    if (!topCamsURL.isEmpty())
        request(topCams, topCamsURL);
}

bool Oculs::SetupNewCamsMenu(const QByteArray &page)
{
    const QList<QByteArray> lines = ServerLists::lines(page);
    // An oversized list is refused whole; neither the menu nor the cache changes.
    if (lines.size() > ServerLists::kMaxEntries) {
        qWarning("Oculora: the new-cams list has %lld entries, more than %d; the list stays as it was",
                 qlonglong(lines.size()), ServerLists::kMaxEntries);
        return false;
    }
    const QStringList entries = ServerLists::decode(lines);

    std::optional<QStringList> previous;
    bool known = true;
    // With no cache file, previous stays empty and known stays true, so newCamsNotice() decides
    // with nothing to compare against.
    if (QFileInfo::exists(cachePath(kNewCamsCache))) {
        if (const std::optional<QByteArray> cached = readCache(kNewCamsCache))
            previous = ServerLists::decode(Runtime::splitLines(*cached));
        else
            known = false; // no telling what is new: nothing is announced
    }
    ServerLists::NewCamsNotice notice;
    if (known)
        notice = ServerLists::newCamsNotice(entries, previous);
    if (notice.wanted())
        REALEasyPrefs::SetPrefNumber(QStringLiteral("NumOfNewCams"), notice.count);

    if (App *app = App::instance()) {
        // Element 0 is an empty string, so entries start at index 1.
        app->NewCamStr = QStringList{QString()} + entries;
        app->SetupNewCamsMenu();
    }

    if (notice.wanted() && REALEasyPrefs::GetPrefBoolean(QStringLiteral("NotifyMe"), true)) {
        ServerLists::CorrectNotifyString(notice.text);
        QPointer<Oculs> self(this);
        Notification::Notify(tr("New Cams"), shownText(notice.text));
        // The object was destroyed during the notification; the cache is not written.
        if (!self)
            return true;
    }
    // The cache is written after the comparison, so the next page is compared with this one.
    writeCache(kNewCamsCache, ServerLists::page(lines));
    return true;
}

bool Oculs::SetupTopCamsMenu(const QByteArray &page)
{
    const std::optional<QStringList> entries = ServerLists::rankedEntries(page);
    if (!entries) {
        qWarning("Oculora: the top-cams list has more than %d entries; the list stays as it was",
                 ServerLists::kMaxEntries);
        return false;
    }

    // No cache file means no ranking to compare with, so the first list never notifies.
    if (REALEasyPrefs::GetPrefBoolean(QStringLiteral("NotifyTop"), true) && QFileInfo::exists(cachePath(kTopCamsCache))) {
        const std::optional<QByteArray> cached = readCache(kTopCamsCache);
        if (cached
            && ServerLists::decode(*cached).compare(ServerLists::decode(page), Qt::CaseInsensitive) != 0) {
            QPointer<Oculs> self(this);
            Notification::Notify(tr("TopCams"), tr("New ranking in the 'TopCams' menu."));
            if (!self)
                return true;
        }
    }

    QStringList names;
    for (const QString &entry : *entries)
        names.append(WebCamListRecord::nameOf(entry));
    replaceElements(QStringLiteral("TopCamsMenu"), names);
    if (App *app = App::instance())
        app->TopCamsStr = QStringList{QString()} + *entries;
    if (MenuItem *separator = TopCamsMenu(0))
        separator->setVisible(!entries->isEmpty());
    Menu()->updateMenus();

    writeCache(kTopCamsCache, page);
    return true;
}

bool Oculs::SetupHelpMenu(const QByteArray &page)
{
    const std::optional<QStringList> entries = ServerLists::rankedEntries(page);
    if (!entries) {
        qWarning("Oculora: the help links have more than %d entries; the list stays as it was",
                 ServerLists::kMaxEntries);
        return false;
    }
    QStringList texts;
    // addresses starts with an empty element so its indexes match the menu elements from 1 on;
    // texts has none.
    QStringList addresses{QString()};
    for (const QString &entry : *entries) {
        const ServerLists::HelpLink link = ServerLists::helpLink(entry);
        texts.append(link.text);
        addresses.append(link.address);
    }
    replaceElements(QStringLiteral("LinkMenus"), texts);
    if (App *app = App::instance())
        app->HelpMenusURLS = addresses;
    Menu()->updateMenus();

    writeCache(kHelpMenuCache, page);
    return true;
}

QString Oculs::cachePath(const char *name) const
{
    return QDir(REALEasyPrefs::prefFolder()).filePath(QLatin1String(name));
}

std::optional<QByteArray> Oculs::readCache(const char *name) const
{
    const QString path = cachePath(name);
    // Without a preference folder or a cache file there is nothing to read, and no warning is
    // logged.
    if (REALEasyPrefs::prefFolder().isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    QByteArray data;
    QString error;
    // A read that fails or exceeds kMaxCacheBytes is logged and gives nullopt, which
    // SetupNewCamsMenu() takes as not knowing what is new.
    if (!Runtime::readWholeFile(path, &data, kMaxCacheBytes, &error)) {
        qWarning("Oculora: cannot read the cache %s: %s", qUtf8Printable(path), qUtf8Printable(error));
        return std::nullopt;
    }
    return data;
}

void Oculs::writeCache(const char *name, const QByteArray &bytes) const
{
    if (REALEasyPrefs::prefFolder().isEmpty())
        return;
    const QString path = cachePath(name);
    // The atomic write replaces the file only on success, so a failed write leaves the old cache
    // intact.
    const Runtime::WriteResult written = Runtime::writeFileAtomically(path, bytes, Runtime::FileAccess::Default);
    if (!written)
        qWarning("Oculora: cannot write the cache %s, the old one stays: %s", qUtf8Printable(path),
                 qUtf8Printable(written.reason()));
}

MenuItem *Oculs::menuItem(const QString &name) const
{
    return Menu()->item(name);
}

MenuItem *Oculs::menuItem(const QString &name, int index) const
{
    return Menu()->item(name, index);
}
