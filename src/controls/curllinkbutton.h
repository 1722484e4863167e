#pragma once

#include <functional>

#include <QString>
#include <QUrl>
#include <QWidget>

// One line of underlined text that opens an address when clicked, as a link
// does in a web page. Only http, https and mailto addresses are opened.
class CURLLinkButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CURLLinkButton)

public:
    // Hands an address to the desktop; answers whether it was opened.
    using UrlOpener = std::function<bool(const QUrl &url)>;

    explicit CURLLinkButton(QWidget *parent = nullptr);

    // The opener of every link that has none of its own (the program's link opener); with
    // none, a link opens nothing.
    static void setDefaultUrlOpener(UrlOpener opener);
    void setUrlOpener(UrlOpener opener);

    // The address a link text stands for: http, https or mailto; an empty QUrl for anything else.
    static QUrl openableUrl(const QString &text);

    // Sets the defaults and raises Open for the window to configure the link.
    // Runs once, at the latest when the control is first shown.
    void open();

    void SetTitle(const QString &s);
    void SetURL(const QString &s);
    void SetURLFont(const QString &s);
    void SetURLSize(int n);
    void AdjustSize();
    void SetCentered(bool b);

    QString Title;
    QString URL;
    bool wasDown = false;
    bool mouseInside = false;
    QString URLFont = QStringLiteral("Geneva");
    int URLSize = 9;
    bool center = false;

Q_SIGNALS:
    void Open();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont linkFont() const;
    void showURL();

    bool m_opened = false;
    UrlOpener m_opener;
};
