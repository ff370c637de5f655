// Any bytes as a registry editor file for kolt-admin registry import: no
// crash; nothing written unless the whole file is valid; what was imported
// exports to a file that imports to the same store.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RegeditFile.h"
#include "support/MemoryRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kolt::test::MemoryRegistry;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections\\Operator";
    MemoryRegistry store;
    store.CreateKey(key);
    store.SetValue(key, {"Port", kolt::kRegDword, {0x11, 0x27, 0, 0}});
    const auto before = store.keys;
    std::string error;
    if (!kolt::admin::ImportRegedit(store, bytes, error)) {
        if (store.keys != before || error.empty())
            std::abort();
        return 0;
    }
    std::string exported;
    if (!kolt::admin::ExportRegedit(store, "HKEY_LOCAL_MACHINE", exported, error))
        std::abort();
    MemoryRegistry again;
    if (!kolt::admin::ImportRegedit(again, exported, error) || again.keys != store.keys)
        std::abort();
    return 0;
}
