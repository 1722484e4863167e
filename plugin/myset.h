#pragma once

#include <cstdint>
#include <map>

namespace Weftkit {

// An ordered set of packed colours, each with a pixel count; iteration runs in
// ascending unsigned key order, which fixes the order colours reach clusters and
// palettes in.
class MySet
{
public:
    using keytype = uint32_t;
    using countertype = int32_t;
    // As a count to insert: add one to the key's count instead of setting it.
    static constexpr countertype kAppend = -1;

    class iterator
    {
    public:
        iterator() = default;
        keytype key() const { return m_it->first; }
        countertype count() const { return m_it->second; }
        iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        friend bool operator==(const iterator &, const iterator &) = default;

    private:
        friend class MySet;
        explicit iterator(std::map<keytype, countertype>::const_iterator it) : m_it(it) {}
        std::map<keytype, countertype>::const_iterator m_it;
    };

    virtual ~MySet() = default;

    // Always true: the key is present afterwards (count set, or one added with kAppend;
    // a new key inserted with kAppend starts at 1).
    bool insert(keytype x, countertype n)
    {
        auto [it, added] = m_nodes.try_emplace(x, n == kAppend ? 1 : n);
        if (!added)
            it->second = n == kAppend ? it->second + 1 : n;
        return true;
    }
    // True when the key was there and is gone.
    bool erase(keytype x) { return m_nodes.erase(x) == 1; }
    iterator find(keytype x) const { return iterator(m_nodes.find(x)); }
    iterator begin() const { return iterator(m_nodes.begin()); }
    iterator end() const { return iterator(m_nodes.end()); }
    uint32_t count() const { return uint32_t(m_nodes.size()); }
    void clear() { m_nodes.clear(); }

private:
    std::map<keytype, countertype> m_nodes;
};

} // namespace Weftkit
