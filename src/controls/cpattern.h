#pragma once

#include <functional>

#include <QPixmap>
#include <QWidget>

// A passive title-strip background tiled with a numbered pattern picture of the
// application; pattern 0, or one that cannot be found, paints nothing.
class CPattern final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPattern)

public:
    // Looks up a numbered pattern; a null pixmap when there is none. The application installs it at start.
    using PatternProvider = std::function<QPixmap(int id)>;

    explicit CPattern(QWidget *parent = nullptr);

    static void setPatternProvider(PatternProvider provider);

    // Clears the pattern and raises Open for the window to choose one. Runs once,
    // at the latest when the control is first shown.
    void open();

    int patternID = 0;

Q_SIGNALS:
    void Open();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_opened = false;
};
