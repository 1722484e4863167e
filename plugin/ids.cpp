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

bool disposeObject(std::type_index type, intptr_t id)
{
    if (!findObject(type, id))
        return false;
    table().erase(int32_t(id));
    return true;
}

int count()
{
    return int(table().size());
}

} // namespace Weftkit::Handles
