#include "model/JournalFormat.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "model/AlarmLegend.h"
#include "model/CModuleStatus.h"
#include "platform/TextCodec.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kSeparator = ';';
constexpr char kLineEnd[] = "\r\n";
static_assert(sizeof texts::kLineEventCaptions / sizeof texts::kLineEventCaptions[0] ==
              kLineEventKinds);

std::tm Broken(int64_t ms, bool local) {
    const std::time_t t = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm out{};
#ifdef _WIN32
    local ? localtime_s(&out, &t) : gmtime_s(&out, &t);
#else
    local ? localtime_r(&t, &out) : gmtime_r(&t, &out);
#endif
    return out;
}

std::string Row(const std::vector<std::string>& fields) {
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += kSeparator;
        row += JournalFormat::CsvField(fields[i]);
    }
    return row + kLineEnd;
}

}  // namespace

std::string JournalFormat::LocalTime(int64_t ms) {
    const std::tm t = Broken(ms, true);
    char out[80];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return out;
}

std::string JournalFormat::UtcTime(int64_t ms) {
    const std::tm t = Broken(ms, false);
    char out[80];
    const int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, millis);
    return out;
}

bool JournalFormat::ParseTime(const std::string& text, int64_t& ms) {
    std::string t = text;
    const bool utc = !t.empty() && (t.back() == 'Z' || t.back() == 'z');
    if (utc)
        t.pop_back();
    // Digits where the pattern has 'd', the pattern's own character elsewhere.
    static constexpr const char* kForms[] = {"dddd-dd-dd", "dddd-dd-ddTdd:dd",
                                             "dddd-dd-ddTdd:dd:dd"};
    bool matched = false;
    for (const char* form : kForms) {
        const std::string f = form;
        if (f.size() != t.size())
            continue;
        matched = true;
        for (size_t i = 0; i < f.size() && matched; ++i) {
            const char c = t[i];
            matched = f[i] == 'd'   ? (c >= '0' && c <= '9')
                      : f[i] == 'T' ? (c == 'T' || c == ' ')
                                    : c == f[i];
        }
        if (matched)
            break;
    }
    if (!matched)
        return false;
    const auto number = [&](size_t at, size_t n) { return std::stoi(t.substr(at, n)); };
    std::tm tm{};
    tm.tm_year = number(0, 4) - 1900;
    tm.tm_mon = number(5, 2) - 1;
    tm.tm_mday = number(8, 2);
    tm.tm_hour = t.size() > 10 ? number(11, 2) : 0;
    tm.tm_min = t.size() > 10 ? number(14, 2) : 0;
    tm.tm_sec = t.size() > 16 ? number(17, 2) : 0;
    if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 59) {
        return false;
    }
    int64_t seconds = 0;
    if (utc) {
        // Days from the civil date (proleptic Gregorian), as in H. Hinnant's algorithm.
        const int y = tm.tm_year + 1900 - (tm.tm_mon < 2 ? 1 : 0);
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int m = tm.tm_mon + 1;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + tm.tm_mday - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
        seconds = days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    } else {
        tm.tm_isdst = -1;
        const std::time_t local = std::mktime(&tm);
        if (local == static_cast<std::time_t>(-1))
            return false;
        seconds = static_cast<int64_t>(local);
    }
    ms = seconds * 1000;
    return true;
}

std::string JournalFormat::Duration(int64_t ms) {
    const int64_t s = std::max<int64_t>(ms, 0) / 1000;
    char out[32];
    std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return out;
}

std::string JournalFormat::KindCaption(LineEventKind kind) {
    const int i = static_cast<int>(kind);
    return i >= 0 && i < kLineEventKinds ? texts::kLineEventCaptions[i] : "";
}

std::string JournalFormat::ModuleText(const LineEvent& e) {
    if (e.module < 0)
        return {};
    char out[16];
    std::snprintf(out, sizeof out, texts::kModuleTabFormat, e.module);
    return out;
}

std::string JournalFormat::StreamText(const LineEvent& e) {
    return e.stream > 0 ? std::to_string(e.stream) : std::string();
}

