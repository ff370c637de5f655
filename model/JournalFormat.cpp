#include "model/JournalFormat.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "model/AlarmLegend.h"
#include "model/CModuleStatus.h"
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

std::string JournalFormat::JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", c);
                    out += u;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string JournalFormat::EventsCsv(const std::vector<LineEvent>& events) {
    std::string out = kBom;
    out += Row(std::vector<std::string>(std::begin(texts::kJournalColumns),
                                        std::end(texts::kJournalColumns)));
    for (const LineEvent& e : events) {
        out += Row({LocalTime(e.timeMs), e.station, ModuleText(e), StreamText(e), CounterCaption(e),
                    KindCaption(e.kind), ValueText(e)});
    }
    return out;
}

std::string JournalFormat::EventsJsonLines(const std::vector<LineEvent>& events) {
    std::string out;
    for (const LineEvent& e : events) {
        out += "{\"time\":" + JsonString(UtcTime(e.timeMs)) +
               ",\"time_ms\":" + std::to_string(e.timeMs) +
               ",\"station\":" + JsonString(e.station) +
               ",\"event\":" + JsonString(LineEventKindName(e.kind));
        if (e.module >= 0)
            out += ",\"module\":" + std::to_string(e.module);
        if (e.stream > 0)
            out += ",\"stream\":" + std::to_string(e.stream);
        if (const char* name = AlarmLegend::ShortName(e.counter))
            out += ",\"counter\":" + JsonString(name);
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
