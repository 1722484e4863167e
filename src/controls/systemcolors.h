#pragma once

#include <QColor>

class QWidget;

// The system colours of the current appearance that the drawn controls use,
// taken from the widget's palette (the application's when none is given).
class SystemColors final
{
public:
    static QColor FillColor(const QWidget *w = nullptr);
    static QColor TextColor(const QWidget *w = nullptr);
    static QColor HighlightColor(const QWidget *w = nullptr);
    static QColor DarkBevelColor(const QWidget *w = nullptr);
    static QColor LightBevelColor(const QWidget *w = nullptr);
    static QColor DarkTingeColor(const QWidget *w = nullptr);
    static QColor LightTingeColor(const QWidget *w = nullptr);
};
