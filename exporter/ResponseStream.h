#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace kolt {

// The body of an HTTP answer as it is written: gzip when the client takes
// it, chunked for an HTTP/1.1 client, else ended by the close. What goes
// out leaves in pieces of at most a buffer, each with its chunk's framing
// in one write.
class ResponseStream {
public:
    // Sends the bytes; false when the client has gone.
    using Writer = std::function<bool(const char* data, size_t size)>;
    static constexpr size_t kDefaultBufferSize = 64 * 1024;
    // deflate's level: the fastest, which packs the exposition's repeated
    // names about as well as the default at a quarter of its time.
    static constexpr int kGzipLevel = 1;

    ResponseStream(Writer writer, bool gzip, bool chunked, size_t bufferSize = kDefaultBufferSize);
    ~ResponseStream();
    ResponseStream(const ResponseStream&) = delete;
    ResponseStream& operator=(const ResponseStream&) = delete;

    // False once the client has gone (or the compressor failed): nothing
    // more is sent.
    bool Write(std::string_view data);
    // The rest, the gzip trailer and the last chunk.
    bool Finish();
    // The body's bytes as sent (compressed when gzip), without the framing.
    uint64_t BodyBytes() const { return bodyBytes; }

    // Whether an Accept-Encoding header (null: none) takes gzip: named, or
    // "*", with a quality above 0.
    static bool AcceptsGzip(const char* acceptEncoding);

private:
    // Sends the buffered body as a chunk; with last, the last chunk after it.
    bool Send(bool last);
    bool Deflate(int flush);

    Writer writer;
    bool gzip;
    bool chunked;
    size_t capacity;
    std::unique_ptr<char[]> buffer;  // the chunk's head, its body, its end
    size_t used = 0;                 // of the body part
    z_stream zip{};
    bool zipOpen = false;
    bool ok = true;
    uint64_t bodyBytes = 0;
};

}  // namespace kolt
