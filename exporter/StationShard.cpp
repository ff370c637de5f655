/*
 * Assigns station names to shards by hash and parses the "K/N" text that picks one.
 */
#include "StationShard.h"

#include "platform/TextCodec.h"

namespace kolt {

namespace {

constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

}  // namespace

uint64_t StationShard::Hash(std::string_view name) {
    uint64_t hash = kFnvOffsetBasis;
    for (const char c : name) {
        // Without the cast, bytes above 0x7F would sign-extend where char is signed and change the
        // hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
    return hash;
}

int StationShard::Of(std::string_view name, int count) {
    return static_cast<int>(Hash(name) % static_cast<uint64_t>(count)) + 1;
}

bool StationShard::Parse(const std::string& text, StationShard& out) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    int count = 0, index = 0;
    // The count comes first because it bounds the index: "3/2" fails, leaving out untouched.
    if (!TextCodec::ParseNumber(text.substr(slash + 1), 1, kMaxCount, count) ||
        !TextCodec::ParseNumber(text.substr(0, slash), 1, count, index))
        return false;
    out = {index, count};
    return true;
}

}  // namespace kolt
