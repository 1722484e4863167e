#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>

#include <QByteArray>
#include <QRegion>

// The plug-in's own handle table: picture handles, regions, colour tables, data
// handles and text records reach runtime code as integer ids, never as pointers.
// An id names one object of one type; a forged, stale or other-typed id finds
// nothing. Ids are never reused within a process.
namespace Weftkit::Handles {

int32_t addObject(std::type_index type, std::shared_ptr<void> object);
void *findObject(std::type_index type, intptr_t id);
bool disposeObject(std::type_index type, intptr_t id);
// How many objects the table holds (for tests of ownership).
int count();

template<class T>
int32_t add(std::unique_ptr<T> object)
{
    return addObject(typeid(T), std::shared_ptr<void>(std::shared_ptr<T>(std::move(object))));
}

// The object of that type behind id, or null.
template<class T>
T *find(intptr_t id)
{
    return static_cast<T *>(findObject(typeid(T), id));
}

template<class T>
bool dispose(intptr_t id)
{
    return disposeObject(typeid(T), id);
}

} // namespace Weftkit::Handles

namespace Weftkit {

// A Memory Manager handle of plain bytes.
struct DataHandle
{
    QByteArray bytes;
};

// A region: the pixels a copy may write.
struct Region
{
    QRegion area;
};

} // namespace Weftkit
