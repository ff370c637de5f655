/*
 * Holds a tree of keys as a flat map from full path to values, so a parent and its subkeys are
 * tied only by the text of their paths. A key must be created before a value can be set in it, and
 * reading or listing an absent key returns false. Writes go straight to the live map even inside a
 * transaction; Begin keeps a copy of the whole map for Rollback to put back.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/IRegistryBackend.h"

namespace kolt::test {

// The registry in memory, with the store's semantics: names compared byte
// for byte, subkeys in byte order, Begin/Commit as one transaction that
// Rollback undoes. Counts the operations that write.
class MemoryRegistry : public IRegistryBackend {
public:
    using Values = std::map<std::string, RegistryValue>;
    std::map<std::string, Values> keys;  // full paths
    // Refused calls count too, since the writing methods add to it before their checks, and
    // Rollback does not take it back.
    int writes = 0;

    bool KeyExists(const std::string& path) override { return keys.count(path) != 0; }
    bool CreateKey(const std::string& path) override {
        ++writes;
        if (!Valid(path))
            return false;
        // Ancestors come first: for "A\B\C" this adds "A", then "A\B". Indexing the map leaves the
        // values of an existing key alone.
        for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
            keys[path.substr(0, at)];
        keys[path];
        return true;
    }
    bool QueryValue(const std::string& key, const std::string& name, RegistryValue& out) override {
        auto k = keys.find(key);
        if (k == keys.end())
            return false;
        auto v = k->second.find(name);
        if (v == k->second.end())
            return false;
        out = v->second;
        return true;
    }
    bool SetValue(const std::string& key, const RegistryValue& value) override {
        ++writes;
        auto k = keys.find(key);
        if (k == keys.end())
            return false;
        k->second[value.name] = value;
        return true;
    }
    bool DeleteValue(const std::string& key, const std::string& name) override {
        ++writes;
        auto k = keys.find(key);
        if (k == keys.end())
            return false;
        // A name that is not there still gives true; only an absent key fails.
        k->second.erase(name);
        return true;
    }
    bool DeleteTree(const std::string& path) override {
        ++writes;
        if (!keys.count(path))
            return false;
        // The whole map is scanned because a subtree need not be contiguous: "A B" sorts between
        // "A" and "A\C". The added backslash spares a sibling such as "AB".
        for (auto it = keys.begin(); it != keys.end();) {
            const bool under = it->first == path || it->first.rfind(path + "\\", 0) == 0;
            it = under ? keys.erase(it) : std::next(it);
        }
        return true;
    }
    bool EnumSubkeys(const std::string& path, std::vector<std::string>& names) override {
        names.clear();
        if (!keys.count(path))
            return false;
        const std::string prefix = path + "\\";
        for (const auto& [p, values] : keys) {
            // Direct children only: under "A", "A\B" gives "B" while "A\B\C" is passed over for
            // its second backslash.
            if (p.rfind(prefix, 0) == 0 && p.find('\\', prefix.size()) == std::string::npos)
                names.push_back(p.substr(prefix.size()));
        }
        return true;
    }
    bool EnumValues(const std::string& path, std::vector<RegistryValue>& values) override {
        values.clear();
        auto k = keys.find(path);
        if (k == keys.end())
            return false;
        for (const auto& [name, v] : k->second)
            values.push_back(v);
        return true;
    }
    bool Begin(bool) override {
        // Only the outermost Begin takes the copy; a nested one just goes a level deeper.
        if (depth++ == 0)
            saved = keys;
        return true;
    }
    bool Commit() override {
        if (depth == 0)
            return false;
        --depth;
        return true;
    }
    void Rollback() override {
        if (depth == 0)
            return;
        // Ends every level at once: after two Begins and one Commit, Rollback still returns to the
        // state before the first Begin.
        depth = 0;
        keys = saved;
    }

private:
    static bool Valid(const std::string& path) {
        return !path.empty() && path.find("\\\\") == std::string::npos && path.front() != '\\' &&
               path.back() != '\\';
    }
    int depth = 0;
    std::map<std::string, Values> saved;
};

}  // namespace kolt::test
