#include "twain.h"

#include <cmath>
#include <mutex>

#include <unistd.h>

namespace Weftkit::Twain {

namespace {

QByteArray pstring(const unsigned char *p)
{
    return p ? QByteArray(reinterpret_cast<const char *>(p + 1), p[0]) : QByteArray();
}

// The process's glue, and the process it belongs to. Its teardown, when the library is
// unloaded or the host's process ends, touches the glue only in that process and only
// while no other thread is inside it: a child the host forked without exec, calling
// exit(), would otherwise end its parent's session, or wait for a lock held by a thread
// it does not have; and a host that calls exit() while another thread's scan waits on a
// hung backend would wait for that scan's bound. The glue is then left as it is, to go
// with the process; its session ends when the host's end of its socket closes.
struct GlueHolder
{
    std::unique_ptr<Glue> glue;
    pid_t owner = 0;

    ~GlueHolder()
    {
        if (glue && (owner != ::getpid() || !glue->idle()))
            (void)glue.release();
    }

    // The glue, set up afresh in a child the host forked.
    std::unique_ptr<Glue> &ofThisProcess()
    {
        if (owner != ::getpid()) {
            (void)glue.release();
            owner = ::getpid();
        }
        return glue;
    }
};

std::unique_ptr<Glue> &theGlue()
{
    static GlueHolder holder;
    return holder.ofThisProcess();
}

std::mutex &theGlueLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

Identity applicationIdentity(const unsigned char *manufacturer, const unsigned char *productName)
{
    Identity id;
    id.id = 1;
    id.majorNum = 1;
    id.minorNum = 0;
    id.language = 1;
    id.country = 1;
    id.info = "Version 5.00";
    id.protocolMajor = 1;
    id.protocolMinor = 0;
    id.supportedGroups = DG_CONTROL | DG_IMAGE;
    id.manufacturer = pstring(manufacturer);
    id.productFamily = "Direct-Connect";
    id.productName = pstring(productName);
    return id;
}

Glue &glue()
{
    const std::lock_guard lock(theGlueLock());
    if (!theGlue())
        theGlue() = std::make_unique<Glue>(makeSaneManager());
    return *theGlue();
}

void setSourceManager(std::unique_ptr<SourceManager> manager)
{
    const std::lock_guard lock(theGlueLock());
    theGlue() = std::make_unique<Glue>(std::move(manager));
}

int16_t Glue::initialize(const Identity &identity)
{
    const std::lock_guard lock(m_lock);
    m_initialized = true;
    m_appIdentity = identity;
    m_dsIdentity.id = 0;
    return TWRC_SUCCESS;
}

// Only an open that worked marks the manager open; a call before initialising opens nothing.
int16_t Glue::openManager()
{
    const std::lock_guard lock(m_lock);
    if (m_dsmOpen)
        return TWRC_SUCCESS;
    if (!m_initialized || !m_manager)
        return kNoManager;
    const int16_t rc = m_manager->entry(m_appIdentity, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr);
    if (rc != TWRC_SUCCESS)
        return kNoManager;
    m_dsmOpen = true;
    return TWRC_SUCCESS;
}

int16_t Glue::toManager(uint16_t type, uint16_t message, void *data, Identity *dest)
{
    const std::lock_guard lock(m_lock);
    if (!ready())
        return kNoManager;
    Q_UNUSED(dest)
    return m_manager->entry(m_appIdentity, nullptr, DG_CONTROL, type, message, data);
}

int16_t Glue::toSource(uint32_t group, uint16_t type, uint16_t message, void *data)
{
    const std::lock_guard lock(m_lock);
    if (!ready())
        return kNoManager;
    return m_manager->entry(m_appIdentity, &m_dsIdentity, group, type, message, data);
}

int16_t Glue::selectDS()
{
    const std::lock_guard lock(m_lock);
    if (openManager() != TWRC_SUCCESS)
        return kNoManager;
    Identity chosen;
    const int16_t rc = toManager(DAT_IDENTITY, MSG_USERSELECT, &chosen, nullptr);
    if (rc == TWRC_SUCCESS)
        m_dsIdentity = chosen;
    m_selected = true;
    return rc;
}

int16_t Glue::openDS()
{
    const std::lock_guard lock(m_lock);
    if (openManager() != TWRC_SUCCESS)
        return kNoManager;
    const int16_t rc = toManager(DAT_IDENTITY, MSG_OPENDS, &m_dsIdentity, nullptr);
    if (rc == TWRC_SUCCESS)
        m_dsOpen = true;
    return rc;
}

int16_t Glue::closeDS()
{
    const std::lock_guard lock(m_lock);
    const int16_t rc = toManager(DAT_IDENTITY, MSG_CLOSEDS, &m_dsIdentity, nullptr);
    m_dsOpen = false;
    m_dsEnabled = false;
    return rc;
}

int16_t Glue::enableDS(UserInterface *ui)
{
    const std::lock_guard lock(m_lock);
    const int16_t rc = toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, ui);
    if (rc == TWRC_SUCCESS)
        m_dsEnabled = true;
    return rc;
}

int16_t Glue::disableDS(UserInterface *ui)
{
    const std::lock_guard lock(m_lock);
    const int16_t rc = toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, ui);
    if (rc == TWRC_SUCCESS)
        m_dsEnabled = false;
    return rc;
}

