// What kolt-admin's access tests share: a password's digest, kolt-admin run in
// process on a store of its own.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "AdminCommands.h"
#include "platform/SqliteRegistryStore.h"
#include "support/TempDir.h"

namespace kolt::test {

constexpr char kPasswordDigestHex[] =
    "79c5dc61483237bf5151fd2648d91a3627fd0871";  // CP1251 "Пароль"

struct AdminRun {
    int code;
    std::string out, err;
};

inline AdminRun Admin(const std::vector<std::string>& args) {
    TempDir dir;
    SqliteRegistryStore store(dir.File("r.sqlite"));
    std::ostringstream out, err;
    const int code = admin::Run(args, out, err, store);
    return {code, out.str(), err.str()};
}

}  // namespace kolt::test
