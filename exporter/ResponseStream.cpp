/*
 * Turns body text into the bytes of an HTTP answer, compressing and chunking it on the way. Plain
 * data is copied into the buffer and compressed data is produced straight into it; both leave
 * through Send, which adds the framing around the body in place. Finish must come after the last
 * Write, because only it drains the compressor and sends a partly filled buffer. Once the writer
 * or the compressor fails, ok stays false and later calls send nothing.
 */
#include "ResponseStream.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kolt {

namespace {

// A chunk: its size in hex and CRLF, the body, CRLF; after the last body
// the zero-size chunk that ends the answer.
constexpr size_t kHeadRoom = 16;
constexpr char kChunkEnd[] = "\r\n";
constexpr char kLastChunk[] = "0\r\n\r\n";
// Seven bytes, 2 for the chunk's end and 5 for the last chunk, so a full body can still take both
// behind it.
constexpr size_t kTailRoom = sizeof kChunkEnd - 1 + sizeof kLastChunk - 1;
constexpr int kGzipWindowBits = 15 + 16;  // the largest window, with gzip's header
constexpr int kMemLevel = 8;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The q parameter of a coding's parameters (";q=0.5"), 1 without one.
double Quality(std::string_view parameters) {
    while (!parameters.empty()) {
        const size_t semicolon = parameters.find(';', 1);
        std::string_view p = Trim(parameters.substr(1, semicolon - 1));
        parameters =
            semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon);
        if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
            // Not strtod: the locale's decimal point (a comma in Russian) is not HTTP's.
            double q = 0;
            // A value that does not parse leaves q at 0, which counts as a refusal; "q=0.5" gives
            // 0.5.
            std::from_chars(p.data() + 2, p.data() + p.size(), q);
            return q;
        }
    }
    return 1;
}

}  // namespace

ResponseStream::ResponseStream(Writer writer, bool gzip, bool chunked, size_t bufferSize)
    : writer(std::move(writer)),
      gzip(gzip),
      chunked(chunked),
      capacity(bufferSize),
      buffer(new char[kHeadRoom + bufferSize + kTailRoom]) {
    if (gzip) {
        zipOpen = deflateInit2(&zip, kGzipLevel, Z_DEFLATED, kGzipWindowBits, kMemLevel,
                               Z_DEFAULT_STRATEGY) == Z_OK;
        // If the compressor did not open, the stream refuses everything from the start and the
        // destructor has nothing to end.
        ok = zipOpen;
    }
}

ResponseStream::~ResponseStream() {
    if (zipOpen)
        deflateEnd(&zip);
}

bool ResponseStream::Write(std::string_view data) {
    if (!ok)
        return false;
    if (gzip) {
        zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        zip.avail_in = static_cast<uInt>(data.size());
        return Deflate(Z_NO_FLUSH);
    }
    while (!data.empty() && ok) {
        const size_t n = std::min(data.size(), capacity - used);
        std::memcpy(buffer.get() + kHeadRoom + used, data.data(), n);
        used += n;
        data.remove_prefix(n);
        // A full buffer goes out at once, so the next round has room again and the loop moves
        // forward.
        if (used == capacity)
            Send(false);
    }
    return ok;
}

bool ResponseStream::Finish() {
    if (ok && gzip) {
        zip.next_in = nullptr;
        zip.avail_in = 0;
        Deflate(Z_FINISH);
    }
    return ok && Send(true);
}

// Runs the compressor until it has taken all its input, or with Z_FINISH until the trailer is out,
// sending the buffer each time it fills. Output short of a full buffer stays there for the next
// call.
bool ResponseStream::Deflate(int flush) {
    for (;;) {
        char* const out = buffer.get() + kHeadRoom + used;
        zip.next_out = reinterpret_cast<Bytef*>(out);
        zip.avail_out = static_cast<uInt>(capacity - used);
        const int result = deflate(&zip, flush);
        used = capacity - zip.avail_out;
        if (result == Z_STREAM_ERROR) {
            ok = false;
            return false;
        }
        // Space left over means the compressor holds back no output for want of room. With none
        // left it may, so the loop sends the buffer and calls again even when the input is used
        // up.
        if (result == Z_STREAM_END || (zip.avail_in == 0 && zip.avail_out != 0))
            return ok;
        if (used == capacity && !Send(false))
            return false;
    }
}

bool ResponseStream::Send(bool last) {
    if (!ok)
        return false;
    char* body = buffer.get() + kHeadRoom;
    const char* start = body;
    size_t size = used;
    if (chunked) {
        char* end = body + used;
        // An empty body gets no chunk of its own, because a chunk of size zero would end the
        // answer early.
        if (used != 0) {
            char head[kHeadRoom];
            const int n = std::snprintf(head, sizeof head, "%zx\r\n", used);
            // The head is placed right against the body, so one write covers both: 65536 bytes
            // give "10000" and CRLF, and start lies 7 bytes before the body.
            start = body - n;
            std::memcpy(const_cast<char*>(start), head, static_cast<size_t>(n));
            end = static_cast<char*>(std::memcpy(end, kChunkEnd, sizeof kChunkEnd - 1)) +
                  (sizeof kChunkEnd - 1);
        }
        if (last)
            end = static_cast<char*>(std::memcpy(end, kLastChunk, sizeof kLastChunk - 1)) +
                  (sizeof kLastChunk - 1);
        size = static_cast<size_t>(end - start);
    }
    bodyBytes += used;
    used = 0;
    if (size != 0)
        ok = writer(start, size);
    return ok;
}

bool ResponseStream::AcceptsGzip(const char* acceptEncoding) {
    if (acceptEncoding == nullptr)
        return false;
    std::string_view rest(acceptEncoding);
    bool any = false;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const size_t semicolon = item.find(';');
        const std::string_view coding = Trim(item.substr(0, semicolon));
        const double q = semicolon == std::string_view::npos ? 1 : Quality(item.substr(semicolon));
        // A gzip entry decides at once, whatever "*" said before it: "*, gzip;q=0" is refused. The
        // "*" result counts only when no gzip entry is found.
        if (SameWord(coding, "gzip") || SameWord(coding, "x-gzip"))
            return q > 0;
        if (coding == "*")
            any = q > 0;
    }
    return any;
}

}  // namespace kolt
