#include "controls/macfont.h"

#include <algorithm>

#include <QGuiApplication>

bool MacFont::isDefaultFont(const QString &name)
{
    return name.isEmpty() || name.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("geneva"), Qt::CaseInsensitive) == 0;
}

QFont MacFont::font(const QString &name, int pointSize)
{
    QFont f = QGuiApplication::font();
    if (!isDefaultFont(name))
        f.setFamily(name);
    f.setPointSize(std::max(1, pointSize));
    return f;
}
