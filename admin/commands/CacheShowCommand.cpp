/*
 * Inspects one cached password digest in the registry and prints what its record says and whether
 * it holds on this machine. Run resolves the operator and cache number first, then has the entry
 * judged against this machine's volume serial and turns the resulting state into text. A missing
 * entry exits with 1, while an entry that is present but not valid is still a successful answer
 * and exits with 0.
 */
#include <cstdio>
#include <string>

#include "commands/CacheEntryTarget.h"
#include "commands/CommandList.h"
#include "connections/CachedDigestRecord.h"
#include "platform/VolumeSerial.h"

namespace kolt::admin {

namespace {

int Run(Invocation& io) {
    std::ostream& out = io.out;
    std::ostream& err = io.err;
    CacheEntryTarget target;
    if (const int code = CacheEntryTarget::Of(io, target))
        return code;
    const long cacheNumber = target.cacheNumber;
    const uint32_t serial = GetSystemVolumeSerial();
    const CachedDigestEntry entry =
        InspectCachedDigestIn(io.registry, target.name, static_cast<int>(cacheNumber), serial);
    using State = CachedDigestEntry::State;
    if (entry.state == State::Missing) {
        err << "kolt-admin: no cache entry " << cacheNumber << " for " << target.operatorName
            << "\n";
        return 1;
    }
    // Such an entry is described by its size alone, and the return here keeps the record's fields
    // below from being printed for it.
    if (entry.state == State::NotARecord) {
        out << "cache entry " << cacheNumber << ": " << entry.size
            << " bytes, not a cache record\nvalid on this machine: no\n";
        return 0;
    }
    const CachedDigestRecord& record = entry.record;
    char serials[64];
    std::snprintf(serials, sizeof serials, "%08x (this machine: %08x)", record.volumeSerial,
                  serial);
    // Missing and NotARecord have returned by now, so a state that is neither Valid nor
    // OtherCacheNumber is told as another machine; a state added to the enum would land there too.
    out << "cache number: " << record.cacheNumber << "\nmachine serial: " << serials
        << "\nvalid on this machine: "
        << (entry.state == State::Valid              ? "yes"
            : entry.state == State::OtherCacheNumber ? "no (another cache number)"
                                                     : "no (another machine)")
        << "\n";
    return 0;
}

}  // namespace

const Command& CacheShowCommand() {
    static const Command command{"cache show",
                                 "describe a cache entry (never the digest)",
                                 CacheEntryTarget::Options(),
                                 {},
                                 Run};
    return command;
}

}  // namespace kolt::admin
