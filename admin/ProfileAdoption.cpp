#include "ProfileAdoption.h"

#include <algorithm>

#include "platform/Cp1251.h"

namespace kolt::admin {

namespace {

// The key and everything under it, depth first; false at the first read or
// write that fails.
bool CopyTree(IRegistryBackend& from, IRegistryBackend& to, const std::string& key) {
    std::vector<RegistryValue> values;
    std::vector<std::string> subkeys;
    if (!from.EnumValues(key, values) || !from.EnumSubkeys(key, subkeys) || !to.CreateKey(key))
        return false;
    for (const auto& value : values) {
        if (!to.SetValue(key, value))
            return false;
    }
    for (const auto& name : subkeys) {
        if (!CopyTree(from, to, key + "\\" + name))
            return false;
    }
    return true;
}

// A value of the key itself, copied when the target has none of its name.
bool CopyMissingValues(IRegistryBackend& from, IRegistryBackend& to, const std::string& key,
                       AdoptionReport& report) {
    std::vector<RegistryValue> values;
    if (!from.EnumValues(key, values))
        return false;
    for (const auto& value : values) {
        RegistryValue there;
        if (to.QueryValue(key, value.name, there))
            continue;
        if (!to.CreateKey(key) || !to.SetValue(key, value))
            return false;
        report.values.push_back(value.name);
    }
    return true;
}

}  // namespace

bool AdoptProfiles(IRegistryBackend& from, IRegistryBackend& to, const std::string& key,
                   AdoptionReport& report, std::string& error) {
    report = {};
    if (!from.KeyExists(key))
        return true;
    std::vector<std::string> profiles;
    if (!from.EnumSubkeys(key, profiles)) {
        error = "cannot read the list of " + Cp1251ToUtf8(key);
        return false;
    }
    for (const auto& name : profiles) {
        const std::string profile = key + "\\" + name;
        if (to.KeyExists(profile)) {
            report.kept.push_back(name);
            continue;
        }
        // All or nothing: what a failed copy left would pass for a profile
        // already there the next time.
        if (to.Begin(true) && CopyTree(from, to, profile) && to.Commit()) {
            report.copied.push_back(name);
            continue;
        }
        to.Rollback();
        if (to.KeyExists(profile))
            to.DeleteTree(profile);
        report.failed.push_back(name);
    }
    if (!CopyMissingValues(from, to, key, report)) {
        error = "cannot copy the values of " + Cp1251ToUtf8(key);
        return false;
    }
    if (!report.failed.empty()) {
        error = "cannot copy " + std::to_string(report.failed.size()) + " of the profiles into " +
                Cp1251ToUtf8(key) + " (administrator rights are needed)";
        return false;
    }
    return true;
}

}  // namespace kolt::admin
