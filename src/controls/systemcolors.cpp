/*
 * Each colour is the Active-group entry of one palette role, taken from the widget's palette or,
 * without a widget, from the application's.
 */
#include "controls/systemcolors.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace {
QColor role(const QWidget *w, QPalette::ColorRole r)
{
    // The Active group is read even for an inactive or disabled widget, so a colour does not
    // change with focus or state.
    return (w ? w->palette() : QGuiApplication::palette()).color(QPalette::Active, r);
}
} // namespace

QColor SystemColors::FillColor(const QWidget *w) { return role(w, QPalette::Window); }
QColor SystemColors::TextColor(const QWidget *w) { return role(w, QPalette::WindowText); }
QColor SystemColors::HighlightColor(const QWidget *w) { return role(w, QPalette::Highlight); }
QColor SystemColors::DarkBevelColor(const QWidget *w) { return role(w, QPalette::Dark); }
QColor SystemColors::LightBevelColor(const QWidget *w) { return role(w, QPalette::Light); }
QColor SystemColors::DarkTingeColor(const QWidget *w) { return role(w, QPalette::Mid); }
QColor SystemColors::LightTingeColor(const QWidget *w) { return role(w, QPalette::Midlight); }
