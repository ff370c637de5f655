// The station families of a scrape written by the collector's own writer and
// by prometheus-cpp's text serializer, side by side in one run: the time of
// each and the peak of the heap each needs.
//   kolt_bench_exposition [--benchmark_filter=...]
// The serializer's families are the same samples, read back from the
// writer's text before the run (it writes the same bytes); prometheus-cpp
// holds them as objects, the collector writes from the stations' records.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "MetricsText.h"
#include "StationFamilies.h"
#include "StationRecords.h"
#include "model/AlarmLegend.h"

// ---- the heap, counted: every operator new of the process.

namespace {

std::atomic<size_t> heapNow{0};
std::atomic<size_t> heapPeak{0};

void Counted(void* p) {
    if (!p)
        return;
    const size_t now = heapNow.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

void* Allocate(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    Counted(p);
    return p;
}

void Release(void* p) noexcept {
    if (!p)
        return;
    heapNow.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

// The heap's peak above what it held when the span began.
class HeapSpan {
public:
    HeapSpan() : start(heapNow.load()) { heapPeak.store(start); }
    size_t Peak() const { return heapPeak.load() - start; }

private:
    size_t start;
};

}  // namespace

void* operator new(size_t size) {
    return Allocate(size);
}
// The aligned forms: std::pmr's default resource, which the records use.
void* operator new(size_t size, std::align_val_t align) {
    const size_t a = static_cast<size_t>(align);
    void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (!p)
        throw std::bad_alloc();
    Counted(p);
    return p;
}
void* operator new[](size_t size, std::align_val_t align) {
    return operator new(size, align);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    Release(p);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t) noexcept {
    Release(p);
}

namespace kolt {
namespace {

// A station as bench/exporter-scale runs it: connected, 8 modules of 16
// streams, every stream reported in this login, its counters moving.
StationRecords Station(int index) {
    StationRecords r;
    r.name = "station-" + std::to_string(index);
    r.phase = StationPhase::Connected;
    r.host = "10.0." + std::to_string(index / 250) + "." + std::to_string(index % 250);
    r.port = 10001;
    r.counts.logins = 1;
    for (int m = 0; m < 8; ++m) {
        StationRecords::Module module{CModuleStatus(2 + m), {}, 0};
        for (int s = 0; s < protocol::kStreamsPerModule; ++s) {
            CStreamStatus& stream = module.status.streams[s];
            stream.noData = false;
            for (int c = 0; c < AlarmLegend::kRows; ++c) {
                stream.counters[c].value =
                    static_cast<uint32_t>(index * 977 + m * 131 + s * 17 + c);
                stream.counters[c].flag = (index + m + s + c) % 41 == 0;
            }
            module.reports[static_cast<size_t>(s)] = {1'766'000'000'000 + s, 1};
        }
        r.modules.push_back(module);
    }
    return r;
}

// Bytes as they go to the client: counted and folded into a checksum.
struct Received {
    uint64_t bytes = 0;
    uint64_t hash = 1469598103934665603ULL;
    void Take(std::string_view part) {
        bytes += part.size();
        for (unsigned char c : part)
            hash = (hash ^ c) * 1099511628211ULL;
    }
};

class ReceivedBuffer : public std::streambuf {
public:
    explicit ReceivedBuffer(Received& to) : to(to) { setp(buffer, buffer + sizeof buffer); }

protected:
    int_type overflow(int_type c) override {
        sync();
        if (c != traits_type::eof()) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        to.Take({pbase(), static_cast<size_t>(pptr() - pbase())});
        setp(buffer, buffer + sizeof buffer);
        return 0;
    }

private:
    Received& to;
    char buffer[64 * 1024];
};

// The collector's scrape of the stations' families, into sink.
bool WriteFamilies(const std::vector<StationRecords>& stations, const MetricsText::Sink& sink) {
    MetricsText out(sink);
    for (const StationFamily& f : StationFamilies()) {
        out.Family(f.name, f.help, f.type);
        for (const StationRecords& s : stations)
            f.Write(s, out);
    }
    return out.Finish();
}

std::string Unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// Families read back from an exposition text, fed in parts: the same
// samples as prometheus-cpp objects.
class FamilyReader {
public:
    void Take(std::string_view part) {
        pending.append(part);
        size_t from = 0;
        for (size_t end; (end = pending.find('\n', from)) != std::string::npos; from = end + 1)
            Line(std::string_view(pending).substr(from, end - from));
        pending.erase(0, from);
    }
    std::vector<prometheus::MetricFamily> families;

private:
    void Line(std::string_view line) {
        if (line.rfind("# HELP ", 0) == 0) {
            const size_t space = line.find(' ', 7);
            families.push_back({std::string(line.substr(7, space - 7)),
                                Unescaped(line.substr(space + 1)),
                                prometheus::MetricType::Gauge,
                                {}});
            return;
        }
        if (line.rfind("# TYPE ", 0) == 0) {
            const std::string name(line.substr(7, line.find(' ', 7) - 7));
            if (families.empty() || families.back().name != name)
                families.push_back({name, "", prometheus::MetricType::Gauge, {}});
            if (line.substr(line.rfind(' ') + 1) == "counter")
                families.back().type = prometheus::MetricType::Counter;
            return;
        }
        prometheus::ClientMetric metric;
        const size_t brace = line.find('{');
        size_t at = brace == std::string_view::npos ? line.find(' ') : brace + 1;
        if (brace != std::string_view::npos) {
            while (line[at] != '}') {
                const size_t equals = line.find('=', at);
                size_t end = equals + 2;
                while (line[end] != '"')
                    end += line[end] == '\\' ? 2 : 1;
                metric.label.push_back({std::string(line.substr(at, equals - at)),
                                        Unescaped(line.substr(equals + 2, end - equals - 2))});
                at = line[end + 1] == ',' ? end + 2 : end + 1;
            }
            ++at;
        }
        const double value = std::strtod(std::string(line.substr(at + 1)).c_str(), nullptr);
        (families.back().type == prometheus::MetricType::Counter ? metric.counter.value
                                                                 : metric.gauge.value) = value;
        families.back().metric.push_back(std::move(metric));
    }
    std::string pending;
};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Both writers over the same stations, each iteration: the manual time is
// the collector's; the counters hold both and their ratios.
void BM_StationFamiliesSideBySide(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const HeapSpan recordsSpan;
    std::vector<StationRecords> stations;
    stations.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        stations.push_back(Station(i));
    // What a scrape copies from the conversations before it writes.
    const double recordsBytes = static_cast<double>(recordsSpan.Peak());

    const HeapSpan familiesSpan;
    FamilyReader reader;
    WriteFamilies(stations, [&](std::string_view part) {
        reader.Take(part);
        return true;
    });
    // What a prometheus-cpp collector builds for a scrape before it writes.
    const double familiesBytes = static_cast<double>(familiesSpan.Peak());
    const prometheus::TextSerializer serializer;

    double ownSeconds = 0, theirSeconds = 0, ownPeak = 0, theirPeak = 0, samples = 0;
    for (auto _ : state) {
        Received own, theirs;
        auto start = std::chrono::steady_clock::now();
        {
            const HeapSpan span;
            WriteFamilies(stations, [&](std::string_view part) {
                own.Take(part);
                return true;
            });
            ownPeak = static_cast<double>(span.Peak());
        }
        const auto ownTime = std::chrono::steady_clock::now() - start;
        start = std::chrono::steady_clock::now();
        {
            const HeapSpan span;
            ReceivedBuffer buffer(theirs);
            std::ostream out(&buffer);
            serializer.Serialize(out, reader.families);
            out.flush();
            theirPeak = static_cast<double>(span.Peak());
        }
        const auto theirTime = std::chrono::steady_clock::now() - start;
        if (own.bytes != theirs.bytes || own.hash != theirs.hash) {
            state.SkipWithError("the two texts differ");
            break;
        }
        state.SetIterationTime(Seconds(ownTime));
        ownSeconds += Seconds(ownTime);
        theirSeconds += Seconds(theirTime);
        samples = 0;
        for (const auto& f : reader.families)
            samples += static_cast<double>(f.metric.size());
        state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(own.bytes));
    }
    const double runs = static_cast<double>(state.iterations());
    const double mb = 1024.0 * 1024.0;
    state.counters["samples"] = samples;
    state.counters["kolt_s"] = ownSeconds / runs;
    state.counters["promcpp_s"] = theirSeconds / runs;
    state.counters["time_ratio"] = theirSeconds / ownSeconds;
    // Peak: the collector's records copies and its writer's buffers, against
    // prometheus-cpp's families and its serializer's own allocations.
    state.counters["kolt_peak_MB"] = (recordsBytes + ownPeak) / mb;
    state.counters["promcpp_peak_MB"] = (familiesBytes + theirPeak) / mb;
    state.counters["memory_ratio"] = (familiesBytes + theirPeak) / (recordsBytes + ownPeak);
}
BENCHMARK(BM_StationFamiliesSideBySide)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace kolt

BENCHMARK_MAIN();
