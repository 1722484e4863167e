#pragma once

#include <QPageLayout>
#include <QPoint>
#include <QSize>
#include <QSizeF>
#include <QString>

// The page setup the program keeps between runs ("NewPageSettings"): name and value
// lines ("PageSize=A4", "Orientation=Portrait", …) encoded as Base64 on one line.
// Readers ignore keys they do not know, so later keys can be added freely.
namespace PrintLayout {

// A new user's setup: the paper of the locale, upright.
QString defaultSetting();
// The layout a setting describes; what it lacks or holds wrongly comes from the
// default paper, upright, with the printer's usual margins.
QPageLayout decode(const QString &setting);
QString encode(const QPageLayout &layout);

// Where a picture drawn at its own size sits, centred on a surface of that size;
// a larger picture gets a negative edge and is cut alike on both sides.
QPoint centredOrigin(const QSizeF &surface, const QSize &picture);

} // namespace PrintLayout
