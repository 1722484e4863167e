#include "twain.h"

#include <cmath>
#include <mutex>

#include <pthread.h>
#include <unistd.h>

namespace Weftkit::Twain {

namespace {

QByteArray pstring(const unsigned char *p)
{
    return p ? QByteArray(reinterpret_cast<const char *>(p + 1), p[0]) : QByteArray();
}

// The process's glue, and the process it belongs to. A child the host forked without
// exec gets a glue of its own on its first call: the parent's connection, and a lock a
// thread of the parent's may have held at the fork, are never touched there. The lock
// below is taken around each fork, so a child always finds it free.
struct GlueHolder
{
    std::mutex lock;
    Glue *glue = nullptr;
    pid_t owner = 0;

    Glue *&ofThisProcess()
    {
        if (owner != ::getpid()) {
            glue = nullptr; // the parent's, left as it is
            owner = ::getpid();
        }
        return glue;
    }
};

GlueHolder &holder()
{
    static GlueHolder *const theHolder = [] {
        auto *made = new GlueHolder;
        ::pthread_atfork([] { holder().lock.lock(); }, [] { holder().lock.unlock(); },
                         [] { holder().lock.unlock(); });
        return made;
    }();
    return *theHolder;
}

// Unloading the library, or the host's process ending, closes the connection of this
// process's glue (its session ends) when no other thread is inside it, and leaves the
// glue itself in place: a thread may be entering it at that very moment, and finds a
// connection that answers as before initialising. A host that calls exit() while a
// scan of another thread waits on a hung backend does not wait for that scan; the
// session then ends with the host.
struct ClosedAtUnload
{
    ~ClosedAtUnload()
    {
        Glue *glue = nullptr;
        {
            GlueHolder &h = holder();
            const std::lock_guard lock(h.lock);
            if (h.owner == ::getpid())
                glue = h.glue;
        }
        if (glue)
            glue->closeForGood();
    }
} g_closedAtUnload;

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
    GlueHolder &h = holder();
    const std::lock_guard lock(h.lock);
    Glue *&glue = h.ofThisProcess();
    if (!glue)
        glue = new Glue(makeSaneManager());
    return *glue;
}

void setSourceManager(std::unique_ptr<SourceManager> manager)
{
    GlueHolder &h = holder();
    const std::lock_guard lock(h.lock);
    Glue *&glue = h.ofThisProcess();
    delete glue;
    glue = new Glue(std::move(manager));
}

void Glue::closeForGood()
{
    // A call on this very thread (a host's callback that called exit()) is left as it
    // is too: its frames lie beneath.
    const std::unique_lock lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock() || m_depth > 0)
        return;
    m_closed = true;
    m_dsmOpen = m_dsOpen = m_dsEnabled = false;
    m_manager.reset();
}

int16_t Glue::initialize(const Identity &identity)
{
    const Inside inside(*this);
    m_initialized = true;
    m_appIdentity = identity;
    m_dsIdentity.id = 0;
    return TWRC_SUCCESS;
}

// Only an open that worked marks the manager open; a call before initialising opens nothing.
int16_t Glue::openManager()
{
    const Inside inside(*this);
    if (m_dsmOpen)
        return TWRC_SUCCESS;
    if (!m_initialized || !m_manager || m_closed)
        return kNoManager;
    const int16_t rc = m_manager->entry(m_appIdentity, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr);
    if (rc != TWRC_SUCCESS)
        return kNoManager;
    m_dsmOpen = true;
    return TWRC_SUCCESS;
}

int16_t Glue::toManager(uint16_t type, uint16_t message, void *data, Identity *dest)
{
    const Inside inside(*this);
    if (!ready())
        return kNoManager;
    Q_UNUSED(dest)
    return m_manager->entry(m_appIdentity, nullptr, DG_CONTROL, type, message, data);
}

int16_t Glue::toSource(uint32_t group, uint16_t type, uint16_t message, void *data)
{
    const Inside inside(*this);
    if (!ready())
        return kNoManager;
    return m_manager->entry(m_appIdentity, &m_dsIdentity, group, type, message, data);
}

int16_t Glue::selectDS()
{
    const Inside inside(*this);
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
    const Inside inside(*this);
    if (openManager() != TWRC_SUCCESS)
        return kNoManager;
    const int16_t rc = toManager(DAT_IDENTITY, MSG_OPENDS, &m_dsIdentity, nullptr);
    if (rc == TWRC_SUCCESS)
        m_dsOpen = true;
    return rc;
}

int16_t Glue::closeDS()
{
    const Inside inside(*this);
    const int16_t rc = toManager(DAT_IDENTITY, MSG_CLOSEDS, &m_dsIdentity, nullptr);
    m_dsOpen = false;
    m_dsEnabled = false;
    return rc;
}

int16_t Glue::enableDS(UserInterface *ui)
{
    const Inside inside(*this);
    const int16_t rc = toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, ui);
    if (rc == TWRC_SUCCESS)
        m_dsEnabled = true;
    return rc;
}

int16_t Glue::disableDS(UserInterface *ui)
{
    const Inside inside(*this);
    const int16_t rc = toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, ui);
    if (rc == TWRC_SUCCESS)
        m_dsEnabled = false;
    return rc;
}

int16_t Glue::messageDS(uint32_t group, uint16_t type, uint16_t message, void *data)
{
    const Inside inside(*this);
    return toSource(group, type, message, data);
}

int16_t Glue::registerCallback(WfFunction procedure, int32_t refCon)
{
    const Inside inside(*this);
    if (openManager() != TWRC_SUCCESS)
        return kNoManager;
    Callback callback{procedure, refCon, 0};
    return toManager(DAT_CALLBACK, MSG_REGISTER_CALLBACK, &callback, nullptr);
}

int16_t Glue::eventDS(void *event, uint16_t *message)
{
    const Inside inside(*this);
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
    const Inside inside(*this);
    if (message != MSG_CLOSEDSREQ)
        return TWRC_SUCCESS;
    UserInterface ui;
    disableDS(&ui);
    return closeDS();
}

int16_t Glue::transferImage(int32_t *picture)
{
    const Inside inside(*this);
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
    const Inside inside(*this);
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
    const Inside inside(*this);
    const int16_t rc = selectDS();
    if (rc != TWRC_SUCCESS)
        return rc;
    closeDS();
    return TWRC_SUCCESS;
}

int32_t Glue::scan(int32_t *resolution, const std::function<void()> &pumpHostEvents)
{
    const Inside inside(*this);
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
