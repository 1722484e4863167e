#pragma once

#include <QString>
#include <QStringView>

#include "shared/cwebcam.h"

// One line of the server's webcam lists (new cams, top cams): name, refresh-rate
// index, picture address, info, e-mail and ICQ number, separated by commas. There is
// no quoting: a comma inside the info travels as the byte 0xFC, which CWebCam turns
// back into a comma. A field the line does not reach is empty; text after a sixth
// comma belongs to no field.
struct WebCamListRecord {
    QString name;
    qint32 rate = 0; // a browser refresh row: 0 to 6, or 8 (immediately)
    QString url;
    QString info;
    QString email;
    QString icq;

    static WebCamListRecord parse(QStringView line);
    // Field 1 alone, the text the menus and notices show: the whole line when it
    // has no comma.
    static QString nameOf(QStringView line);
    // The webcam the browser views for this record.
    CWebCamPtr webCam() const;
};
