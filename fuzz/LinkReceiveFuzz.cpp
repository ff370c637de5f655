// Arbitrary bytes in arbitrary chunking through the receive path, checked
// event for event against the literal algorithm; every record also goes
// through the reply reader.
#include <cstdint>
#include <cstdlib>

#include "link/CKoltClient.h"
#include "link/StationReply.h"
#include "support/FakeSocket.h"
#include "support/ReferenceLink.h"

using namespace kolt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first bytes choose the read sizes, the rest is the byte stream.
    const size_t seedLen = 1 + data[0] % 8;
    if (size <= seedLen)
        return 0;
    const uint8_t* seeds = data + 1;
    const uint8_t* stream = data + seedLen;
    const size_t length = size - seedLen;

    auto shared = std::make_shared<test::FakeSocket::Shared>();
    test::EventLog log;
    CKoltClient client(&log, 132, std::make_unique<test::FakeSocket>(shared));
    client.OnConnect(0);
    log.events.clear();
    test::ReferenceLink ref;

    size_t at = 0;
    size_t k = 0;
    while (at < length) {
        const size_t want = 1 + (seedLen > 1 ? seeds[k++ % (seedLen - 1)] * 40u : 9999u);
        const size_t n = std::min(length - at, want);
        shared->pending.assign(stream + at, stream + at + n);
        client.OnReceive(0);
        const size_t taken = n - shared->pending.size();
        ref.Receive(stream + at, static_cast<int>(taken));
        if (client.RxCount() != ref.rxCount)
            std::abort();
        if (taken == 0)
            break;
        at += taken;
    }
    if (log.events.size() != ref.events.size())
        std::abort();
    for (size_t i = 0; i < log.events.size(); ++i) {
        const auto& e = *log.events[i];
        if (e.type != ref.events[i].type || e.payload != ref.events[i].payload)
            std::abort();
        if (static_cast<size_t>(e.length) != e.payload.size())
            std::abort();
        if (e.type == LE_RECORD) {
            // Exactly sized copy, so a read past the record is caught.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[e.payload.size()]);
            std::copy(e.payload.begin(), e.payload.end(), exact.get());
            if (auto reply = StationReply::Parse(exact.get(), e.payload.size())) {
                uint32_t sum = 0;
                for (int w = 0; w < reply->WordCount(); ++w)
                    sum += reply->Word(w);
                if (reply->WordCount() > reply->Count())
                    std::abort();
                (void)sum;
            }
        }
    }
    return 0;
}
