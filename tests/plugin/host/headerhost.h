#pragma once

// A host of Weftkit written from weftkit_plugin.h alone, as a program other than ours
// would write one: it opens libweftkit.so with dlopen, answers the entries the plug-in
// needs for pictures (32-bit ones only) and keeps its own table of them, and finds the
// plug-in's methods by their declarations. Used by the host tests and a benchmark.

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "weftkit_plugin.h"

class HeaderHost
{
public:
    // extraEntries are answered before the host's own (a scanner's device chooser, a
    // graphics port); they get the host as their context like the others.
    explicit HeaderHost(const char *libraryPath, std::map<std::string, WfFunction> extraEntries = {})
        : m_extraEntries(std::move(extraEntries))
    {
        m_library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
        if (!m_library) {
            m_error = dlerror();
            return;
        }
        auto main = reinterpret_cast<WfPluginMainFunction>(dlsym(m_library, "REALPluginMain"));
        if (!main) {
            m_error = "no REALPluginMain";
            return;
        }
        m_started = main(&m_host) == 0;
        if (!m_started)
            m_error = "REALPluginMain refused the host";
    }
    ~HeaderHost()
    {
        if (m_library)
            dlclose(m_library);
    }
    HeaderHost(const HeaderHost &) = delete;
    HeaderHost &operator=(const HeaderHost &) = delete;

    // Writes over the record handed to REALPluginMain, as a host that freed it and reused
    // its memory would; entries looked up through what lies there now are counted, and
    // none is found.
    void reuseRecord() { m_host = WfHost{0, nullptr, &HeaderHost::staleLookup}; }
    static int staleLookups() { return s_staleLookups; }

    bool started() const { return m_started; }
    const std::string &error() const { return m_error; }
    const WfPluginHandles *handles() const { return m_handles; }

    // A method by its declaration: of a class extension, or global with no class.
    template<class F>
    F method(const char *className, const char *declaration) const
    {
        const auto it = m_methods.find({className ? className : "", declaration});
        return it == m_methods.end() ? nullptr : reinterpret_cast<F>(it->second);
    }

    // Pictures of the host's table: 32-bit ARGB in the machine's word order.
    struct Picture
    {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint32_t> pixels;
        int locks = 0;
    };
    WfPicture addPicture(int32_t width, int32_t height, uint32_t fill)
    {
        if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
            return 0;
        const WfPicture id = m_nextPicture++;
        m_pictures[id] = Picture{width, height, std::vector<uint32_t>(size_t(width) * size_t(height), fill), 0};
        return id;
    }
    Picture *picture(WfPicture id)
    {
        const auto it = m_pictures.find(id);
        return it == m_pictures.end() ? nullptr : &it->second;
    }
    void releasePicture(WfPicture id) { m_pictures.erase(id); }
    size_t pictureCount() const { return m_pictures.size(); }

private:
    static HeaderHost *of(void *context) { return static_cast<HeaderHost *>(context); }

    template<class F>
    static WfFunction fn(F f)
    {
        return reinterpret_cast<WfFunction>(f);
    }

    static WfFunction resolve(void *c, const char *name)
    {
        if (const auto extra = of(c)->m_extraEntries.find(name ? name : ""); extra != of(c)->m_extraEntries.end())
            return extra->second;
        static const std::map<std::string, WfFunction> entries = {
            {"RegisterPluginVersion", fn(+[](void *, int32_t) {})},
            {"PluginRegisterHandles", fn(+[](void *c, const WfPluginHandles *h) { of(c)->m_handles = h; })},
            {"REALGetRBVersion", fn(+[](void *) { return 10.0; })},
            {"PluginRegisterModule", fn(+[](void *, const REALmoduleDefinition *) {})},
            {"PluginRegisterStructure", fn(+[](void *, const REALstructure *) {})},
            {"PluginRegisterMethod",
             fn(+[](void *c, const REALmethodDefinition *m) { of(c)->keep("", m, 1); })},
            {"PluginRegisterClassExtension",
             fn(+[](void *c, const REALclassDefinition *e) {
                 of(c)->keep(e->name, static_cast<const REALmethodDefinition *>(e->methods), e->methodCount);
             })},
            {"lockPictureDescription", fn(&lockPicture)},
            {"unlockPictureDescription", fn(+[](void *c, WfPicture id) {
                 if (Picture *p = of(c)->picture(id); p && p->locks > 0)
                     --p->locks;
             })},
            {"REALBuildPictureFromGWorld", fn(&buildPicture)},
            {"newPicture", fn(+[](void *c, int32_t w, int32_t h, int32_t depth) -> WfPicture {
                 return depth == 32 || depth == 0 ? of(c)->addPicture(w, h, 0xFFFFFFFFu) : 0;
             })},
            {"REALGetPictureMask", fn(+[](void *, WfPicture, bool) -> WfPicture { return 0; })},
        };
        const auto it = entries.find(name ? name : "");
        return it == entries.end() ? nullptr : it->second;
    }

    static WfFunction staleLookup(void *, const char *)
    {
        ++s_staleLookups;
        return nullptr;
    }
    static inline int s_staleLookups = 0;

    void keep(const char *className, const REALmethodDefinition *methods, int32_t count)
    {
        for (int32_t i = 0; methods && i < count; ++i)
            m_methods[{className ? className : "", methods[i].declaration}] = methods[i].function;
    }

    static void lockPicture(void *c, WfPicture id, REALpictureDescription *d)
    {
        *d = REALpictureDescription{};
        Picture *p = of(c)->picture(id);
        if (!p)
            return;
        ++p->locks;
        d->pictureType = WF_PICTURE_WORLD;
        d->pixels = p->pixels.data();
        d->width = p->width;
        d->height = p->height;
        d->depth = 32;
        d->bytesPerRow = p->width * 4;
    }

    static WfPicture buildPicture(void *c, const REALpictureDescription *d)
    {
        if (!d || d->pictureType != WF_PICTURE_WORLD || d->depth != 32 || !d->pixels || d->bytesPerRow < d->width * 4)
            return 0;
        HeaderHost *self = of(c);
        const WfPicture id = self->addPicture(d->width, d->height, 0);
        if (Picture *p = self->picture(id))
            for (int32_t y = 0; y < d->height; ++y)
                std::memcpy(p->pixels.data() + size_t(y) * size_t(d->width),
                            static_cast<const char *>(d->pixels) + size_t(y) * size_t(d->bytesPerRow),
                            size_t(d->width) * 4);
        return id;
    }

    std::map<std::string, WfFunction> m_extraEntries;
    WfHost m_host{WF_PLUGIN_INTERFACE_VERSION, this, &HeaderHost::resolve};
    void *m_library = nullptr;
    bool m_started = false;
    std::string m_error;
    const WfPluginHandles *m_handles = nullptr;
    std::map<std::pair<std::string, std::string>, WfFunction> m_methods;
    std::map<WfPicture, Picture> m_pictures;
    WfPicture m_nextPicture = 1;
};
