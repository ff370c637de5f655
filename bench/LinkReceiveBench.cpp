// Receive path: 99-byte command-55 reply frames arriving in 10000-byte reads,
// next to a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "link/CKoltClient.h"
#include "support/FakeSocket.h"

namespace {

using kolt::test::Bytes;

// A read does not end on a frame boundary: 101 frames take 9999 bytes, so the first read stops one
// byte into the next frame and the client must carry that piece over. The last read is 9900 bytes.
constexpr size_t kFrames = 10100;  // ~1 MB, 100 reads of 10000 bytes

class CountingSink : public kolt::ILinkEventSink {
public:
    void PostLinkEvent(int, std::unique_ptr<kolt::LinkEvent> event) override {
        // Only records are counted, so other link events do not disturb the check against kFrames.
        // The sink owns the event and frees it on return, which puts that cost inside the measured
        // time.
        count += event->type == kolt::LE_RECORD ? 1 : 0;
        benchmark::DoNotOptimize(event->payload.data());
    }
    int64_t count = 0;
};

Bytes Stream() {
    std::vector<uint32_t> words;
    for (int i = 0; i < kolt::protocol::kCountersPerStream; ++i)
        words.push_back(0x80000000u | static_cast<uint32_t>(i * 7));
    const Bytes frame = kolt::StationCodec::Frame(
        kolt::StationCodec::StreamStatusReply(true, 5, 3, words));  // 99 bytes
    Bytes out;
    for (size_t i = 0; i < kFrames; ++i)
        out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

void BM_ReceiveFrames(benchmark::State& state) {
    const Bytes stream = Stream();
    for (auto _ : state) {
        // Each iteration builds a new socket, sink and client, so no parser state or count carries
        // over; this setup and the greeting are timed too.
        auto shared = std::make_shared<kolt::test::FakeSocket::Shared>();
        CountingSink sink;
        kolt::CKoltClient client(&sink, 132, std::make_unique<kolt::test::FakeSocket>(shared));
        client.OnConnect(0);
        kolt::test::Deliver(*shared, kolt::test::B("BINARYMODE-OK\r\n"));
        for (size_t at = 0; at < stream.size(); at += 10000) {
            const size_t end = std::min(stream.size(), at + 10000);
            shared->pending.insert(shared->pending.end(), stream.begin() + at,
                                   stream.begin() + end);
            // The bytes are already queued in pending, so nothing is passed here. The insert above
            // is timed as well, adding a copy to the receive path's own work.
            kolt::test::Deliver(*shared, {});
        }
        // A run that loses or repeats records is reported as an error instead of a speed.
        if (sink.count != static_cast<int64_t>(kFrames))
            state.SkipWithError("lost frames");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFrames));
}
BENCHMARK(BM_ReceiveFrames)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state) {
    const Bytes stream = Stream();
    std::vector<uint8_t> buffer(10000);
    for (auto _ : state) {
        // The same 10000-byte steps as the receive benchmark, into one reused buffer; equal byte
        // and item totals let the two rates be compared directly.
        for (size_t at = 0; at < stream.size(); at += 10000) {
            const size_t n = std::min<size_t>(10000, stream.size() - at);
            std::memcpy(buffer.data(), stream.data() + at, n);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFrames));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
