#pragma once

#include <cstdint>
#include <memory>

#include <QSet>

#include "weftkit_plugin.h"

// What the host holds of the plug-in's own table: its handle routines while it is
// loaded, and the ids the host got from it and has not given back yet.
struct PluginHeldIds
{
    const WfPluginHandles *routines = nullptr;
    QSet<int32_t> ids;
};

// One id of the plug-in's own table (a picture handle, region, data handle, ...) that
// the host got and owns. The id goes back to the plug-in when the handle goes, or
// earlier when the plug-in is unloaded; after that the handle holds 0.
class PluginHandle final
{
public:
    PluginHandle() = default;
    ~PluginHandle();
    PluginHandle(PluginHandle &&other) noexcept;
    PluginHandle &operator=(PluginHandle &&other) noexcept;
    PluginHandle(const PluginHandle &) = delete;
    PluginHandle &operator=(const PluginHandle &) = delete;

    // The id to pass to the plug-in's methods; 0 once given back.
    int32_t id() const;
    explicit operator bool() const { return id() != 0; }
    // Gives the id back now.
    void reset();

private:
    friend class PluginRuntime;
    PluginHandle(std::shared_ptr<PluginHeldIds> held, int32_t id);

    std::shared_ptr<PluginHeldIds> m_held;
    int32_t m_id = 0;
};
