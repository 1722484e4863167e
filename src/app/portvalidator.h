#pragma once

#include <optional>

#include <QValidator>

#include "shared/downloadproxy.h"

// The proxy port field's rule: a whole number from 1 to 65535, typed or pasted,
// without leading zeros. Blanks around pasted text are dropped; anything else that
// would break the rule is refused as a whole.
class PortValidator final : public QValidator
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortValidator)

public:
    static constexpr int kMaxDigits = DownloadProxy::kMaxPortDigits;

    explicit PortValidator(QObject *parent = nullptr) : QValidator(parent) {}

    State validate(QString &input, int &pos) const override;

    // The port the text stands for; none when it is not a number from 1 to 65535.
    static std::optional<int> portNumber(const QString &text);
};
