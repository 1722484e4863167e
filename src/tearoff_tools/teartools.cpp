#include "tearoff_tools/teartools.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include "app/utilidades.h"
#include "runtime/dialogseam.h"
#include "tearoff_tools/bricondlog.h"
#include "tearoff_tools/editteardlog.h"
#include "tearoff_tools/teartoolwindow.h"
#include "tearoff_tools/trasparencydlog.h"

namespace TearTools {

namespace {

// Systems before 10.0, as the system version test reads them, get the older dialog form.
constexpr int kCurrentSystem = 1000;

bool differs(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) != 0;
}

// Runs a dialog made for this one use on the window. It lives on the heap, a child of
// the window: should the window go while the dialog is up, the dialog goes with it and
// the entry, which then returns false, touches neither.
template <typename Dialog, typename Entry, typename... Extra>
bool run(TearToolWindow &w, Entry entry, Extra... extra)
{
    const QPointer<Dialog> dialog = new Dialog(w.toolWidget(), extra...);
    const bool result = entry(*dialog);
    delete dialog.data();
    return result;
}

} // namespace

EditOutcome edit(TearToolWindow &w, bool floating)
{
    const QString tearFileName = QFileInfo(w.toolTearFile()).fileName();
    const TearToolFields before = w.toolFields();
    const EditTearDlog::Style style = floating && Utilidades::GetSysVersion() < kCurrentSystem
                                          ? EditTearDlog::Style::Older
                                          : EditTearDlog::Style::Sheet;
    EditOutcome outcome;
    outcome.confirmed = run<EditTearDlog>(w, [&w](EditTearDlog &dialog) { return dialog.EditTearCam(w); }, style);
    if (!outcome.confirmed)
        return outcome;
    const TearToolFields after = w.toolFields();
    outcome.renamed = differs(QFileInfo(w.toolTearFile()).fileName(), tearFileName);
    outcome.contactChanged = differs(after.camEmail, before.camEmail) || differs(after.camICQ, before.camICQ);
    outcome.rateChanged = after.currRate != before.currRate;
    outcome.urlChanged = differs(after.url, before.url);
    outcome.loginChanged = after.camPass != before.camPass;
    outcome.refererChanged = after.camReferer != before.camReferer;
    return outcome;
}

bool setTransparency(TearToolWindow &w)
{
    return run<TrasparencyDlog>(w, [&w](TrasparencyDlog &dialog) { return dialog.SetTrasparency(w); });
}

bool setBrightnessContrast(TearToolWindow &w)
{
    if (w.toolUnadjustedPicture().isNull()) {
        QMessageBox box(QMessageBox::Warning, QObject::tr("No Picture"), QObject::tr("No Picture"), QMessageBox::Ok,
                        w.toolWidget());
        box.setObjectName(QStringLiteral("NoPicture"));
        box.setInformativeText(QObject::tr(
            "Please wait for the first webcam picture to load before setting brightness and contrast."));
        box.setWindowModality(Qt::ApplicationModal);
        Runtime::DialogSeam::showModal(box);
        return false;
    }
    TearToolFields fields = w.toolFields();
    int bri = fields.camBrightness;
    int con = fields.camContrast;
    const bool confirmed =
        run<BriConDlog>(w, [&w, &bri, &con](BriConDlog &dialog) { return dialog.SetBriCon(w, bri, con); });
    if (!confirmed || (bri == fields.camBrightness && con == fields.camContrast))
        return false;
    fields.camBrightness = bri;
    fields.camContrast = con;
    w.setToolFields(fields);
    return true;
}

} // namespace TearTools
