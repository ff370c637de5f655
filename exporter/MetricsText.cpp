#include "MetricsText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kolt {

namespace {

// Below this an integral double is written by %.16g as its plain digits.
constexpr double kPlainIntegers = 1e16;
constexpr int kPrecision = 16;  // the serializer's: max_digits10 - 1

char* Copy(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Backslash and line end as \\ and \n; in a label value also the quote.
char* Escape(char* out, std::string_view text, bool quote) {
    for (const char c : text) {
        if (c == '\\' || c == '\n' || (quote && c == '"')) {
            *out++ = '\\';
            *out++ = c == '\n' ? 'n' : c;
        } else {
            *out++ = c;
        }
    }
    return out;
}

}  // namespace

MetricsText::MetricsText(Sink sink, size_t bufferSize)
    : sink(std::move(sink)), capacity(bufferSize), buffer(new char[bufferSize]) {}

void MetricsText::Family(std::string_view name, std::string_view help, std::string_view type) {
    if (!help.empty()) {
        Put("# HELP ");
        Put(name);
        Put(" ");
        PutEscaped(help, false);
        Put("\n");
    }
    Put("# TYPE ");
    Put(name);
    Put(" ");
    Put(type);
    Put("\n");
}

void MetricsText::Sample(std::string_view name, std::initializer_list<Label> labels, double value) {
    // The line's longest text: every label value escaped throughout.
    size_t longest = name.size() + 3 + kValueMax;
    for (const Label& label : labels)
        longest += label.name.size() + 2 * label.value.size() + 4;
    char* out = Room(longest);
    if (out == nullptr)
        return;
    char* const start = out;
    out = Copy(out, name);
    if (labels.size() != 0) {
        char separator = '{';
        for (const Label& label : labels) {
            *out++ = separator;
            separator = ',';
            out = Copy(out, label.name);
            *out++ = '=';
            *out++ = '"';
            out = Escape(out, label.value, true);
            *out++ = '"';
        }
        *out++ = '}';
    }
    *out++ = ' ';
    out = PutValue(out, value);
    *out++ = '\n';
    used += static_cast<size_t>(out - start);
}

bool MetricsText::Finish() {
    Flush();
    return ok;
}

char* MetricsText::PutValue(char* out, double value) {
    if (std::isnan(value))
        return Copy(out, "Nan");
    if (std::isinf(value))
        return Copy(out, value < 0 ? "-Inf" : "+Inf");
    if (value == 0 && std::signbit(value))
        return Copy(out, "-0");
    if (std::fabs(value) < kPlainIntegers && value == std::trunc(value))
        return std::to_chars(out, out + kValueMax, static_cast<int64_t>(value)).ptr;
    return std::to_chars(out, out + kValueMax, value, std::chars_format::general, kPrecision).ptr;
}

char* MetricsText::Room(size_t size) {
    if (!ok)
        return nullptr;
    if (size > capacity - used) {
        Flush();
        if (!ok)
            return nullptr;
        if (size > capacity) {
            // A line longer than the buffer (a huge label): the buffer grows for it.
            std::unique_ptr<char[]> larger(new char[size]);
            buffer = std::move(larger);
            capacity = size;
        }
    }
    return buffer.get() + used;
}

void MetricsText::Put(std::string_view text) {
    if (char* out = Room(text.size())) {
        Copy(out, text);
        used += text.size();
    }
}

void MetricsText::PutEscaped(std::string_view text, bool quote) {
    if (char* out = Room(2 * text.size())) {
        used += static_cast<size_t>(Escape(out, text, quote) - out);
    }
}

void MetricsText::Flush() {
    if (ok && used != 0)
        ok = sink(std::string_view(buffer.get(), used));
    used = 0;
}

}  // namespace kolt
