/*
 * Reads and writes connection profiles as registry keys under ProfilesKeyPath, one subkey per
 * operator name with the other fields as its values. A load or a save runs inside one backend
 * transaction, and CRegistryBroker is given that same backend. SaveProfiles marks, writes and
 * sweeps, then commits or rolls back; FindUnsavedProfiles reads the store again and compares it
 * with a list. LoadProfiles adds a default profile when the list is still empty.
 */
#include "connections/ProfileStore.h"

#include <algorithm>
#include <cstring>

#include "connections/CRegistryBroker.h"
#include "link/LinkProtocol.h"

namespace kolt {

namespace {

constexpr char kDefaultComment[] = "Default connection";
constexpr char kDefaultOperator[] = "Operator";
constexpr char kDefaultHost[] = "localhost";
constexpr uint32_t kDefaultPort = protocol::kDefaultStationPort;
constexpr uint32_t kDefaultSecureMode = 0;
constexpr size_t kReadBuffer = 1000;

constexpr char kValueIp[] = "IP";
constexpr char kValuePort[] = "Port";
constexpr char kValueSecureMode[] = "SecureMode";
constexpr char kValueName[] = "Name";
constexpr char kValueIsUsed[] = "IsUsed";

std::string ProfileKey(const std::string& name) {
    return std::string(ProfilesKeyPath) + "\\" + name;
}

// Groups the store operations of one load or save; committed on scope exit.
class StoreTransaction {
public:
    StoreTransaction(IRegistryBackend& backend, bool write)
        : backend(backend), open(backend.Begin(write)) {}
    ~StoreTransaction() {
        if (open)
            backend.Commit();
    }
    bool Open() const { return open; }
    // Ends it now; false when what it read or wrote may not be whole.
    bool Commit() {
        const bool whole = open && backend.Commit();
        // Clearing open keeps the destructor from committing a second time.
        open = false;
        return whole;
    }

private:
    IRegistryBackend& backend;
    bool open;
};

}  // namespace

// The size must be at least 1, since size - 1 would wrap at 0. Longer text is cut: 25 characters
// into a 19-byte field leave 18 and a NUL. Bytes after the NUL keep their old content.
void CopyField(char* field, size_t size, const char* text) {
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

bool LoadStoredProfiles(ProfileList& list, IRegistryBackend& backend) {
    StoreTransaction snapshot(backend, false);
    if (!snapshot.Open())
        return false;
    // The list may already hold entries; its length lets a failed commit drop just what this load
    // added.
    const size_t before = list.size();
    CRegistryBroker broker(backend);
    std::vector<std::string> names;
    if (!broker.EnumSubkeys(RegistryRoot::LocalMachine, ProfilesKeyPath, names)) {
        // A missing key is an empty store and counts as success; a key that exists but cannot be
        // listed is a failure. KeyExists is asked while the transaction is still open.
        const bool absent = !backend.KeyExists(
            CRegistryBroker::FullPath(RegistryRoot::LocalMachine, ProfilesKeyPath));
        return snapshot.Commit() && absent;
    }
    for (const auto& name : names) {
        if (!broker.Open(RegistryRoot::LocalMachine, ProfileKey(name), false)) {
            continue;
        }
        ConnectionProfile p;
        CopyField(p.operatorName, sizeof p.operatorName, name.c_str());
        char buffer[kReadBuffer];
        // Read through a larger buffer, then cut to the field: 50 characters for the host, 100 for
        // the comment. A value that cannot be read gets its default.
        CopyField(p.host, sizeof p.host,
                  broker.QueryString(kValueIp, buffer, sizeof buffer) ? buffer : kDefaultHost);
        if (!broker.QueryDword(kValuePort, p.port))
            p.port = kDefaultPort;
        if (!broker.QueryDword(kValueSecureMode, p.secureMode)) {
            p.secureMode = kDefaultSecureMode;
        }
        CopyField(p.comment, sizeof p.comment,
                  broker.QueryString(kValueName, buffer, sizeof buffer) ? buffer : kDefaultComment);
        broker.Close();
        list.push_back(p);
    }
    if (snapshot.Commit())
        return true;
    list.resize(before);
    return false;
}

bool LoadProfiles(ProfileList& list, IRegistryBackend& backend) {
    // An empty store and a failed load both lead to the default profile below, so the list is
    // never empty on return.
    LoadStoredProfiles(list, backend);
    if (list.empty()) {
        ConnectionProfile p;
        CopyField(p.comment, sizeof p.comment, kDefaultComment);
        CopyField(p.operatorName, sizeof p.operatorName, kDefaultOperator);
        CopyField(p.host, sizeof p.host, kDefaultHost);
        p.port = kDefaultPort;
        p.secureMode = kDefaultSecureMode;
        list.push_back(p);
    }
    return true;
}

namespace {

// The mark, write and sweep of a save; false at the first write that fails.
bool WriteProfiles(const ProfileList& list, CRegistryBroker& broker) {
    std::vector<std::string> names;

    // Mark.
    if (broker.EnumSubkeys(RegistryRoot::LocalMachine, ProfilesKeyPath, names)) {
        // Stored profiles get IsUsed 0, those in the list get 1 below, and what stays at 0 is
        // swept. Renaming North to South thus writes a South key and deletes North.
        for (const auto& name : names) {
            if (broker.Open(RegistryRoot::LocalMachine, ProfileKey(name), false)) {
                const bool marked = broker.SetDword(kValueIsUsed, 0);
                broker.Close();
                if (!marked)
                    return false;
            }
        }
    }
    // Write.
    for (const auto& p : list) {
        if (!broker.Open(RegistryRoot::LocalMachine, ProfileKey(p.operatorName), true)) {
            return false;
        }
        // The chain stops at the first write that fails, and the key is closed before the result
        // is tested. Two profiles of one name share a key, and the later one's values stay.
        const bool written =
            broker.SetDword(kValueIsUsed, 1) && broker.SetString(kValueIp, p.host) &&
            broker.SetDword(kValuePort, p.port) &&
            broker.SetDword(kValueSecureMode, p.secureMode) &&
            broker.SetString(kValueName, p.comment) && broker.SetDword(kValueIsUsed, 1);
        broker.Close();
        if (!written)
            return false;
    }
    // Sweep.
    if (broker.EnumSubkeys(RegistryRoot::LocalMachine, ProfilesKeyPath, names)) {
        for (const auto& name : names) {
            if (!broker.Open(RegistryRoot::LocalMachine, ProfileKey(name), false)) {
                continue;
            }
            uint32_t used = 0;
            broker.QueryDword(kValueIsUsed, used);
            broker.Close();
            if (used == 0 && !broker.DeleteTree(RegistryRoot::LocalMachine, ProfileKey(name))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

UnsavedProfiles FindUnsavedProfiles(const ProfileList& list, IRegistryBackend& backend) {
    // Texts are compared up to their NUL, not as whole structs, because the bytes after it may
    // differ.
    const auto same = [](const ConnectionProfile& a, const ConnectionProfile& b) {
        return std::strcmp(a.operatorName, b.operatorName) == 0 &&
               std::strcmp(a.host, b.host) == 0 && a.port == b.port &&
               a.secureMode == b.secureMode && std::strcmp(a.comment, b.comment) == 0;
    };
    const auto named = [](const ProfileList& in, const char* name) {
        return std::find_if(in.begin(), in.end(), [name](const ConnectionProfile& p) {
            return std::strcmp(p.operatorName, name) == 0;
        });
    };
    ProfileList stored;
    // If this load fails, stored stays empty: the whole list is then reported as not saved, and
    // nothing as not removed.
    LoadStoredProfiles(stored, backend);
    UnsavedProfiles out;
    for (const auto& p : list) {
        const auto found = named(stored, p.operatorName);
        if (found == stored.end() || !same(*found, p))
            out.notSaved.push_back(p);
    }
    for (const auto& p : stored) {
        if (named(list, p.operatorName) == list.end())
            out.notRemoved.emplace_back(p.operatorName);
    }
    return out;
}

bool SaveProfiles(const ProfileList& list, IRegistryBackend& backend) {
    // All or nothing: a save that fails anywhere leaves the store as it was.
    if (!backend.Begin(true))
        return false;
    CRegistryBroker broker(backend);
    if (!WriteProfiles(list, broker)) {
        // StoreTransaction does not serve here because its destructor commits; a failed write has
        // to undo the marks already set.
        backend.Rollback();
        return false;
    }
    return backend.Commit();
}

}  // namespace kolt
