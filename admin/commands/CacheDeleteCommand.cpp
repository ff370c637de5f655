/*
 * Removes one cache entry of an operator from the registry, after CacheEntryTarget has read the
 * options and found the operator's profile.
 */
#include <string>

#include "commands/CacheEntryTarget.h"
#include "commands/CommandList.h"
#include "connections/CRegistryBroker.h"
#include "connections/CachedDigestRecord.h"

namespace kolt::admin {

namespace {

int Run(Invocation& io) {
    std::ostream& err = io.err;
    IRegistryBackend& backend = io.registry;
    CacheEntryTarget target;
    // Any code but 0 is final: the target has already written its message or set the reason for
    // bad usage.
    if (const int code = CacheEntryTarget::Of(io, target))
        return code;
    // The key is built from the CP1251 name; the messages use operatorName, as typed.
    const std::string entryKey = CRegistryBroker::FullPath(
        RegistryRoot::LocalMachine,
        CachedDigestRecord::KeyPath(target.name, static_cast<int>(target.cacheNumber)));
    // An entry that is not there counts as a failure, so deleting the same one twice gives 1 the
    // second time.
    if (!backend.KeyExists(entryKey)) {
        err << "kolt-admin: no cache entry " << target.cacheNumber << " for " << target.operatorName
            << "\n";
        return 1;
    }
    if (!backend.DeleteTree(entryKey)) {
        err << "kolt-admin: cannot delete the cache entry\n";
        return 1;
    }
    return 0;
}

}  // namespace

const Command& CacheDeleteCommand() {
    static const Command command{
        "cache delete", "remove a cache entry", CacheEntryTarget::Options(), {}, Run};
    return command;
}

}  // namespace kolt::admin
