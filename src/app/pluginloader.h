#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/pluginruntime.h"
#include "weftkit_plugin.h"

// Loads a plug-in library and keeps what it registers. The library is opened by its
// full path only, its REALPluginMain is called once with the host's resolver, and
// the plug-in then reports its version and registers its records by name: modules
// (with their structures), stand-alone structures, class extensions and global
// methods. Methods are found later by their declaration strings.
class PluginLoader final
{
public:
    struct Method
    {
        QByteArray declaration;
        WfFunction function = nullptr;
    };
    struct Structure
    {
        QByteArray name;
        QList<QByteArray> fields;
    };
    struct Module
    {
        QByteArray name;
        quint32 version = 0;
        QList<Method> methods;
        QList<Structure> structures;
    };
    struct ClassExtension
    {
        QByteArray className;
        quint32 version = 0;
        QList<Method> methods;
    };
    // One registration call, in the order the plug-in made it.
    struct Registration
    {
        enum class Kind { Module, Structure, ClassExtension, Method };
        Kind kind;
        QByteArray name; // module, structure or class name; a method's declaration
        int methodCount = 0;
    };

    // The runtime version this host answers: a current one.
    static constexpr double kRuntimeVersion = 2024.0;

    PluginLoader();
    ~PluginLoader();
    PluginLoader(const PluginLoader &) = delete;
    PluginLoader &operator=(const PluginLoader &) = delete;

    // Offers an entry of the host's under a name, in place of any entry of that name.
    void addHostEntry(const QString &name, WfFunction function);
    // Leaves an entry out, as a host that lacks it would.
    void hideHostEntry(const QString &name);
    // The runtime version the plug-in reads; below 5.9 it hands three-field tables.
    void setRuntimeVersion(double version) { m_runtimeVersion = version; }

    // False, with the reason in *error, when the library cannot be opened, has no
    // entry point or refuses to register; it is then unloaded again.
    bool load(const QString &libraryPath, QString *error = nullptr);
    // Starts a plug-in that is linked into this process.
    bool attach(WfPluginMainFunction entry, QString *error = nullptr);
    bool isLoaded() const { return m_handle != nullptr || m_attached; }
    void unload();

    // A global method (or a module's) by its declaration string, or null.
    WfFunction lookup(const QString &declaration) const;
    // A method of a class extension, or null.
    WfFunction lookup(const QString &className, const QString &declaration) const;

    int pluginVersion() const { return m_pluginVersion; }
    QStringList modules() const;
    const QList<Module> &moduleRecords() const { return m_modules; }
    const QList<Structure> &structures() const { return m_structures; }
    const QList<ClassExtension> &classExtensions() const { return m_classExtensions; }
    const QList<Method> &globalMethods() const { return m_globalMethods; }
    const QList<Registration> &registrations() const { return m_registrations; }

    // The handle tables behind the runtime entries.
    PluginRuntime &runtime() { return m_runtime; }

private:
    static WfFunction resolveEntry(void *context, const char *name);
    static void registerPluginVersion(void *context, int32_t version);
    static void registerHandles(void *context, const WfPluginHandles *handles);
    static double getRBVersion(void *context);
    static void registerModule(void *context, const REALmoduleDefinition *module);
    static void registerStructure(void *context, const REALstructure *structure);
    static void registerMethod(void *context, const REALmethodDefinition *method);
    static void registerClassExtension(void *context, const REALclassDefinition *extension);

    bool start(WfPluginMainFunction entry, const QString &name, QString *error);
    QList<Method> readMethods(const void *table, int32_t count) const;
    static Structure readStructure(const REALstructure &structure);
    void forgetRecords();

    WfHost m_host;
    void *m_handle = nullptr;
    bool m_attached = false;
    double m_runtimeVersion = kRuntimeVersion;
    int m_pluginVersion = 0;
    QList<Module> m_modules;
    QList<Structure> m_structures;
    QList<ClassExtension> m_classExtensions;
    QList<Method> m_globalMethods;
    QList<Registration> m_registrations;
    QHash<QString, WfFunction> m_hostEntries;
    QSet<QString> m_hiddenEntries;
    PluginRuntime m_runtime;
};
