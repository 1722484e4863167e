#include "ids.h"

#include <unordered_map>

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

std::unordered_map<int32_t, Entry> &table()
{
    static std::unordered_map<int32_t, Entry> entries;
    return entries;
}

int32_t &nextId()
{
    static int32_t id = kFirstId;
    return id;
}

} // namespace

int32_t addObject(std::type_index type, std::shared_ptr<void> object)
{
    if (!object || nextId() == INT32_MAX)
        return 0;
    const int32_t id = nextId()++;
    table().emplace(id, Entry{type, std::move(object)});
    return id;
}

void *findObject(std::type_index type, intptr_t id)
{
    if (id < kFirstId || id > INT32_MAX)
        return nullptr;
    const auto it = table().find(int32_t(id));
    if (it == table().end() || it->second.type != type)
        return nullptr;
    return it->second.object.get();
}

bool release(intptr_t id)
{
    if (id < kFirstId || id > INT32_MAX)
        return false;
    return table().erase(int32_t(id)) > 0;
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
    return int(table().size());
}

} // namespace Weftkit::Handles
