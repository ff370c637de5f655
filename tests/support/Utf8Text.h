// A QString of UTF-8 text, as the tests write Russian.
#pragma once

#include <QString>

namespace kolt::test {

inline QString U(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace kolt::test
