#pragma once

#include <QFont>
#include <QString>

// Fonts named as the program names them: "System" and "Geneva" (and no name)
// are the desktop's default UI font; other names are font families.
class MacFont final
{
public:
    static QFont font(const QString &name, int pointSize);
    static bool isDefaultFont(const QString &name);
};
