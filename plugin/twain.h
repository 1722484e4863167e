#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QByteArray>

#include "weftkit_plugin.h"

// The scanner link: a source manager answering triplets (data group, data type,
// message) and the glue that keeps the connection state between them.
namespace Weftkit::Twain {

enum : uint32_t { DG_CONTROL = 0x1, DG_IMAGE = 0x2 };
enum : uint16_t {
    DAT_EVENT = 0x2,
    DAT_IDENTITY = 0x3,
    DAT_PARENT = 0x4,
    DAT_PENDINGXFERS = 0x5,
    DAT_USERINTERFACE = 0x9,
    DAT_CALLBACK = 0x10,
    DAT_IMAGEINFO = 0x101,
    DAT_IMAGENATIVEXFER = 0x104,
};
enum : uint16_t {
    MSG_NULL = 0x0,
    MSG_GET = 0x1,
    MSG_XFERREADY = 0x101,
    MSG_CLOSEDSREQ = 0x102,
    MSG_OPENDSM = 0x301,
    MSG_OPENDS = 0x401,
    MSG_CLOSEDS = 0x402,
    MSG_USERSELECT = 0x403,
    MSG_DISABLEDS = 0x501,
    MSG_ENABLEDS = 0x502,
    MSG_PROCESSEVENT = 0x601,
    MSG_ENDXFER = 0x701,
    MSG_REGISTER_CALLBACK = 0x902,
};
enum : int16_t {
    TWRC_SUCCESS = 0,
    TWRC_FAILURE = 1,
    TWRC_CANCEL = 3,
    TWRC_DSEVENT = 4,
    TWRC_NOTDSEVENT = 5,
    TWRC_XFERDONE = 6,
    kNoManager = -1,
};

struct Identity
{
    uint32_t id = 0;
    uint16_t majorNum = 0, minorNum = 0, language = 0, country = 0;
    QByteArray info, manufacturer, productFamily, productName;
    uint16_t protocolMajor = 0, protocolMinor = 0;
    uint32_t supportedGroups = 0;
};

struct UserInterface
{
    bool showUI = true;
    bool modalUI = false;
    void *parent = nullptr;
};

struct Event
{
    void *event = nullptr; // the host's event, none here
    uint16_t message = MSG_NULL;
};

struct ImageInfo
{
    double xResolution = 0;
    double yResolution = 0;
    int32_t width = 0;
    int32_t length = 0;
    int16_t bitsPerPixel = 0;
};

struct PendingXfers
{
    uint16_t count = 0;
};

struct Callback
{
    WfFunction procedure = nullptr;
    int32_t refCon = 0;
    int16_t message = 0;
};

// Whoever answers the triplets. data points at the record the triplet names (Identity,
// UserInterface, Event, ImageInfo, PendingXfers, Callback, or an int32_t picture handle
// id for the native transfer); dest is null for triplets to the manager itself.
class SourceManager
{
public:
    virtual ~SourceManager() = default;
    virtual int16_t entry(const Identity &origin, Identity *dest, uint32_t group, uint16_t type, uint16_t message,
                          void *data) = 0;
};

// The connection state and its triplets; one per process. Calls come from one thread at
// a time, any thread: each holds the glue's lock, so a call made while another runs on
// a second thread waits for it. The lock is recursive, as a source's callback may call
// back into the glue from inside a call on the same thread.
class Glue
{
public:
    explicit Glue(std::unique_ptr<SourceManager> manager) : m_manager(std::move(manager)) {}

    int16_t initialize(const Identity &identity);
    int16_t selectDS();
    int16_t openDS();
    int16_t closeDS();
    int16_t enableDS(UserInterface *ui);
    int16_t disableDS(UserInterface *ui);
    // Ends the connection for good (its session goes), unless a thread of another is
    // inside a call; then it is left as it is. Later calls fail as before initialising.
    void closeForGood();
    bool isDSEnabled() const
    {
        const Inside inside(*this);
        return m_dsEnabled;
    }
    int16_t messageDS(uint32_t group, uint16_t type, uint16_t message, void *data);
    int16_t registerCallback(WfFunction procedure, int32_t refCon);
    int16_t eventDS(void *event, uint16_t *message);
    int16_t processMessage(uint16_t message);
    int16_t transferImage(int32_t *picture);
    int16_t acquire(int32_t *picture);

    // The methods over the glue.
    int16_t selectSource();
    int32_t scan(int32_t *resolution, const std::function<void()> &pumpHostEvents);

    // For tests, on the thread that calls.
    bool managerOpen() const { return m_dsmOpen; }
    bool dsOpen() const { return m_dsOpen; }
    const Identity &dsIdentity() const { return m_dsIdentity; }
    const ImageInfo &lastImageInfo() const { return m_lastImageInfo; }

private:
    // A call under way: the glue's lock, and how deep the calls holding it are nested.
    class Inside
    {
    public:
        explicit Inside(const Glue &glue) : m_glue(glue)
        {
            m_glue.m_lock.lock();
            ++m_glue.m_depth;
        }
        ~Inside()
        {
            --m_glue.m_depth;
            m_glue.m_lock.unlock();
        }
        Inside(const Inside &) = delete;
        Inside &operator=(const Inside &) = delete;

    private:
        const Glue &m_glue;
    };

    bool ready() const { return m_initialized && m_dsmOpen && !m_closed; }
    int16_t openManager();
    int16_t toManager(uint16_t type, uint16_t message, void *data, Identity *dest);
    int16_t toSource(uint32_t group, uint16_t type, uint16_t message, void *data);

    mutable std::recursive_mutex m_lock;
    mutable int m_depth = 0; // under m_lock
    std::unique_ptr<SourceManager> m_manager;
    bool m_initialized = false;
    bool m_dsmOpen = false;
    bool m_dsOpen = false;
    bool m_dsEnabled = false;
    bool m_selected = false;
    bool m_closed = false;
    Identity m_appIdentity;
    Identity m_dsIdentity;
    ImageInfo m_lastImageInfo;
};

// The identity the application gives itself: manufacturer and product name as
// length-prefixed strings (null for empty).
Identity applicationIdentity(const unsigned char *manufacturer, const unsigned char *productName);

// The process's glue; a test may put another manager behind it (a fresh glue, while no
// other thread uses the old one). It is never destroyed otherwise: when the library is
// unloaded or the process exits, only its connection is closed, as a thread of the
// host's may be entering it then.
Glue &glue();
void setSourceManager(std::unique_ptr<SourceManager> manager);
// The manager over SANE.
std::unique_ptr<SourceManager> makeSaneManager();

} // namespace Weftkit::Twain
