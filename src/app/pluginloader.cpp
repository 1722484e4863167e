/*
 * Opens a plug-in library by absolute path, or takes an entry point linked into the process, and
 * calls that entry once with m_host. The plug-in then asks for functions by name through
 * resolveEntry, which tries hidden names, the host's own entries, the registration callbacks and
 * finally PluginRuntime's entries, in that order. Each registration callback copies the record it
 * is given into owned QByteArray and QList form, bounded by kMaxMethods and kMaxFields, and logs
 * the call in m_registrations. unload gives back held plug-in ids first, then forgets the records
 * and closes the library.
 */
#include "app/pluginloader.h"

#include <dlfcn.h>

#include <cstring>

#include <QFile>
#include <QFileInfo>

namespace {

// No record of ours has more; a larger count is a broken record, read no further.
constexpr int32_t kMaxMethods = 4096;
// Also bounds a module's structure count in registerModule, not only a structure's field count.
constexpr int32_t kMaxFields = 256;

// The context is always the loader's own this pointer, put into m_host by the constructor, so
// every callback can find its loader this way.
PluginLoader *loaderOf(void *context)
{
    return static_cast<PluginLoader *>(context);
}

// A null string becomes an empty array, which readMethods then treats as a missing declaration and
// drops.
QByteArray text(const char *s)
{
    return s ? QByteArray(s) : QByteArray();
}

} // namespace

// The host table carries the interface version, this loader as context, and the resolver the
// plug-in asks for every function it needs.
PluginLoader::PluginLoader()
    : m_host{WF_PLUGIN_INTERFACE_VERSION, this, &PluginLoader::resolveEntry}
{
    // The resolver is one process-wide function in the runtime, so it assumes that every context
    // passed to a runtime entry is a PluginLoader.
    PluginRuntime::setContextResolver([](void *context) { return &loaderOf(context)->runtime(); });
}

PluginLoader::~PluginLoader()
{
    unload();
}

void PluginLoader::addHostEntry(const QString &name, WfFunction function)
{
    // Taking the name out of the hidden set lets an entry added after hideHostEntry be seen again.
    m_hiddenEntries.remove(name);
    m_hostEntries.insert(name, function);
}

void PluginLoader::hideHostEntry(const QString &name)
{
    // Hidden names are checked before added ones in resolveEntry, so hiding an entry after adding
    // it wins.
    m_hiddenEntries.insert(name);
}

bool PluginLoader::load(const QString &libraryPath, QString *error)
{
    // Any earlier plug-in goes first, so the records of two libraries never mix.
    unload();
    // fail also unloads, so a library opened before a later step fails is closed again.
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        unload();
        return false;
    };
    // A relative path is refused, so the library opened does not depend on dlopen's search rules
    // or the working directory.
    if (!QFileInfo(libraryPath).isAbsolute())
        return fail(QStringLiteral("plug-in path is not absolute: %1").arg(libraryPath));
    if (!QFileInfo::exists(libraryPath))
        return fail(QStringLiteral("plug-in not found: %1").arg(libraryPath));
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the plug-in's symbols out of the global namespace.
    m_handle = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        return fail(QStringLiteral("cannot load plug-in %1: %2").arg(libraryPath, QString::fromLocal8Bit(dlerror())));
    auto entry = reinterpret_cast<WfPluginMainFunction>(dlsym(m_handle, "REALPluginMain"));
    if (!entry)
        return fail(QStringLiteral("plug-in %1 has no REALPluginMain").arg(libraryPath));
    return start(entry, libraryPath, error);
}

bool PluginLoader::attach(WfPluginMainFunction entry, QString *error)
{
    unload();
    if (!entry) {
        if (error)
            *error = QStringLiteral("no plug-in entry point");
        return false;
    }
    // Set before start so isLoaded holds during registration; a refusal clears it again through
    // unload.
    m_attached = true;
    return start(entry, QStringLiteral("(linked in)"), error);
}

bool PluginLoader::start(WfPluginMainFunction entry, const QString &name, QString *error)
{
    // The plug-in makes all its registration calls during this one call, through the resolver in
    // m_host; any nonzero result counts as a refusal.
    if (entry(&m_host) != 0) {
        if (error)
            *error = QStringLiteral("plug-in %1 refused to register (interface version %2)")
                         .arg(name)
                         .arg(WF_PLUGIN_INTERFACE_VERSION);
        unload();
        return false;
    }
    return true;
}

void PluginLoader::forgetRecords()
{
    m_pluginVersion = 0;
    m_modules.clear();
    m_structures.clear();
    m_classExtensions.clear();
    m_globalMethods.clear();
    m_registrations.clear();
}

