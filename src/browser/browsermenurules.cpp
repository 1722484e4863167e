/*
 * Turns a snapshot of the browser's state into an enabled flag and an optional new text for each
 * menu item, in a fixed order; it keeps no state of its own.
 */
#include "browser/browsermenurules.h"

#include <QObject>

namespace BrowserMenuRules {

QList<Item> items(const State &state)
{
    const bool picture = state.pictureShown;
    const bool voteable = picture && state.camOnShow;
    // Copy and Show in File Manager exclude each other: with a selection, the standard library
    // allows only copying and any other page allows only showing.
    const bool copyable = state.selection && state.listIsStandard;
    const bool revealable = state.selection && !state.listIsStandard;
    const QString name = state.selectedName;
    // Example: a selection "Harbor" on a non-standard page gives "Show 'Harbor' in File Manager"
    // enabled, and the copy item disabled with its plain text.
    return {
        {QStringLiteral("WebCamNewWebCam"), true,
         state.addressEmpty ? QObject::tr("New WebCam…") : QObject::tr("Add WebCam…")},
        {QStringLiteral("WebCamNewFolder"), true, {}},
        {QStringLiteral("FileClose"), true, {}},
        {QStringLiteral("FileMoveToMyCams"), copyable,
         copyable ? QObject::tr("Copy '%1' To 'User Cams'").arg(name) : QObject::tr("Copy To 'User Cams'")},
        {QStringLiteral("FileRevealinFinder"), revealable,
         revealable ? QObject::tr("Show '%1' in File Manager").arg(name) : QObject::tr("Show in File Manager")},
        {QStringLiteral("WebCamDelete"), state.deleteButtonEnabled, {}},
        {QStringLiteral("FileExport"), picture, {}},
        {QStringLiteral("FilePrint"), picture, {}},
        {QStringLiteral("EditCopy"), picture, {}},
        {QStringLiteral("EditSelectAll"), state.editFieldFocused, {}},
        {QStringLiteral("WebCamEditWebCam"), state.editButtonEnabled, {}},
        {QStringLiteral("sendVote"), voteable,
         voteable ? QObject::tr("Vote for '%1'").arg(state.camName) : QStringLiteral("Vote This Webcam\u2026")},
        {QStringLiteral("WindowsTearoffWebCam"), voteable, {}},
    };
}

} // namespace BrowserMenuRules
