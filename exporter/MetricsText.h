#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace kolt {

// The Prometheus text exposition format (version 0.0.4), written into a
// buffer that goes to a sink whenever the next line would not fit: a scrape
// never holds more than a buffer's worth of text. Written as prometheus-cpp
// 1.0.1's text serializer writes the same families, byte for byte, but for
// a HELP text's backslash and line end, which are escaped as the format
// asks. Standard library only.
class MetricsText {
public:
    static constexpr char kContentType[] = "text/plain; version=0.0.4; charset=utf-8";
    static constexpr size_t kDefaultBufferSize = 64 * 1024;
    struct Label {
        std::string_view name;
        // Escaped as the format asks; a control character or a byte of no
        // UTF-8 character is written as U+FFFD.
        std::string_view value;
    };
    // Takes each filled buffer; false when the client has gone, after
    // which nothing more is written.
    using Sink = std::function<bool(std::string_view)>;

    explicit MetricsText(Sink sink, size_t bufferSize = kDefaultBufferSize);
    MetricsText(const MetricsText&) = delete;
    MetricsText& operator=(const MetricsText&) = delete;

    // The # HELP (unless help is empty) and # TYPE lines; type is
    // "counter" or "gauge".
    void Family(std::string_view name, std::string_view help, std::string_view type);
    void Sample(std::string_view name, std::initializer_list<Label> labels, double value);
    // Sends what is buffered; false when the sink refused any of it.
    bool Finish();
    bool Ok() const { return ok; }

    // A label value as it is written: two values with the same form are
    // one label value.
    static std::string LabelForm(std::string_view value);

    // The longest value text: "-1.234567890123457e-308".
    static constexpr size_t kValueMax = 32;
    // value as the serializer writes it (printf's %.16g, "Nan", "+Inf",
    // "-Inf") at out, which has room for kValueMax; the end of the text.
    static char* PutValue(char* out, double value);

private:
    // Room for size more bytes, flushing first when they do not fit.
    char* Room(size_t size);
    void Put(std::string_view text);
    void PutEscaped(std::string_view text);  // a HELP text
    void Flush();

    Sink sink;
    size_t capacity;
    std::unique_ptr<char[]> buffer;
    size_t used = 0;
    bool ok = true;
};

}  // namespace kolt