int16_t Glue::messageDS(uint32_t group, uint16_t type, uint16_t message, void *data)
{
    const std::lock_guard lock(m_lock);
    return toSource(group, type, message, data);
}

int16_t Glue::registerCallback(WfFunction procedure, int32_t refCon)
{
    const std::lock_guard lock(m_lock);
    if (openManager() != TWRC_SUCCESS)
        return kNoManager;
    Callback callback{procedure, refCon, 0};
    return toManager(DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback, nullptr);
}

int16_t Glue::eventDS(void *event, uint16_t *message)
{
    const std::lock_guard lock(m_lock);
    if (!m_dsOpen || !m_dsEnabled)
        return TWRC_NOTDSEVENT;
    Event record{event, MSG_NULL};
    const int16_t rc = toSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &record);
    if (record.message == MSG_NULL)
        return rc;
    if (record.message == MSG_XFERREADY) {
        if (message)
            *message = MSG_XFERREADY;
        return rc;
    }
    return processMessage(record.message);
}

int16_t Glue::processMessage(uint16_t message)
{
    const std::lock_guard lock(m_lock);
    if (message != MSG_CLOSEDSREQ)
        return TWRC_SUCCESS;
    UserInterface ui;
    disableDS(&ui);
    return closeDS();
}

int16_t Glue::transferImage(int32_t *picture)
{
    const std::lock_guard lock(m_lock);
    if (!picture)
        return TWRC_FAILURE;
    // Asked once: each question is a round trip to the scanner session.
    ImageInfo info;
    int16_t rc = messageDS(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
    if (rc != TWRC_SUCCESS)
        return rc;
    m_lastImageInfo = info;
    PendingXfers pending;
    rc = messageDS(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending);
    if (rc != TWRC_SUCCESS)
        return rc;
    rc = messageDS(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, picture);
    if (rc != TWRC_XFERDONE && rc != TWRC_SUCCESS)
        return rc;
    return messageDS(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
}

int16_t Glue::acquire(int32_t *picture)
{
    const std::lock_guard lock(m_lock);
    openDS();
    UserInterface ui{true, false, nullptr};
    const int16_t enabled = enableDS(&ui);
    if (enabled != TWRC_SUCCESS || !ui.modalUI)
        return enabled;
    uint16_t message = MSG_NULL;
    eventDS(nullptr, &message);
    int16_t transferred = TWRC_SUCCESS;
    if (message == MSG_XFERREADY) {
        transferred = transferImage(picture);
        message = MSG_NULL;
        Event record;
        toSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &record);
        message = record.message;
    }
    const int16_t handled = processMessage(message);
    // A transfer that failed is the answer, not the close that followed it: the caller
    // then ends the session itself instead of waiting for a source that has finished.
    return transferred == TWRC_SUCCESS ? handled : transferred;
}

int16_t Glue::selectSource()
{
    const std::lock_guard lock(m_lock);
    const int16_t rc = selectDS();
    if (rc != TWRC_SUCCESS)
        return rc;
    closeDS();
    return TWRC_SUCCESS;
}

int32_t Glue::scan(int32_t *resolution, const std::function<void()> &pumpHostEvents)
{
    int32_t picture = 0;
    const int16_t rc = acquire(&picture);
    if (rc == TWRC_SUCCESS && picture == 0) {
        // The host's own events go to the host; the source is asked with no event. A
        // source closed meanwhile (by a host's callback, say) has nothing more to say.
        while (m_dsEnabled && m_dsOpen) {
            if (pumpHostEvents)
                pumpHostEvents();
            uint16_t message = MSG_NULL;
            const int16_t erc = eventDS(nullptr, &message);
            if (erc == TWRC_DSEVENT) {
                if (message == MSG_XFERREADY) {
                    transferImage(&picture);
                    break;
                }
                if (message == MSG_CLOSEDSREQ)
                    break;
            }
        }
    }
    // The last transfer ever made, as hosts have always read it, even when this call
    // brought nothing.
    if (resolution)
        *resolution = int32_t(std::trunc(m_lastImageInfo.xResolution));
    UserInterface ui;
    disableDS(&ui);
    closeDS();
    return picture;
}

} // namespace Weftkit::Twain
