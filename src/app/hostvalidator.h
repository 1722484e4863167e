#pragma once

#include <QValidator>

// The proxy host field's rule: one line of text. Line breaks at the ends of pasted
// text are dropped; text with a line break or a NUL inside is refused as a whole,
// so that no host name can add a line to a request.
class HostValidator final : public QValidator
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostValidator)

public:
    explicit HostValidator(QObject *parent = nullptr) : QValidator(parent) {}

    State validate(QString &input, int &pos) const override;

    // The host name as stored: blanks around it removed, and nothing from the first
    // line break or NUL on (for a name stored by hand or by an older version).
    static QString cleanHost(const QString &text);
};
