#pragma once

#include <QLabel>

// One line of text that ends in a single "…" where it does not fit its place, instead
// of being cut mid-letter. text() stays the whole text; shownText() is what is drawn.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
