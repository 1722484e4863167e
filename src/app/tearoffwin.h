#pragma once

#include <QColor>
#include <QWidget>

// The normal torn-off webcam window, as far as the application shell reaches it
// today: the application object lists the open ones and the preferences dialog
// hands them a new background. The torn-off windows' own change builds the rest.
class TearOffWin : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TearOffWin)

public:
    explicit TearOffWin(QWidget *parent = nullptr);
    ~TearOffWin() override;

    // Shows a hidden window; brings a shown one to the front.
    void ShowMe();
    void HideMe();

    // The background of the picture view, the chosen colour or none.
    virtual void applyBackColor(bool enabled, const QColor &color);
    bool backColorEnabled() const { return m_backColorEnabled; }
    QColor backColor() const { return m_backColor; }

private:
    bool m_backColorEnabled = false;
    QColor m_backColor = Qt::white;
};