std::string JournalFormat::CounterCaption(const LineEvent& e) {
    const char* caption = AlarmLegend::Caption(e.counter);
    return caption ? caption : "";
}

std::string JournalFormat::ValueText(const LineEvent& e) {
    switch (e.kind) {
        case LineEventKind::AlarmRaised:
            return std::to_string(e.value);
        case LineEventKind::AlarmCleared:
            return Duration(e.durationMs);
        case LineEventKind::CounterGrew:
            return "+" + std::to_string(e.delta) + " = " + std::to_string(e.value);
        case LineEventKind::CounterDropped:
            return std::to_string(e.delta) + " = " + std::to_string(e.value);
        default:
            return {};
    }
}

std::string JournalFormat::CsvField(const std::string& text) {
    if (text.find_first_of(";\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string JournalFormat::EventsCsv(const std::vector<LineEvent>& events) {
    std::string out = kBom;
    out += Row(std::vector<std::string>(std::begin(texts::kJournalColumns),
                                        std::end(texts::kJournalColumns)));
    for (const LineEvent& e : events) {
        out += Row({LocalTime(e.timeMs), e.station.str(), ModuleText(e), StreamText(e),
                    CounterCaption(e), KindCaption(e.kind), ValueText(e)});
    }
    return out;
}

std::string JournalFormat::EventsJsonLines(const std::vector<LineEvent>& events) {
    std::string out;
    for (const LineEvent& e : events) {
        out += "{\"time\":" + TextCodec::JsonString(UtcTime(e.timeMs)) +
               ",\"time_ms\":" + std::to_string(e.timeMs) +
               ",\"station\":" + TextCodec::JsonString(e.station) +
               ",\"event\":" + TextCodec::JsonString(LineEventKindName(e.kind));
        if (e.module >= 0)
            out += ",\"module\":" + std::to_string(e.module);
        if (e.stream > 0)
            out += ",\"stream\":" + std::to_string(e.stream);
        if (const char* name = AlarmLegend::ShortName(e.counter))
            out += ",\"counter\":" + TextCodec::JsonString(name);
        switch (e.kind) {
            case LineEventKind::AlarmRaised:
                out += ",\"value\":" + std::to_string(e.value);
                break;
            case LineEventKind::AlarmCleared:
                out += ",\"value\":" + std::to_string(e.value) +
                       ",\"duration_ms\":" + std::to_string(e.durationMs);
                break;
            case LineEventKind::CounterGrew:
            case LineEventKind::CounterDropped:
                out += ",\"value\":" + std::to_string(e.value) +
                       ",\"delta\":" + std::to_string(e.delta);
                break;
            default:
                break;
        }
        out += "}\n";
    }
    return out;
}

std::string JournalFormat::SnapshotCsv(const std::vector<const CModuleStatus*>& modules) {
    int columns = 0;
    for (const CModuleStatus* m : modules)
        columns = std::max(columns, m->CountLiveStreams());
    std::vector<std::string> header = {texts::kSnapshotModuleColumn, texts::kSnapshotCounterColumn};
    for (int s = 1; s <= columns; ++s)
        header.push_back(std::to_string(s));
    std::string out = kBom + Row(header);
    for (const CModuleStatus* m : modules) {
        LineEvent at;
        at.module = m->moduleNumber;
        const std::string module = ModuleText(at);
        const int live = m->CountLiveStreams();
        for (int row = 0; row < AlarmLegend::kRows; ++row) {
            std::vector<std::string> fields = {module, AlarmLegend::Caption(row)};
            for (int s = 0; s < columns; ++s) {
                if (s >= live) {
                    fields.emplace_back();
                    continue;
                }
                const CStreamStatus* stream = m->GetStream(s);
                std::string cell = std::to_string(stream->GetCounterValue(row));
                if (stream->GetCounterFlag(row))
                    cell += texts::kCsvAlarmMark;
                fields.push_back(cell);
            }
            out += Row(fields);
        }
    }
    return out;
}

}  // namespace kolt
