#pragma once

#include <QColor>
#include <QWidget>

#include "app/app.h"
#include "app/tornoffwindow.h"

// A torn-off window as the application shell sees it: a plain window that keeps and
// counts the backgrounds it is given and, like the real ones, leaves the application
// object's lists when it goes.
class FakeTornOffWindow final : public QWidget, public TornOffWindow
{
public:
    explicit FakeTornOffWindow(const QString &name = QStringLiteral("TornOffWindow")) : QWidget(nullptr, Qt::Window)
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
    bool recording = false;
    bool isRecording() const override { return recording; }

    int applied = 0;
    void applyBackColor(bool enabled, const QColor &color) override
    {
        ++applied;
        m_backColorEnabled = enabled;
        m_backColor = color;
    }
    bool backColorEnabled() const { return m_backColorEnabled; }
    QColor backColor() const { return m_backColor; }

private:
    bool m_backColorEnabled = false;
    QColor m_backColor = Qt::white;
};
