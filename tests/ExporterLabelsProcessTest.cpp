// A Cyrillic store through the collector started as a program.
#include <gtest/gtest.h>

#include "MetricsText.h"
#include "support/AdminStore.h"
#include "support/ExporterRun.h"
#include "support/Promtool.h"
#include "support/Scrape.h"

namespace kolt::test {
namespace {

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
