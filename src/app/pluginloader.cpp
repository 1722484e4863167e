#include "app/pluginloader.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>

PluginLoader::PluginLoader()
    : m_host{WF_PLUGIN_INTERFACE_VERSION, this, &PluginLoader::registerModule, &PluginLoader::registerMethod,
             &PluginLoader::registerClassExtension, &PluginLoader::resolveEntry}
{
}

PluginLoader::~PluginLoader()
{
    unload();
}

void PluginLoader::addHostEntry(const QString &name, WfFunction function)
{
    m_hostEntries.insert(name, function);
}

bool PluginLoader::load(const QString &libraryPath, QString *error)
{
    unload();
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        unload();
        return false;
    };
    if (!QFileInfo(libraryPath).isAbsolute())
        return fail(QStringLiteral("plug-in path is not absolute: %1").arg(libraryPath));
    if (!QFileInfo::exists(libraryPath))
        return fail(QStringLiteral("plug-in not found: %1").arg(libraryPath));
    m_handle = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        return fail(QStringLiteral("cannot load plug-in %1: %2").arg(libraryPath, QString::fromLocal8Bit(dlerror())));
    auto entry = reinterpret_cast<WfPluginMainFunction>(dlsym(m_handle, "REALPluginMain"));
    if (!entry)
        return fail(QStringLiteral("plug-in %1 has no REALPluginMain").arg(libraryPath));
    if (entry(&m_host) != 0)
        return fail(QStringLiteral("plug-in %1 refused to register (interface version %2)")
                        .arg(libraryPath)
                        .arg(WF_PLUGIN_INTERFACE_VERSION));
    return true;
}

void PluginLoader::unload()
{
    m_modules.clear();
    m_methods.clear();
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

WfFunction PluginLoader::lookup(const QString &declaration) const
{
    return m_methods.value(declaration, nullptr);
}

int PluginLoader::registerModule(void *context, const char *moduleName)
{
    auto *self = static_cast<PluginLoader *>(context);
    if (!moduleName || !*moduleName)
        return 1;
    const QString name = QString::fromUtf8(moduleName);
    if (!self->m_modules.contains(name))
        self->m_modules.append(name);
    return 0;
}

int PluginLoader::registerMethod(void *context, const char *moduleName, const char *declaration,
                                 WfFunction function)
{
    auto *self = static_cast<PluginLoader *>(context);
    if (!moduleName || !declaration || !function || !self->m_modules.contains(QString::fromUtf8(moduleName)))
        return 1;
    self->m_methods.insert(QString::fromUtf8(declaration), function);
    return 0;
}

int PluginLoader::registerClassExtension(void *context, const char *className, const char *declaration,
                                         WfFunction function)
{
    auto *self = static_cast<PluginLoader *>(context);
    if (!className || !declaration || !function)
        return 1;
    self->m_methods.insert(QString::fromUtf8(className) + u'.' + QString::fromUtf8(declaration), function);
    return 0;
}

WfFunction PluginLoader::resolveEntry(void *context, const char *name)
{
    auto *self = static_cast<PluginLoader *>(context);
    return name ? self->m_hostEntries.value(QString::fromUtf8(name), nullptr) : nullptr;
}
