#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>

#include <QByteArray>
#include <QRegion>

#include "weftkit_plugin.h"

// The plug-in's own handle table: picture handles, regions, colour tables, data
// handles and text records reach runtime code as integer ids, never as pointers.
// An id names one object of one type; a forged, stale or other-typed id finds
// nothing. Ids are never reused within a process. Whoever receives an id ends it
// with release(), which the host reaches through WfPluginHandles. Any thread may use
// the table at any time; an object found stays whole while its finder holds it, even
// when another thread ends its id meanwhile.
namespace Weftkit::Handles {

int32_t addObject(std::type_index type, std::shared_ptr<void> object);
std::shared_ptr<void> findObject(std::type_index type, intptr_t id);
// Ends the id whatever its type; false when the table does not hold it.
bool release(intptr_t id);
// A new data handle of a copy of the bytes; 0 for a negative length, null bytes with a
// length, or more bytes than the largest world holds.
int32_t newDataHandle(const void *bytes, int32_t length);
// The routines handed to the host.
const WfPluginHandles *hostRoutines();
// How many objects the table holds (for tests of ownership).
int count();

template<class T>
int32_t add(std::unique_ptr<T> object)
{
    return addObject(typeid(T), std::shared_ptr<void>(std::shared_ptr<T>(std::move(object))));
}

// The object of that type behind id, or null; held for as long as the caller keeps it.
template<class T>
std::shared_ptr<T> find(intptr_t id)
{
    return std::static_pointer_cast<T>(findObject(typeid(T), id));
}

} // namespace Weftkit::Handles

namespace Weftkit {

// A Memory Manager handle of plain bytes. Colour tables and style scraps are such
// handles too, read in their stored layouts.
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
