#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kolt::test {

// One textual replacement of a shipped file: every occurrence of from.
struct Replacement {
    std::string from;
    std::string to;
};

// The text with each replacement made in turn, or, when one of them finds
// nothing to replace, nothing, its from named in missing: a shipped file that
// changed so that the test would run something else than it says.
inline std::optional<std::string> Substitute(std::string text,
                                             const std::vector<Replacement>& replacements,
                                             std::string* missing = nullptr) {
    for (const Replacement& r : replacements) {
        size_t at = r.from.empty() ? std::string::npos : text.find(r.from);
        if (at == std::string::npos) {
            if (missing)
                *missing = r.from;
            return std::nullopt;
        }
        while (at != std::string::npos) {
            text.replace(at, r.from.size(), r.to);
            at = text.find(r.from, at + r.to.size());
        }
    }
    return text;
}

}  // namespace kolt::test
