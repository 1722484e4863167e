/*
 * Splits a list line at each comma and assigns the fields by position, then builds the CWebCam the
 * browser shows from them. nameOf reads the same first field without splitting the rest.
 */
#include "shared/webcamlistrecord.h"

#include <QList>

#include "shared/leadingnumber.h"

namespace {

// The rows of the browser's refresh menu that a list may ask for; 7 is its separator.
bool isBrowserRate(qint32 rate)
{
    return (rate >= 0 && rate <= 6) || rate == 8;
}

} // namespace

WebCamListRecord WebCamListRecord::parse(QStringView line)
{
    const QList<QStringView> fields = line.split(u',');
    // A field the line does not reach is empty; fields past the sixth are ignored.
    auto field = [&fields](int k) { return k < fields.size() ? fields.at(k).toString() : QString(); };
    WebCamListRecord record;
    record.name = field(0);
    record.rate = Utilidades::leadingNumber(field(1));
    // A rate that is not one of the menu rows, 7 included, falls back to row 0.
    if (!isBrowserRate(record.rate))
        record.rate = 0;
    record.url = field(2);
    record.info = field(3);
    record.email = field(4);
    record.icq = field(5);
    return record;
}

QString WebCamListRecord::nameOf(QStringView line)
{
    const qsizetype comma = line.indexOf(u',');
    // Without a comma the whole line is the name.
    return (comma < 0 ? line : line.left(comma)).toString();
}

CWebCamPtr WebCamListRecord::webCam() const
{
    return std::make_shared<CWebCam>(url, rate, name, info, email, icq);
}
