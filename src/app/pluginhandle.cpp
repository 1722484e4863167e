/*
 * Owns one plug-in id held in a shared set; releasing it removes the id from the set and tells the
 * routines, where there are any. A moved-from handle holds 0.
 */
#include "app/pluginhandle.h"

#include <utility>

PluginHandle::PluginHandle(std::shared_ptr<PluginHeldIds> held, int32_t id)
    : m_held(std::move(held)), m_id(id)
{
}

PluginHandle::~PluginHandle()
{
    reset();
}

PluginHandle::PluginHandle(PluginHandle &&other) noexcept
    : m_held(std::move(other.m_held)), m_id(std::exchange(other.m_id, 0))
{
}

PluginHandle &PluginHandle::operator=(PluginHandle &&other) noexcept
{
    if (this != &other) {
        reset();
        m_held = std::move(other.m_held);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

int32_t PluginHandle::id() const
{
    // An unload gave every held id back already.
    return m_held && m_held->ids.contains(m_id) ? m_id : 0;
}

void PluginHandle::reset()
{
    // Release is called only when the id was still in the set, so an id already given back is not
    // released twice.
    if (m_held && m_held->ids.remove(m_id) && m_held->routines)
        m_held->routines->release(m_id);
    m_held.reset();
    m_id = 0;
}
