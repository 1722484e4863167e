#pragma once

#include <QImage>
#include <QRect>
#include <QStringList>

#include "app/menubar.h"
#include "app/menuitem.h"
#include "app/tornoffwindow.h"

// A torn-off window as the window states see it: a URL, bounds and a shown flag,
// with a log of the calls it took.
class StateWindow final : public TornOffWindow
{
public:
    StateWindow(QString url, QRect bounds, bool shown) : m_url(std::move(url)), m_bounds(bounds), m_shown(shown) {}

    void ShowMe() override
    {
        m_shown = true;
        calls.append(QStringLiteral("show"));
    }
    void HideMe() override
    {
        m_shown = false;
        calls.append(QStringLiteral("hide"));
    }
    bool isShown() const override { return m_shown; }
    void applyBackColor(bool, const QColor &) override {}
    QString title() const override { return m_url; }
    QString url() const override { return m_url; }
    QRect bounds() const override { return m_bounds; }
    void setBounds(const QRect &bounds) override { m_bounds = bounds; }
    QString tearFile() const override { return {}; }
    bool isFloating() const override { return false; }
    QImage picture() const override { return {}; }
    void setPicture(const QImage &) override {}
    void ViewWebCam(const CWebCamPtr &, const QImage &, int, QSize = {}) override {}
    bool OpenTearFile(const QString &) override { return false; }
    bool CreateTearFile() override { return true; }
    void closeWindow() override {}

    QStringList calls;

private:
    QString m_url;
    QRect m_bounds;
    bool m_shown;
};

// The texts of the Windows menu's state entries, top to bottom.
inline QStringList stateMenuNames()
{
    QStringList names;
    for (int k = 1;; ++k) {
        MenuItem *item = Menu()->item(QStringLiteral("StateMenu"), k);
        if (!item)
            return names;
        names << item->text();
    }
}
