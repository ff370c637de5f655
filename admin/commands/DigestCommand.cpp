/*
 * Prints the digest of a password given as an operand, in hex, without touching the registry. A
 * password that CP1251 cannot hold is answered as bad usage.
 */
#include "commands/CommandList.h"
#include "commands/PasswordText.h"

namespace kolt::admin {

namespace {

int Run(Invocation& io) {
    PasswordDigest digest;
    if (!PasswordDigestOf(io.args.Operands()[0], digest))
        return io.Usage("the password has characters outside CP1251");
    io.out << digest.ToHex() << "\n";
    return 0;
}

}  // namespace

const Command& DigestCommand() {
    static const Command command{
        "digest", "print the password's 20-byte digest in hex", {}, {{"PASSWORD"}}, Run};
    return command;
}

}  // namespace kolt::admin
