#pragma once

#include <QString>
#include <QStringView>

// How the socket reads the text of an address: leniently and one part at a time (the
// login's name, its password, the path, the query, the fragment). In a part where a
// "%" begins no escape ("100%", "%zz"), every "%" of that part stands for itself.
namespace AddressText {

// Whether a "%" of the part is not followed by two hex digits.
bool hasLonePercent(QStringView part);
// The part written so that it reads the same to any reader: where a "%" of it begins
// no escape, every "%" as "%25"; otherwise the part as it is, its escapes kept.
QString percentsSpelled(QStringView part);

} // namespace AddressText
