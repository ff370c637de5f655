#include <gtest/gtest.h>

#include "MetricsText.h"
#include "support/AdminStore.h"
#include "support/ExporterRun.h"
#include "support/Promtool.h"
#include "support/Scrape.h"

namespace kolt::test {
namespace {

// The sample line of one label of that value.
std::string LineOf(std::string_view value) {
    std::string text;
    MetricsText out([&](std::string_view part) {
        text += part;
        return true;
    });
    out.Sample("m", {{"l", value}}, 1);
    out.Finish();
    return text;
}

// Every label value comes out as valid UTF-8 without control characters:
// what is UTF-8 stays, anything else is U+FFFD.
TEST(ExporterLabels, LabelValuesAreValidUtf8WithoutControls) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"plain", "plain"},
        {"узел №5", "узел №5"},
        {"€ ‰ 𝄞", "€ ‰ 𝄞"},        // 3 and 4 bytes
        {"\xC2\xA0", "\xC2\xA0"},  // U+00A0, the first after C1
        {"back\\ \"q\" line\nend", "back\\\\ \\\"q\\\" line\\nend"},
        {"\xF3\xE7\xE5\xEB", r + r + r + r},  // CP1251 bytes
        {"tab\tcr\rnul" + std::string(1, '\0') + "esc\x1B" + "del\x7F",
         "tab" + r + "cr" + r + "nul" + r + "esc" + r + "del" + r},
        {"\xC2\x85", r},                      // U+0085, a C1 control
        {"\xC0\xAF", r + r},                  // an overlong '/'
        {"\xE0\x80\xAF", r + r + r},          // an overlong '/' in 3
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\xD1", r},                          // cut short at the end
        {"\xD1x", r + "x"},                   // cut short before ASCII
        {"\xE2\x82", r + r},                  // a 3-byte one cut short
        {"\x80\xBF", r + r},                  // stray continuations
        {"\xFF\xFE", r + r},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineOf(c.value), "m{l=\"" + c.written + "\"} 1\n") << c.value;
    // A line of replacements longer than the buffer still fits its room.
    std::string text;
    MetricsText small(
        [&](std::string_view part) {
            text += part;
            return true;
        },
        16);
    small.Sample("m", {{"l", std::string(40, '\x01')}}, 1);
    small.Finish();
    std::string all;
    for (int i = 0; i < 40; ++i)
        all += r;
    EXPECT_EQ(text, "m{l=\"" + all + "\"} 1\n");
}

// Profiles whose hosts and operators are Cyrillic (CP1251 in the store)
// and hold control characters: /metrics stays an exposition promtool
// takes, the host shown as UTF-8.
TEST(ExporterLabels, ACyrillicStoreGivesAValidExposition) {
    AdminStore store;
    store.Profiles({
        {"узел", "узел", 1, false},
        {"оператор%09табуляция", "хост\\x01\\x1B[31mкрасный\\x7F", 2, false},
        {"строка%0Aвторая", "перевод\\x0Aстроки\\x0D", 3, false},
        {"кавычка\"и", "\\\"ёЁ№\\\\", 4, false},
        {"нуль%98", "\\x98\\xFF", 5, false},
        // Names that differ only in what a label cannot show: one station.
        {"двойник%01", "первый", 6, false},
        {"двойник%02", "второй", 7, false},
    });
    qputenv("KOLT_REGISTRY", store.path.toUtf8());
    ExporterRun exporter({"--profiles"});
    qunsetenv("KOLT_REGISTRY");
    ASSERT_NE(exporter.port, 0) << exporter.Log();
    const std::string text = HttpGet(exporter.port, "/metrics").value_or("");
    ASSERT_NE(text.find("kolt_station_info"), std::string::npos) << text;
    EXPECT_EQ(PromtoolCheckMetrics(text), "");
    const std::string r = "\xEF\xBF\xBD";
    for (const std::string& line :
         {std::string("kolt_station_info{station=\"узел\",host=\"узел\",port=\"1\""),
          "kolt_station_info{station=\"оператор" + r + "табуляция\",host=\"хост" + r + r +
              "[31mкрасный" + r + "\",port=\"2\"",
          "kolt_station_info{station=\"строка\\nвторая\",host=\"перевод\\nстроки" + r +
              "\",port=\"3\""})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    const std::string twin = "kolt_station_info{station=\"двойник" + r + "\"";
    const size_t first = text.find(twin);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(twin, first + 1), std::string::npos) << "one station of the two";
    EXPECT_NE(exporter.Log().find("двойник"), std::string::npos) << exporter.Log();
}

}  // namespace
}  // namespace kolt::test
