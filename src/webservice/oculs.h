#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QWidget>

#include "shared/serviceaddresses.h"

class CAMSocket;
class MenuItem;
class QTimer;

// The hidden default window that holds the link to the maker's server. At launch
// it fills the NewCams, TopCams and Links menus from the lists the last run cached,
// then fetches the remote settings; these name the three lists, which it fetches
// next, and the two webcam lists are polled for as long as they arrive.
//
// Only a 2xx page counts: any other leaves fields, menus and caches as they were.
// Pages are handled from a queued call after the socket is done with them, one at a
// time per socket, so a notice can wait for the user while the link goes on; a page
// that arrives meanwhile is handled once the notice is dismissed.
class Oculs final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Oculs)

public:
    static constexpr int kNewCamsInterval = 180000;
    static constexpr int kTopCamsInterval = 300000;
    // A lost connection to the settings is asked again this many times, the delay
    // doubling each time; then the link waits for the next Start.
    static constexpr int kRetryDelay = 10000;
    static constexpr int kMaxRetries = 3;

    static constexpr const char *kNewCamsCache = "newcams.txt";
    static constexpr const char *kTopCamsCache = "topcams.txt";
    static constexpr const char *kHelpMenuCache = "helpmenu.txt";

    // The default window, made on first use; never shown.
    static Oculs *instance();
    static bool exists();
    ~Oculs() override;

    // Its launch, run after the application object's Open: the caches, then Start.
    void Open();
    // Its close check at quit: false refuses the quit.
    bool canClose();
    // Restarts the link: the settings socket is prepared anew (reading the proxy
    // settings and the server address) and the remote settings are asked again.
    void Start();
    // Ends the link for good (at quit): sockets closed, timers off.
    void Close();

    // Shorter waits, for tests.
    void setIntervals(int newCamsMs, int topCamsMs, int retryDelayMs);

    // Menu items of the program's one menu bar, which is this window's too: the item
    // of that name (element index of an item array), or null.
    MenuItem *menuItem(const QString &name) const;
    MenuItem *menuItem(const QString &name, int index) const;
    MenuItem *LinkMenus(int index) const { return menuItem(QStringLiteral("LinkMenus"), index); }
    MenuItem *TopCamsMenu(int index) const { return menuItem(QStringLiteral("TopCamsMenu"), index); }

    // Rebuild a list's menu, application array and cache from a page (or, for the
    // two ranked lists, from the cache at launch). A new-cams page first tells the
    // user of its new entries, a top-cams page of a changed ranking. False, with
    // nothing changed, for a list over the entry cap.
    bool SetupNewCamsMenu(const QByteArray &page);
    bool SetupTopCamsMenu(const QByteArray &page);
    bool SetupHelpMenu(const QByteArray &page);

    // The socket handlers, each run from a queued call with the page received.
    void newcams_PageReceived(const QString &url, int status, const QByteArray &content);
    void updateNewCams_Action();
    void settings_PageReceived(const QString &url, int status, const QByteArray &content);
    void settings_Error(int code);
    void helpmenu_PageReceived(const QString &url, int status, const QByteArray &content);
    void topCams_PageReceived(const QString &url, int status, const QByteArray &content);
    void updateTopCams_Action();

    // What the remote settings said; empty (0) until they have arrived.
    qint32 version = 0;
    QString submitmail;
    QString newcamsURL;
    QString submitserver;
    QString helpMenuURL;
    QString topCamsURL;

    CAMSocket *newcams;
    QTimer *updateNewCams;
    CAMSocket *settings;
    CAMSocket *helpmenu;
    CAMSocket *topCams;
    QTimer *updateTopCams;
    QTimer *retrySettings;

private:
    struct Page {
        QString url;
        int status = 0;
        QByteArray content;
    };
    using Handler = void (Oculs::*)(const QString &, int, const QByteArray &);
    // The pages of one socket, handled one at a time.
    struct PageLine {
        Handler handler = nullptr;
        std::optional<Page> pending;
        bool busy = false;
        bool scheduled = false;
    };

    Oculs();

    void receive(PageLine &line, Page page);
    void drain(PageLine &line);
    void request(CAMSocket *socket, const QString &address);
    void askFallback();
    QString cachePath(const char *name) const;
    std::optional<QByteArray> readCache(const char *name) const;
    void writeCache(const char *name, const QByteArray &bytes) const;

    PageLine m_newCamsPages;
    PageLine m_settingsPages;
    PageLine m_helpPages;
    PageLine m_topCamsPages;
    ServiceAddresses m_addresses;
    bool m_fallbackAsked = false;
    int m_retries = 0;
    int m_retryDelay = kRetryDelay;
    bool m_closed = false;
};
