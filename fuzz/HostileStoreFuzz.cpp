// A hostile store: profile keys and values of any type and size, names at and
// past their limits, cache entries of any size. LoadProfiles and the cache
// read must keep every field within its width, never crash and never write.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "connections/CachedDigestRecord.h"
#include "connections/ProfileStore.h"
#include "support/MemoryRegistry.h"

namespace {

// Fills an in-memory registry from the fuzz input, loads the profile list out of it and then reads
// a cached digest for every loaded profile. The draws come in a fixed order, so moving one changes
// what a saved input stands for. An abort marks a result that breaks a rule.
const char* const kValueNames[] = {"IP", "Port", "SecureMode", "Name", "IsUsed", "ip", ""};

// A backslash would split one name into nested keys, so a\b becomes a_b; an empty name becomes x.
std::string KeyName(FuzzedDataProvider& in) {
    std::string name = in.ConsumeRandomLengthString(40);
    for (char& c : name) {
        if (c == '\\' || c == '\0')
            c = '_';
    }
    return name.empty() ? "x" : name;
}

// Looks for the terminator inside the array itself: with N of 4, abc passes and four letters
// without a NUL fail.
template <size_t N>
bool WithinWidth(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    kolt::test::MemoryRegistry store;
    const std::string root = "HKEY_LOCAL_MACHINE\\" + std::string(kolt::ProfilesKeyPath);
    if (in.ConsumeBool())
        store.CreateKey(root);
    const int profiles = in.ConsumeIntegralInRange(0, 6);
    for (int p = 0; p < profiles; ++p) {
        const std::string key = root + "\\" + KeyName(in);
        store.CreateKey(key);
        const int values = in.ConsumeIntegralInRange(0, 6);
        for (int v = 0; v < values; ++v) {
            kolt::RegistryValue value;
            value.name = in.ConsumeBool() ? kValueNames[in.ConsumeIntegralInRange(0, 6)]
                                          : in.ConsumeRandomLengthString(8);
            value.type = in.ConsumeIntegralInRange<uint32_t>(0, 5);
            const size_t n = in.ConsumeIntegralInRange<size_t>(0, 1200);
            // ConsumeBytes gives fewer than n bytes once the input runs out.
            value.data = in.ConsumeBytes<uint8_t>(n);
            store.SetValue(key, value);
        }
        if (in.ConsumeBool()) {
            // Numbers 10 to 13 surround the 12 read below, so entries it does not ask for turn up
            // too.
            const std::string cache =
                key + "\\SecureData\\" + std::to_string(in.ConsumeIntegralInRange(10, 13));
            store.CreateKey(cache);
            const size_t n = in.ConsumeBool() ? kolt::CachedDigestRecord::kSize
                                              : in.ConsumeIntegralInRange<size_t>(0, 64);
            store.SetValue(
                cache, {kolt::CachedDigestRecord::kValueName,
                        in.ConsumeIntegralInRange<uint32_t>(0, 4), in.ConsumeBytes<uint8_t>(n)});
        }
    }
    // Sampled after the store is filled, so only writes during the load and the cache reads count.
    const int writes = store.writes;
    kolt::ProfileList list;
    kolt::LoadProfiles(list, store);
    // Even a store without the profiles key must give at least one profile.
    if (list.empty())
        std::abort();
    const uint32_t serial = in.ConsumeIntegral<uint32_t>();
    for (const auto& profile : list) {
        if (!WithinWidth(profile.operatorName) || !WithinWidth(profile.host) ||
            !WithinWidth(profile.comment)) {
            std::abort();
        }
        kolt::PasswordDigest digest;
        kolt::ReadCachedDigestFrom(store, profile.operatorName, 12, serial, digest);
    }
    if (store.writes != writes)
        std::abort();
    return 0;
}
