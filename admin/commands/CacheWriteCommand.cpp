/*
 * Asks for an operator's password, digests it and writes the digest to the registry as a cache
 * entry for this machine. The target is resolved before the password is read, so a wrong operator
 * or option ends the command without a prompt. The password then has to pass conversion to CP1251
 * and the length check before anything is written.
 */
#include <string>

#include "access/CCryptographer.h"
#include "commands/CacheEntryTarget.h"
#include "commands/CommandList.h"
#include "connections/CConnectionManager.h"
#include "connections/CachedDigestRecord.h"
#include "platform/Console.h"
#include "platform/Cp1251.h"
#include "platform/VolumeSerial.h"

namespace kolt::admin {

namespace {

int Run(Invocation& io) {
    std::ostream& out = io.out;
    std::ostream& err = io.err;
    CacheEntryTarget target;
    if (const int code = CacheEntryTarget::Of(io, target))
        return code;
    std::string typed, password;
    if (!ReadPassword(io.in, err, typed)) {
        err << "kolt-admin: no password given\n";
        return 1;
    }
    if (!Utf8ToCp1251(typed, password)) {
        err << "kolt-admin: the password has characters outside CP1251\n";
        return 1;
    }
    // The length is taken after conversion, where a character is one byte: a Cyrillic letter takes
    // two bytes in typed but counts once here.
    if (password.size() != PASSWORD_LENGTH) {
        err << "kolt-admin: the password must be " << PASSWORD_LENGTH << " characters\n";
        return 1;
    }
    PasswordDigest digest;
    ComputePasswordDigest(password, digest);
    // The entry is written under this machine's volume serial, the same value that cache show
    // compares with when it judges an entry.
    if (!WriteCachedDigestTo(io.registry, target.name, static_cast<int>(target.cacheNumber),
                             GetSystemVolumeSerial(), digest)) {
        err << "kolt-admin: cannot write the cache entry\n";
        return 1;
    }
    out << "cache entry " << target.cacheNumber << " written for " << target.operatorName << "\n";
    return 0;
}

}  // namespace

const Command& CacheWriteCommand() {
    static const Command command{
        "cache write",
        "store the operator's password digest for this machine (the password is asked for "
        "without echo, or read from standard input when that is no terminal)",
        CacheEntryTarget::Options(),
        {},
        Run};
    return command;
}

}  // namespace kolt::admin
