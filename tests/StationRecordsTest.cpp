/*
 * Checks the station records byte for byte in both directions: requests as they are built, and
 * replies as they are parsed. The first byte decides the form: with 0xFF an eight-byte module mask
 * follows the first seven bytes and the body starts at 15, while the other values tried here put
 * the body at 7. The header helpers are tested alone on plain buffers, and most replies are built
 * by StationCodec and read back through StationReply. The tests share no state.
 */
#include <gtest/gtest.h>

#include "link/StationCodec.h"
#include "link/StationHeader.h"
#include "link/StationReply.h"
#include "link/StationRequest.h"
#include "support/FakeSocket.h"

namespace kolt::test {
namespace {

// Cuts the buffer to Length(), so bytes past the end of the record stay out of the comparison.
Bytes Wire(const StationRequest& r) {
    return Bytes(r.bytes.begin(), r.bytes.begin() + r.Length());
}

TEST(StationRequests, ExactBytes) {
    EXPECT_EQ(Wire(StationRequest::ModulePoll()),
              (Bytes{0xFF, 0xFF, 0x00, 0xFF, 0x04, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF}));
    // Module 9 is bit 1 of the second mask byte, hence 0x02 at offset 8; stream 3 is the single
    // body byte at offset 15. 0x37 is command 55.
    EXPECT_EQ(Wire(StationRequest::StreamStatus(9, 3)),
              (Bytes{0xFF, 0xFF, 0x00, 0xFF, 0x37, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x03}));
    // The same command as above, with all mask bits set and 0xFF in place of the stream.
    EXPECT_EQ(Wire(StationRequest::Reset()),
              (Bytes{0xFF, 0xFF, 0x00, 0xFF, 0x37, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF, 0xFF}));
    // Length() follows the first byte as it stands now: 7 + 1 = 8 here, against 15 + 1 = 16 before
    // the change.
    StationRequest shortForm = StationRequest::StreamStatus(1, 0);
    shortForm.bytes[0] = 0x01;
    EXPECT_EQ(shortForm.Length(), 8);
}

TEST(StationHeaderOps, ModuleBitsAndBodyOffset) {
    // A byte of -1 means that the mask stays all zero. 65541 is cut to 16 bits, giving 5, so bit
    // 0x20 of byte 0 is set.
    const struct {
        int n;
        int byte;
        uint8_t bit;
    } cases[] = {{0, 0, 0x01}, {9, 1, 0x02}, {63, 7, 0x80},
                 {64, -1, 0},  {-1, -1, 0},  {65536 + 5, 0, 0x20}};  // taken as a 16-bit number
    for (const auto& c : cases) {
        uint8_t mask[8] = {};
        SetModuleBit(mask, c.n);
        // Looks at all eight bytes, so a bit set in the wrong place is caught too.
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(mask[i], i == c.byte ? c.bit : 0) << "n=" << c.n << " byte " << i;
        }
    }
    // InitHeader writes bytes 0..3 and the mask, and leaves 4..6 as they are.
    Bytes rec(15, 0x5A);
    InitHeader(rec.data());
    EXPECT_EQ(rec, (Bytes{0xFF, 0xFF, 0x00, 0xFF, 0x5A, 0x5A, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF}));
    // The mask starts at offset 7; the bytes before it must survive the clearing.
    ClearModuleMask(rec.data() + 7);
    EXPECT_EQ(rec, (Bytes{0xFF, 0xFF, 0x00, 0xFF, 0x5A, 0x5A, 0x5A, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(BodyOffset(rec.data()), 15u);
    rec[0] = 0xFE;
    EXPECT_EQ(BodyOffset(rec.data()), 7u);
}

// The count is given apart from the words, so a reply can claim more words than it carries.
Bytes Reply55(bool longForm, uint8_t module, uint8_t stream, uint8_t count,
              std::initializer_list<uint32_t> words) {
    return StationCodec::StreamStatusReply(longForm, module, stream, words, count);
}

TEST(StationReplyReader, BothFormsAndShortReplies) {
    // Six bytes are the least that parses: the module is at offset 2, the signed command at 4 and
    // 5, low byte first, so FF FF gives -1. NoStreamBytes has one body byte, too few for counters,
    // and its stream reads as 0 although that byte is 3.
    const struct {
        const char* name;
        Bytes record;
        bool parsed;
        int16_t command;
        uint8_t module;
        bool counters;
        uint8_t stream, count;
        std::vector<uint32_t> words;
    } cases[] = {
        {"LongForm",
         Reply55(true, 9, 3, 2, {0x80000005u, 0}),
         true,
         55,
         9,
         true,
         3,
         2,
         {0x80000005u, 0}},
        {"ShortForm", Reply55(false, 7, 15, 1, {42}), true, 55, 7, true, 15, 1, {42}},
        {"Poll", Bytes{0xFF, 0, 5, 0, 4, 0}, true, 4, 5, false, 0, 0, {}},
        {"NegativeCommand", Bytes{0, 0, 1, 0, 0xFF, 0xFF}, true, -1, 1, false, 0, 0, {}},
        {"FiveBytes", Bytes{0xFF, 0, 5, 0, 4}, false, 0, 0, false, 0, 0, {}},
        {"NoStreamBytes",
         Bytes{0xFF, 0, 5, 0, 55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
         true,
         55,
         5,
         false,
         0,
         0,
         {}},
        {"CountBeyondRecord",
         Reply55(true, 2, 1, 20, {1, 2, 3}),
         true,
         55,
         2,
         true,
         1,
         20,
         {1, 2, 3}},
        {"TrailingPartialWord",
         [] {
             // One whole word and half of another under a count of 2: Count() still gives 2, but
             // WordCount() stops at the one complete word.
             Bytes b = Reply55(false, 2, 0, 2, {7});
             b.push_back(1);
             b.push_back(2);
             return b;
         }(),
         true,
         55,
         2,
         true,
         0,
         2,
         {7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copy into an exactly sized heap block so ASan catches any read past it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.record.size()]);
        std::copy(c.record.begin(), c.record.end(), exact.get());
        // The block is declared before reply and so outlives it.
        auto reply = StationReply::Parse(exact.get(), c.record.size());
        ASSERT_EQ(reply.has_value(), c.parsed);
        if (!reply)
            continue;
        EXPECT_EQ(reply->Command(), c.command);
        EXPECT_EQ(reply->Module(), c.module);
        EXPECT_EQ(reply->HasCounters(), c.counters);
        EXPECT_EQ(reply->Stream(), c.stream);
        EXPECT_EQ(reply->Count(), c.count);
        // Stops the test on a mismatch, because the loop below indexes c.words by the reply's own
        // count.
        ASSERT_EQ(reply->WordCount(), static_cast<int>(c.words.size()));
        for (int i = 0; i < reply->WordCount(); ++i)
            EXPECT_EQ(reply->Word(i), c.words[i]);
    }
}

}  // namespace
}  // namespace kolt::test
