#pragma once

#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QUrl>

class QMenu;

// The small drop-down left of the browser's address field: one row per level of the
// picture address's path, from the site down to the picture's folder, each opening
// that page in the user's web browser.
class CLinksBut final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CLinksBut)

public:
    explicit CLinksBut(QWidget *parent = nullptr);

    // Replaces the rows with the levels of the address and enables the button; an
    // empty address leaves no rows and disables it.
    void SetURL(const QString &url);
    // Appends the level rows of the address ("http://" or "https://" + host + path).
    void ParseURL(const QString &url);

    // The rows as shown; a separator is an empty text.
    QStringList rows() const;
    // What a choice of the row does: opens the scheme of the address + the row's text.
    void chooseRow(int row);

private:
    // The address of the row, or an empty one for a separator or no row.
    QUrl rowAddress(int row) const;
    QMenu *m_menu;
    QString m_scheme = QStringLiteral("http://");
};
