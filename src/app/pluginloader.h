#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "weftkit_plugin.h"

// Loads a plug-in library and keeps what it registers. The library is opened by its
// full path only, its REALPluginMain is called once with the host's registration
// table, and its methods are then found by their declaration strings.
class PluginLoader final
{
public:
    PluginLoader();
    ~PluginLoader();
    PluginLoader(const PluginLoader &) = delete;
    PluginLoader &operator=(const PluginLoader &) = delete;

    // Offers one of the host's own entry points to the plug-ins ("SelectGraphics").
    void addHostEntry(const QString &name, WfFunction function);

    // False, with the reason in *error, when the library cannot be opened, has no
    // entry point or refuses to register; it is then unloaded again.
    bool load(const QString &libraryPath, QString *error = nullptr);
    bool isLoaded() const { return m_handle != nullptr; }
    void unload();

    // A registered method by its declaration string, or null.
    WfFunction lookup(const QString &declaration) const;
    QStringList modules() const { return m_modules; }

private:
    static int registerModule(void *context, const char *moduleName);
    static int registerMethod(void *context, const char *moduleName, const char *declaration, WfFunction function);
    static int registerClassExtension(void *context, const char *className, const char *declaration,
                                      WfFunction function);
    static WfFunction resolveEntry(void *context, const char *name);

    WfHost m_host;
    void *m_handle = nullptr;
    QStringList m_modules;
    QHash<QString, WfFunction> m_methods;
    QHash<QString, WfFunction> m_hostEntries;
};
