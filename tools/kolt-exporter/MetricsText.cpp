/*
 * Builds exposition text in one buffer and passes it to the sink in pieces. Sample compares the
 * size with the limit only after a complete line, so a piece never ends inside a sample. The
 * caller writes Family before its samples and ends with Finish, which sends the remainder.
 */
#include "MetricsText.h"

#include <charconv>
#include <cmath>

namespace kolt {

MetricsText::MetricsText(Sink sink, size_t bufferSize)
    : sink(std::move(sink)), bufferSize(bufferSize) {
    // The extra 1024 bytes leave room for the line that crosses the limit; a longer one makes the
    // string grow.
    buffer.reserve(bufferSize + 1024);
}

void MetricsText::Family(std::string_view name, std::string_view help, std::string_view type) {
    Put("# HELP ");
    Put(name);
    Put(" ");
    PutEscaped(help, false);
    Put("\n# TYPE ");
    Put(name);
    Put(" ");
    Put(type);
    Put("\n");
}

void MetricsText::Sample(std::string_view name, std::initializer_list<Label> labels, double value) {
    Put(name);
    if (labels.size() != 0) {
        // The first label is preceded by a brace and later ones by a comma, as in a{x="1",y="2"}
        // 3.
        char separator = '{';
        for (const Label& label : labels) {
            buffer += separator;
            separator = ',';
            Put(label.name);
            Put("=\"");
            PutEscaped(label.value, true);
            Put("\"");
        }
        Put("}");
    }
    Put(" ");
    PutValue(value);
    Put("\n");
    if (buffer.size() >= bufferSize)
        Flush();
}

bool MetricsText::Finish() {
    Flush();
    return ok;
}

void MetricsText::Put(std::string_view text) {
    buffer.append(text);
}

void MetricsText::PutEscaped(std::string_view text, bool quote) {
    for (char c : text) {
        if (c == '\\')
            buffer += "\\\\";
        else if (c == '\n')
            buffer += "\\n";
        else if (quote && c == '"')
            buffer += "\\\"";
        else
            buffer += c;
    }
}

void MetricsText::PutValue(double value) {
    if (std::isnan(value)) {
        Put("NaN");
    } else if (std::isinf(value)) {
        Put(value < 0 ? "-Inf" : "+Inf");
    } else {
        char text[64];
        // to_chars ignores the locale and gives the shortest text that reads back as the same
        // double, which fits easily in 64 characters.
        const auto end = std::to_chars(text, text + sizeof text, value).ptr;
        buffer.append(text, end);
    }
}

void MetricsText::Flush() {
    // After one refusal the sink is not called again, but the buffer is still cleared so that it
    // cannot grow.
    if (ok && !buffer.empty())
        ok = sink(buffer);
    buffer.clear();
}

}  // namespace kolt
