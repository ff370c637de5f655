#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kolt {

// The Prometheus text exposition format (version 0.0.4), written into a
// buffer that goes to a sink whenever it fills: a scrape never holds more
// than a buffer's worth of text. Standard library only.
class MetricsText {
public:
    static constexpr char kContentType[] = "text/plain; version=0.0.4; charset=utf-8";
    struct Label {
        std::string_view name;
        std::string_view value;  // escaped as the format asks
    };
    // Takes each filled buffer; false when the client has gone, after
    // which nothing more is written.
    using Sink = std::function<bool(std::string_view)>;

    explicit MetricsText(Sink sink, size_t bufferSize = 64 * 1024);
    MetricsText(const MetricsText&) = delete;
    MetricsText& operator=(const MetricsText&) = delete;

    // The # HELP and # TYPE lines; type is "counter" or "gauge".
    void Family(std::string_view name, std::string_view help, std::string_view type);
    void Sample(std::string_view name, std::initializer_list<Label> labels, double value);
    // Sends what is buffered; false when the sink refused any of it.
    bool Finish();
    bool Ok() const { return ok; }

private:
    void Put(std::string_view text);
    void PutEscaped(std::string_view text, bool quote);
    void PutValue(double value);
    void Flush();

    Sink sink;
    size_t bufferSize;
    std::string buffer;
    bool ok = true;
};

}  // namespace kolt