void PluginLoader::unload()
{
    // Ids still held go back while the plug-in's code is there to take them.
    m_runtime.setPluginHandles(nullptr);
    forgetRecords();
    m_attached = false;
    // A linked-in plug-in has no library handle, so only an opened one is closed.
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

QStringList PluginLoader::modules() const
{
    QStringList names;
    for (const Module &m : m_modules)
        names.append(QString::fromUtf8(m.name));
    return names;
}

// Global methods are searched before module methods, and the first byte-exact match wins, so a
// global declaration shadows a module's equal one.
WfFunction PluginLoader::lookup(const QString &declaration) const
{
    const QByteArray wanted = declaration.toUtf8();
    for (const Method &m : m_globalMethods)
        if (m.declaration == wanted)
            return m.function;
    for (const Module &module : m_modules)
        for (const Method &m : module.methods)
            if (m.declaration == wanted)
                return m.function;
    return nullptr;
}

WfFunction PluginLoader::lookup(const QString &className, const QString &declaration) const
{
    const QByteArray wantedClass = className.toUtf8();
    const QByteArray wanted = declaration.toUtf8();
    // Several extensions may share a class name; all are searched in registration order.
    for (const ClassExtension &ext : m_classExtensions)
        if (ext.className == wantedClass)
            for (const Method &m : ext.methods)
                if (m.declaration == wanted)
                    return m.function;
    return nullptr;
}

QList<PluginLoader::Method> PluginLoader::readMethods(const void *table, int32_t count) const
{
    QList<Method> methods;
    // A count above kMaxMethods drops the whole table rather than reading part of it.
    if (!table || count <= 0 || count > kMaxMethods)
        return methods;
    // The layout is the one this host's runtime version asked for.
    const bool old = m_runtimeVersion < WF_FOUR_FIELD_RUNTIME_VERSION;
    for (int32_t i = 0; i < count; ++i) {
        Method m;
        // The two definition types are read through separate array types, so each element is found
        // at the stride of the layout that runtime version hands in.
        if (old) {
            const auto &d = static_cast<const REALmethodDefinitionOld *>(table)[i];
            m = {text(d.declaration), d.function};
        } else {
            const auto &d = static_cast<const REALmethodDefinition *>(table)[i];
            m = {text(d.declaration), d.function};
        }
        // Entries lacking a declaration or function are skipped, so the list can be shorter than
        // count.
        if (!m.declaration.isEmpty() && m.function)
            methods.append(m);
    }
    return methods;
}

PluginLoader::Structure PluginLoader::readStructure(const REALstructure &s)
{
    Structure structure{text(s.name), {}};
    // An out-of-range field count keeps the structure's name but no fields.
    if (s.fields && s.fieldCount > 0 && s.fieldCount <= kMaxFields)
        for (int32_t i = 0; i < s.fieldCount; ++i)
            structure.fields.append(text(s.fields[i]));
    return structure;
}

WfFunction PluginLoader::resolveEntry(void *context, const char *name)
{
    auto *self = loaderOf(context);
    if (!self || !name)
        return nullptr;
    const QString key = QString::fromUtf8(name);
    if (self->m_hiddenEntries.contains(key))
        return nullptr;
    if (const auto it = self->m_hostEntries.constFind(key); it != self->m_hostEntries.constEnd())
        return *it;
    static const struct
    {
        const char *name;
        WfFunction function;
    } kRegistration[] = {
        {"RegisterPluginVersion", reinterpret_cast<WfFunction>(&PluginLoader::registerPluginVersion)},
        {"PluginRegisterHandles", reinterpret_cast<WfFunction>(&PluginLoader::registerHandles)},
        {"REALGetRBVersion", reinterpret_cast<WfFunction>(&PluginLoader::getRBVersion)},
        {"PluginRegisterModule", reinterpret_cast<WfFunction>(&PluginLoader::registerModule)},
        {"PluginRegisterStructure", reinterpret_cast<WfFunction>(&PluginLoader::registerStructure)},
        {"PluginRegisterMethod", reinterpret_cast<WfFunction>(&PluginLoader::registerMethod)},
        {"PluginRegisterClassExtension", reinterpret_cast<WfFunction>(&PluginLoader::registerClassExtension)},
    };
    for (const auto &e : kRegistration)
        if (std::strcmp(e.name, name) == 0)
            return e.function;
    // Names none of the tables above know fall through to the runtime's entries, and otherwise
    // give null.
    return PluginRuntime::entry(name);
}

void PluginLoader::registerPluginVersion(void *context, int32_t version)
{
    loaderOf(context)->m_pluginVersion = version;
}

void PluginLoader::registerHandles(void *context, const WfPluginHandles *handles)
{
    // Any ids held from earlier routines are given back before the new ones are kept.
    loaderOf(context)->m_runtime.setPluginHandles(handles);
}

double PluginLoader::getRBVersion(void *context)
{
    // Answers what setRuntimeVersion last set, kRuntimeVersion by default.
    return loaderOf(context)->m_runtimeVersion;
}

void PluginLoader::registerModule(void *context, const REALmoduleDefinition *module)
{
    auto *self = loaderOf(context);
    // A module without a name is ignored and logs no registration.
    if (!module || !module->name)
        return;
    Module m{text(module->name), module->version, self->readMethods(module->methods, module->methodCount), {}};
    if (module->structures && module->structureCount > 0 && module->structureCount <= kMaxFields)
        for (int32_t i = 0; i < module->structureCount; ++i)
            m.structures.append(readStructure(module->structures[i]));
    // The logged count is that of methods kept after filtering: five entries with one null
    // function log 4.
    self->m_registrations.append({Registration::Kind::Module, m.name, int(m.methods.size())});
    self->m_modules.append(m);
}

void PluginLoader::registerStructure(void *context, const REALstructure *structure)
{
    auto *self = loaderOf(context);
    if (!structure || !structure->name)
        return;
    const Structure s = readStructure(*structure);
    self->m_registrations.append({Registration::Kind::Structure, s.name, 0});
    self->m_structures.append(s);
}

void PluginLoader::registerMethod(void *context, const REALmethodDefinition *method)
{
    auto *self = loaderOf(context);
    if (!method || !method->declaration || !method->function)
        return;
    const Method m{text(method->declaration), method->function};
    // A stand-alone method always logs a count of 1.
    self->m_registrations.append({Registration::Kind::Method, m.declaration, 1});
    self->m_globalMethods.append(m);
}

void PluginLoader::registerClassExtension(void *context, const REALclassDefinition *extension)
{
    auto *self = loaderOf(context);
    if (!extension || !extension->name)
        return;
    const ClassExtension e{text(extension->name), extension->version,
                           self->readMethods(extension->methods, extension->methodCount)};
    self->m_registrations.append({Registration::Kind::ClassExtension, e.className, int(e.methods.size())});
    self->m_classExtensions.append(e);
}
