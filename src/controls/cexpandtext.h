#pragma once

#include <functional>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

// One line of text that, while the pointer rests on it in the active application,
// grows downwards to show the whole text wrapped, on a light background in a black
// frame, and shrinks back when the pointer leaves. A marker in the bottom-right corner
// tells that a collapsed text is longer than its line; another marks the expanded look.
class CExpandText : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CExpandText)

public:
    // Whether the application is the active one.
    using ActiveProbe = std::function<bool()>;

    explicit CExpandText(QWidget *parent = nullptr);

    // The opening: the one-line height, then Open. Runs once, at the latest when the
    // control is first shown.
    void open();

    void SetText(const QString &s);
    void SetTextAsError(const QString &s);
    // The height the whole text needs; marks the text expanded when that is more than
    // one line.
    int CalcLines();

    QString text() const { return m_text; }
    bool italic() const { return m_italic; }
    void setItalic(bool italic);
    bool expanded() const { return m_expanded; }
    QColor tColor() const { return m_tColor; }
    int oneLineHeight() const;

    void setActiveProbe(ActiveProbe probe) { m_active = std::move(probe); }

Q_SIGNALS:
    void Open();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // A text shown again as it is shown already is not painted again.
    void setShownText(const QString &s, const QColor &color);
    QFont textFont() const;
    QStringList wrappedLines() const;
    int wrapWidth() const { return width() - 15; }

    QString m_text;
    bool m_italic = false;
    bool m_expanded = false;
    QColor m_tColor = Qt::black;
    bool m_opened = false;
    ActiveProbe m_active;
};
