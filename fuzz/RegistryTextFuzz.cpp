// Any bytes as the text of kolt-admin registry import: no crash; nothing
// written unless the whole text is valid; what was imported exports to a text
// that imports to the same store.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RegistryText.h"
#include "support/MemoryRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kolt::test::MemoryRegistry;
    const std::string text(reinterpret_cast<const char*>(data), size);
    MemoryRegistry store;
    store.CreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections\\Operator");
    store.SetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Varno\\Connections\\Operator",
                   {"Port", kolt::kRegDword, {0x11, 0x27, 0, 0}});
    const auto before = store.keys;
    std::string error;
    if (!kolt::admin::ImportText(store, text, error)) {
        if (store.keys != before || error.empty())
            std::abort();
        return 0;
    }
    std::string exported;
    if (!kolt::admin::ExportText(store, "HKEY_LOCAL_MACHINE", exported, error))
        std::abort();
    MemoryRegistry again;
    if (!kolt::admin::ImportText(again, exported, error) || again.keys != store.keys)
        std::abort();
    return 0;
}
