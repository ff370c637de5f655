#include "MetricsText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

// Backslash and line end as \\ and \n.
char* EscapeHelp(char* out, std::string_view text) {
    for (const char c : text) {
        if (c == '\\' || c == '\n') {
            *out++ = '\\';
            *out++ = c == '\n' ? 'n' : c;
        } else {
            *out++ = c;
        }
    }
    return out;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at text[at], 0 when there
// is none (a stray byte, an overlong form, a surrogate, past U+10FFFF).
size_t SequenceAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
    const uint8_t lead = byte(0);
    size_t size = 0;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + size > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < size; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return size;
}

// A label value as the format asks: backslash, quote and line end
// escaped; valid UTF-8 throughout, any other control character and any
// byte of no UTF-8 character written as U+FFFD.
char* EscapeLabel(char* out, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c == '\\' || c == '\n' || c == '"') {
            *out++ = '\\';
            *out++ = c == '\n' ? 'n' : static_cast<char>(c);
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            *out++ = static_cast<char>(c);
            ++i;
        } else {
            const size_t size = c < 0x80 ? 0 : SequenceAt(text, i);
            const bool c1 = size == 2 && c == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0;
            // C0, DEL and C1 controls, and bytes of no character, as U+FFFD.
            out = size == 0 || c1 ? Copy(out, kReplacement) : Copy(out, text.substr(i, size));
            i += size == 0 ? 1 : size;
        }
    }
    return out;
}

}  // namespace

std::string MetricsText::LabelForm(std::string_view value) {
    std::string form(value.size() * kReplacement.size(), '\0');
    form.resize(static_cast<size_t>(EscapeLabel(form.data(), value) - form.data()));
    return form;
}

MetricsText::MetricsText(Sink sink, size_t bufferSize)
    : sink(std::move(sink)), capacity(bufferSize), buffer(new char[bufferSize]) {}

void MetricsText::Family(std::string_view name, std::string_view help, std::string_view type) {
    if (!help.empty()) {
        Put("# HELP ");
        Put(name);
        Put(" ");
        PutEscaped(help);
        Put("\n");
    }
    Put("# TYPE ");
    Put(name);
    Put(" ");
    Put(type);
    Put("\n");
}

void MetricsText::Sample(std::string_view name, std::initializer_list<Label> labels, double value) {
    // The line's longest text: every byte of every label value replaced.
    size_t longest = name.size() + 3 + kValueMax;
    for (const Label& label : labels)
        longest += label.name.size() + kReplacement.size() * label.value.size() + 4;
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
            out = EscapeLabel(out, label.value);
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

void MetricsText::PutEscaped(std::string_view text) {
    if (char* out = Room(2 * text.size())) {
        used += static_cast<size_t>(EscapeHelp(out, text) - out);
    }
}

void MetricsText::Flush() {
    if (ok && used != 0)
        ok = sink(std::string_view(buffer.get(), used));
    used = 0;
}

}  // namespace kolt
