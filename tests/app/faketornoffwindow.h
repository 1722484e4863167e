#pragma once

#include <QColor>
#include <QFile>
#include <QWidget>

#include "app/app.h"
#include "app/tornoffwindow.h"
#include "shared/tearfile.h"

// A torn-off window as the application shell sees it: a plain window that keeps what
// it is given, reads and writes the kind and title of a tear file, registers with the
// application object like the real ones, and leaves its lists when it goes.
class FakeTornOffWindow final : public QWidget, public TornOffWindow
{
public:
    explicit FakeTornOffWindow(const QString &name = QStringLiteral("TornOffWindow"), bool floating = false)
        : QWidget(nullptr, Qt::Window), m_floating(floating), m_title(name)
    {
        setObjectName(name);
    }
    ~FakeTornOffWindow() override
    {
        if (App *app = App::instance()) {
            app->CamWins.removeAll(this);
            app->FCamWins.removeAll(this);
        }
    }

    void ShowMe() override
    {
        show();
        raise();
    }
    void HideMe() override { hide(); }
    bool isShown() const override { return isVisible(); }
    int applied = 0;
    void applyBackColor(bool enabled, const QColor &color) override
    {
        ++applied;
        m_backColorEnabled = enabled;
        m_backColor = color;
    }
    bool backColorEnabled() const { return m_backColorEnabled; }
    QColor backColor() const { return m_backColor; }

    QString title() const override { return m_title; }
    QString url() const override { return m_url; }
    QRect bounds() const override { return geometry(); }
    void setBounds(const QRect &bounds) override { setGeometry(bounds); }
    bool isRecording() const override { return recording; }
    QString tearFile() const override { return m_tearFile; }
    bool isFloating() const override { return m_floating; }
    QImage picture() const override { return m_picture; }
    void setPicture(const QImage &picture) override { m_picture = picture; }

    void ViewWebCam(const CWebCamPtr &cam, const QImage &pic, int rateRow, QSize size = {}) override
    {
        rate = rateRow;
        pictureSize = size.isEmpty() ? pic.size() : size;
        m_title = cam->wcName;
        m_url = cam->wcURL;
        m_picture = pic;
        show();
        App::instance()->AddCamWin(this);
    }
    bool OpenTearFile(const QString &path) override
    {
        const std::optional<TearFile::Record> record = TearFile::read(path);
        if (!record)
            return false;
        m_tearFile = path;
        m_title = record->title;
        m_url = record->url;
        setGeometry(record->bounds);
        setVisible(record->visible);
        if (m_floating)
            App::instance()->AddCamFloatWin(this);
        else
            App::instance()->AddCamWin(this);
        return true;
    }
    bool CreateTearFile() override
    {
        if (failWrites)
            return false;
        ++writes;
        TearFile::Record record;
        record.title = m_title;
        record.url = m_url;
        record.bounds = geometry();
        record.visible = isVisible();
        record.floating = m_floating;
        m_tearFile = TearFile::pathFor(App::instance()->TearOffWebCams, m_title, m_tearFile);
        return TearFile::write(m_tearFile, record);
    }
    void closeWindow() override
    {
        if (App *app = App::instance()) {
            if (m_floating)
                app->RemoveCamFloatWin(this);
            else
                app->RemoveCamWin(this);
        }
        ++*closes();
        hide();
        if (madeByParts)
            deleteLater();
    }

    // Closes of every fake, for tests that count them after the windows are gone.
    static int *closes()
    {
        static int count = 0;
        return &count;
    }

    // Made with new (by a test's parts): closing deletes it, as the real windows do.
    bool madeByParts = false;
    bool recording = false;
    int rate = -1; // the rate row handed over by the browser
    QSize pictureSize; // the size the window is to be made for
    bool failWrites = false;
    int writes = 0;

private:
    bool m_floating;
    QString m_title;
    QString m_url;
    QString m_tearFile;
    QImage m_picture;
    bool m_backColorEnabled = false;
    QColor m_backColor = Qt::white;
};
