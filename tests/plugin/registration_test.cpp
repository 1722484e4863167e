/*
 * Drives pluginMain against a fake host that resolves entry points by name. Each registration
 * entry records what the plug-in hands it into parallel vectors: one record, one set of flags, one
 * set of setter checks and one record version per call. The records are then matched, in order,
 * with the census the fixture expects. ForgetHost clears the host the runtime kept before each
 * fake host is destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fixtures/weftkitcensus.h"
#include "registration.h"
#include "runtime.h"
#include "weftkit_plugin.h"

namespace {

// The plug-in keeps the host it was started with; these hosts die with their test.
struct ForgetHost
{
    // Runs when the test ends, so the runtime does not keep a pointer into a FakeHost that is
    // being destroyed.
    ~ForgetHost() { Weftkit::Runtime::setHost(nullptr); }
};

// A host that answers a chosen runtime version (or none), knows only the entries it
// is given, and records every registration as it comes, reading the method tables
// in the layout that version asks for.
struct FakeHost
{
    std::map<std::string, WfFunction> entries;
    // The runtime version that REALGetRBVersion answers; it also decides which method layout
    // record reads.
    double version = 0;
    bool answersVersion = true;
    // Stays -1 until RegisterPluginVersion is called.
    int pluginVersion = -1;
    std::vector<WeftkitCensus::Record> seen;
    std::vector<std::string> declarations; // storage behind seen
    // flags, settersNull and recordVersions each get one entry per entry of seen, so that index i
    // describes the same registration in all of them.
    std::vector<std::vector<uint32_t>> flags;
    std::vector<std::vector<bool>> settersNull;
    std::vector<uint32_t> recordVersions;

    // The host's context is this object's address, which a copy of the FakeHost would still point
    // at.
    WfHost host{WF_PLUGIN_INTERFACE_VERSION, this, &FakeHost::resolve};

    static FakeHost *of(void *c) { return static_cast<FakeHost *>(c); }

    static WfFunction resolve(void *c, const char *name)
    {
        auto *self = of(c);
        // With answersVersion false, the version entry looks absent even though offerAll stored
        // it.
        if (std::strcmp(name, "REALGetRBVersion") == 0 && !self->answersVersion)
            return nullptr;
        const auto it = self->entries.find(name);
        return it == self->entries.end() ? nullptr : it->second;
    }

    void record(const char *kind, const char *name, const void *methods, int32_t count, uint32_t recordVersion)
    {
        WeftkitCensus::Record r{kind, name, {}};
        std::vector<uint32_t> f;
        std::vector<bool> s;
        for (int32_t i = 0; i < count; ++i) {
            // Hosts older than the four-field version lay methods out without flags, so f stays
            // empty for them and the flags loop in the test checks nothing.
            if (version < WF_FOUR_FIELD_RUNTIME_VERSION) {
                const auto &m = static_cast<const REALmethodDefinitionOld *>(methods)[i];
                r.declarations.push_back(m.declaration);
                // A method passes only when it has a function and no setter.
                s.push_back(m.setterFunction == nullptr && m.function != nullptr);
            } else {
                const auto &m = static_cast<const REALmethodDefinition *>(methods)[i];
                r.declarations.push_back(m.declaration);
                f.push_back(m.flags);
                s.push_back(m.setterFunction == nullptr && m.function != nullptr);
            }
        }
        seen.push_back(r);
        flags.push_back(f);
        settersNull.push_back(s);
        recordVersions.push_back(recordVersion);
    }

    // Each captureless lambda becomes a plain function pointer through unary plus, is cast to
    // WfFunction, and takes the host context as its first argument.
    void offerAll()
    {
        entries["RegisterPluginVersion"] = reinterpret_cast<WfFunction>(+[](void *c, int32_t v) {
            of(c)->pluginVersion = v;
        });
        entries["REALGetRBVersion"] = reinterpret_cast<WfFunction>(+[](void *c) { return of(c)->version; });
        entries["PluginRegisterModule"] =
            reinterpret_cast<WfFunction>(+[](void *c, const REALmoduleDefinition *m) {
                of(c)->record("Module", m->name, m->methods, m->methodCount, m->version);
                EXPECT_EQ(m->structureCount, 1);
                EXPECT_STREQ(m->structures[0].name, "QD_Rect");
            });
        entries["PluginRegisterStructure"] = reinterpret_cast<WfFunction>(+[](void *c, const REALstructure *s) {
            // A structure has no methods; its record version comes from the reserved field.
            of(c)->record("Structure", s->name, nullptr, 0, s->reserved);
            // A failed ASSERT returns only from this lambda, so the registration is still
            // recorded.
            ASSERT_EQ(s->fieldCount, 4);
            for (int i = 0; i < 4; ++i)
                EXPECT_STREQ(s->fields[i], WeftkitCensus::kRectFields[size_t(i)]);
        });
        entries["PluginRegisterMethod"] = reinterpret_cast<WfFunction>(+[](void *c, const REALmethodDefinition *m) {
            // Global methods always come in the current layout.
            of(c)->seen.push_back({"Method", nullptr, {m->declaration}});
            of(c)->flags.push_back({m->flags});
            of(c)->settersNull.push_back({m->setterFunction == nullptr && m->function != nullptr});
            // Global methods carry no name and no record version, so 0 keeps the vectors aligned.
            of(c)->recordVersions.push_back(0);
        });
        entries["PluginRegisterClassExtension"] =
            reinterpret_cast<WfFunction>(+[](void *c, const REALclassDefinition *d) {
                of(c)->record("ClassExtension", d->name, d->methods, d->methodCount, d->version);
                EXPECT_EQ(d->superName, nullptr);
                EXPECT_EQ(d->dataSize, 0u);
                EXPECT_EQ(d->constructor, nullptr);
                // A class extension only adds methods: it has no superclass, data or constructor,
                // and no properties, events, constants or shared methods.
                EXPECT_EQ(d->propertyCount + d->eventCount + d->constantCount + d->sharedMethodCount, 0);
            });
    }
};

bool sameDeclarations(const std::vector<WeftkitCensus::Record> &a, const std::vector<WeftkitCensus::Record> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Kinds, names and declarations must match in the same order, and a null name matches only
        // another null name.
        if (std::string(a[i].kind) != b[i].kind || (a[i].name == nullptr) != (b[i].name == nullptr)
            || (a[i].name && std::string(a[i].name) != b[i].name)
            || a[i].declarations.size() != b[i].declarations.size())
            return false;
        for (size_t j = 0; j < a[i].declarations.size(); ++j)
            if (std::string(a[i].declarations[j]) != b[i].declarations[j])
                return false;
    }
    return true;
}

TEST(Registration, EveryRuntimeVersionGetsTheWholeCensusInItsLayout)
{
    ForgetHost forget;
    struct Case
    {
        const char *name;
        double version;
        bool answers;
    };
    // The cases are a current version, one of exactly 5.9, an older one, and a host with no
    // version entry.
    for (const Case &c : {Case{"current", 2024.0, true}, Case{"5.9 exactly", 5.9, true},
                          Case{"older", 5.5, true}, Case{"no version entry", 0, false}}) {
        FakeHost fake;
        fake.offerAll();
        fake.version = c.version;
        fake.answersVersion = c.answers;
        ASSERT_EQ(Weftkit::pluginMain(&fake.host), 0) << c.name;
        EXPECT_EQ(fake.pluginVersion, 9) << c.name;
        EXPECT_TRUE(sameDeclarations(fake.seen, WeftkitCensus::records())) << c.name;
        for (size_t i = 0; i < fake.seen.size(); ++i) {
            for (bool ok : fake.settersNull[i])
                EXPECT_TRUE(ok) << c.name << " record " << i;
            for (uint32_t f : fake.flags[i])
                EXPECT_EQ(f, 0u) << c.name;
            const std::string kind = fake.seen[i].kind;
            if (kind == "Module" || kind == "ClassExtension") {
                // Modules and class extensions carry record version 9, the same as the plug-in
                // version.
                EXPECT_EQ(fake.recordVersions[i], 9u) << c.name;
            }
        }
    }
}

TEST(Registration, AHostThatKnowsNothingOrAnotherInterfaceIsSurvived)
{
    ForgetHost forget;
    FakeHost silent; // resolves no entry at all
    // A host that resolves nothing still lets pluginMain succeed; nothing gets registered.
    EXPECT_EQ(Weftkit::pluginMain(&silent.host), 0);
    EXPECT_TRUE(silent.seen.empty());

    FakeHost other;
    other.offerAll();
    other.host.interfaceVersion = WF_PLUGIN_INTERFACE_VERSION + 1;
    // A different interface version is refused before anything is resolved, not even the plug-in
    // version.
    EXPECT_NE(Weftkit::pluginMain(&other.host), 0);
    EXPECT_TRUE(other.seen.empty());
    EXPECT_EQ(other.pluginVersion, -1);

    WfHost noResolver{WF_PLUGIN_INTERFACE_VERSION, nullptr, nullptr};
    // Both a host with no resolver and no host at all are refused.
    EXPECT_NE(Weftkit::pluginMain(&noResolver), 0);
    EXPECT_NE(Weftkit::pluginMain(nullptr), 0);
}

} // namespace
