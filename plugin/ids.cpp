#include "ids.h"

#include <mutex>
#include <unordered_map>

#include <pthread.h>

namespace Weftkit::Handles {

namespace {

struct Entry
{
    std::type_index type;
    std::shared_ptr<void> object;
};

// The first id is well away from small numbers that a caller may pass by mistake.
constexpr int32_t kFirstId = 0x10001;

// As many bytes as the pixels of the largest world.
constexpr int32_t kMaxDataHandleBytes = 256 << 20;

// Any thread may make, read and end ids, a scan's transfer among them; whoever reads
// an object holds it until it is done, however soon another thread ends its id. The
// table is never destroyed: a thread may still reach it while the process exits, and
// unloading the library only empties it. A child the host forks while another thread
// holds the lock gets it free (see forkedChild).
struct Table
{
    std::mutex lock;
    std::unordered_map<int32_t, Entry> entries;
    int32_t nextId = kFirstId;
};

Table &table()
{
    static Table *const theTable = [] {
        auto *made = new Table;
        ::pthread_atfork([] { table().lock.lock(); }, [] { table().lock.unlock(); },
                         [] { table().lock.unlock(); });
        return made;
    }();
    return *theTable;
}

// Unloading the library ends every object its table holds; one that a thread still
// reads goes once that thread is done with it.
struct EmptiedAtUnload
{
    ~EmptiedAtUnload()
    {
        std::unordered_map<int32_t, Entry> ended;
        const std::lock_guard lock(table().lock);
        ended.swap(table().entries);
    }
} g_emptiedAtUnload;

} // namespace

int32_t addObject(std::type_index type, std::shared_ptr<void> object)
{
    if (!object)
        return 0;
    Table &t = table();
    const std::lock_guard lock(t.lock);
    if (t.nextId == INT32_MAX)
        return 0;
    const int32_t id = t.nextId++;
    t.entries.emplace(id, Entry{type, std::move(object)});
    return id;
}

std::shared_ptr<void> findObject(std::type_index type, intptr_t id)
{
    if (id < kFirstId || id > INT32_MAX)
        return nullptr;
    Table &t = table();
    const std::lock_guard lock(t.lock);
    const auto it = t.entries.find(int32_t(id));
    if (it == t.entries.end() || it->second.type != type)
        return nullptr;
    return it->second.object;
}

bool release(intptr_t id)
{
    if (id < kFirstId || id > INT32_MAX)
        return false;
    std::shared_ptr<void> ended; // destroyed outside the lock: a picture may be large
    Table &t = table();
    const std::lock_guard lock(t.lock);
    const auto it = t.entries.find(int32_t(id));
    if (it == t.entries.end())
        return false;
    ended = std::move(it->second.object);
    t.entries.erase(it);
    return true;
}

int32_t newDataHandle(const void *bytes, int32_t length)
{
    if (length < 0 || length > kMaxDataHandleBytes || (length > 0 && !bytes))
        return 0;
    auto handle = std::make_unique<DataHandle>();
    if (length > 0)
        handle->bytes = QByteArray(static_cast<const char *>(bytes), length);
    return add(std::move(handle));
}

const WfPluginHandles *hostRoutines()
{
    static const WfPluginHandles routines = {
        sizeof(WfPluginHandles),
        [](const void *bytes, int32_t length) { return newDataHandle(bytes, length); },
        [](int32_t id) { return release(id); },
    };
    return &routines;
}

int count()
{
    Table &t = table();
    const std::lock_guard lock(t.lock);
    return int(t.entries.size());
}

} // namespace Weftkit::Handles
