/*
 * Holds the options that name a cache entry and turns them into a target: the operator's name as
 * typed and in CP1251, and the cache number. Options declares what Of later reads, so the two have
 * to change together.
 */
#include "commands/CacheEntryTarget.h"

#include "connections/CConnectionManager.h"
#include "connections/CRegistryBroker.h"
#include "connections/ProfileStore.h"
#include "platform/Cp1251.h"
#include "platform/TextCodec.h"

namespace kolt::admin {

std::vector<Option> CacheEntryTarget::Options() {
    return {{"--operator", "NAME", Need::Required, false, "the operator, as typed"},
            {"--cache", std::to_string(kMonitorCacheNumber), Need::Optional, false,
             "the cache number (the monitor's unless given)"}};
}

int CacheEntryTarget::Of(Invocation& io, CacheEntryTarget& target) {
    target.operatorName = io.args.Value("--operator");
    target.cacheNumber = kMonitorCacheNumber;
    // The upper bound is the largest 32-bit int, so a verb can cast the number to int without
    // loss.
    if (io.args.Has("--cache") &&
        !TextCodec::ParseNumber(io.args.Value("--cache"), 0, 2147483647L, target.cacheNumber))
        return io.Usage("--cache needs a number");
    if (!Utf8ToCp1251(target.operatorName, target.name))
        return io.Usage("the operator name has characters outside CP1251");
    const std::string profileKey = CRegistryBroker::FullPath(
        RegistryRoot::LocalMachine, std::string(ProfilesKeyPath) + "\\" + target.name);
    // A missing profile is a failure, not bad usage: it gives 1 and no usage text. By then the
    // target is already filled, so only the code tells whether it may be used.
    if (!io.registry.KeyExists(profileKey)) {
        io.err << "kolt-admin: no profile for operator " << target.operatorName << "\n";
        return 1;
    }
    return 0;
}

}  // namespace kolt::admin
