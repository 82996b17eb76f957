// Microbenchmarks of the core's paths that grow with outside input: the address-book merge, the
// two calling rules that consult it, GetJsonValue, the comma list and the log line. Built with
// the native tree; run by scripts/bench (never by the tests). After the usual table it prints,
// for each family measured at several sizes, the growth exponent k of time ~ n^k between its
// smallest size of at least 1,000 and its largest (1.0 is linear, 2.0 quadratic), from CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "../../core/tests/fakes.h"
#include "base/json_text.h"
#include "base/session_log.h"
#include "base/text.h"
#include "kiosk/user_cache.h"

using namespace kiosk;

namespace {

std::wstring ContactId(long i) { return L"operator" + std::to_wstring(i) + L"@srv"; }

// An address book of n contacts, every third one online; `offline` turns everyone offline.
std::wstring Book(long n, bool offline = false) {
    std::wstring text = L"{\"event\": \"onAbookUpdate\", \"abook\": [";
    for (long i = 0; i < n; ++i) {
        if (i) text += L",";
        text += L"{\"peerId\": \"" + ContactId(i) + L"\", \"peerDn\": \"Operator " + std::to_wstring(i) +
                L"\", \"status\": " + (offline || i % 3 ? L"0" : L"1") + L"}";
    }
    return text + L"]}";
}

// The document model (a tree keeping repeated names), which the merge no longer builds.
void ParseOnly(benchmark::State& state) {
    const std::wstring book = Book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ParseJson(book));
}

// The floor of any parse: the same text converted to UTF-8 and checked by the parser, building
// nothing.
void AcceptOnly(benchmark::State& state) {
    const std::wstring book = Book(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::accept(ToUtf8(book)));
}

void UpdateFirstLoad(benchmark::State& state) {
    const std::wstring book = Book(state.range(0));
    for (auto _ : state) {
        TUserCache cache;
        cache.Update(book);
        benchmark::DoNotOptimize(cache.Count());
        state.PauseTiming(); // the cache's destruction is not the merge
        cache.Clear();
        state.ResumeTiming();
    }
}

void UpdateInPlace(benchmark::State& state) {
    const std::wstring first = Book(state.range(0)), second = Book(state.range(0), true);
    TUserCache cache;
    cache.Update(first);
    bool flip = false;
    for (auto _ : state) {
        cache.Update((flip = !flip) ? second : first);
        benchmark::DoNotOptimize(cache.Count());
    }
}

// A logged-in idle kiosk whose address book holds n contacts, every third online.
struct CallingKiosk : test::KioskFixture {
    CallingKiosk(TCallToType rule, const std::wstring& callTo, long n) : KioskFixture(Config(rule, callTo)) {
        Login(L"kiosk7@srv");
        kiosk.HandleControlEvent(event_id::OnAbookUpdate, {Book(n)});
        State(3);
        Clear();
    }
    static TMarkupConfig Config(TCallToType rule, const std::wstring& callTo) {
        TMarkupConfig c = DefaultConfig();
        c.iCallToType = rule;
        c.sCallTo = callTo;
        return c;
    }
};

void CallByAddressBook(benchmark::State& state) {
    CallingKiosk f(ctAB, L"", state.range(0));
    for (auto _ : state) {
        f.random.draws = {static_cast<int>(state.range(0) / 3 - 1)}; // the last online contact
        f.kiosk.WMKioskCall(); // in csNormal: CallOperator
        state.PauseTiming();
        f.Clear();
        state.ResumeTiming();
    }
}

// The list names 100 contacts as bare names; only the last one listed is online.
void CallByList(benchmark::State& state) {
    const long n = state.range(0);
    std::wstring list;
    for (long i = 1, listed = 0; i < n && listed < 99; ++i) {
        if (i % 3 == 0) continue; // online ones are left out ...
        list += L"operator" + std::to_wstring(i) + L", ";
        ++listed;
    }
    list += L"operator0"; // ... but the first contact, which is online, comes last
    CallingKiosk f(ctUsersList, list, n);
    for (auto _ : state) {
        f.kiosk.WMKioskCall(); // in csNormal: CallOperator
        state.PauseTiming();
        f.Clear();
        state.ResumeTiming();
    }
}

void JsonValueOfOneMegabyte(benchmark::State& state) {
    std::wstring text = L"{\"event\": \"onAbookUpdate\", \"pad\": \"" + std::wstring(1 << 20, L'x') + L"\", \"peerId\": \"a@b\"}";
    for (auto _ : state) benchmark::DoNotOptimize(GetJsonValue(text, L"peerId"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void CommaList(benchmark::State& state) {
    std::wstring text;
    for (long i = 0; i < state.range(0); ++i) text += (i ? L", " : L"") + std::wstring(L"\"op ") + std::to_wstring(i) + L"\"@srv";
    for (auto _ : state) benchmark::DoNotOptimize(SplitCommaText(text));
}

struct NullLogFile : ILogFile {
    size_t bytes = 0;
    void Append(const std::wstring& line) override { bytes += line.size(); }
};

void LogLine(benchmark::State& state) {
    NullLogFile file;
    test::FixedClock clock;
    SessionLog log(file, clock);
    log.SetEnabled(true);
    const std::wstring message = L"OnIncomingChatMessage: operator7@srv, \"Operator 7\"; \"Hello,\r\nplease wait a moment\"";
    for (auto _ : state) log.Write(message);
    benchmark::DoNotOptimize(file.bytes);
}

BENCHMARK(AcceptOnly)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseOnly)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateFirstLoad)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateInPlace)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(CallByAddressBook)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(CallByList)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonValueOfOneMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(CommaList)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(LogLine)->Unit(benchmark::kMicrosecond);

// Prints the usual table, and keeps each run's time per iteration by family and size.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            if (slash == std::string::npos) continue;
            times_[name.substr(0, slash)][std::stol(name.substr(slash + 1))] = run.GetAdjustedCPUTime();
        }
    }
    void PrintGrowth() const {
        std::printf("\nGrowth exponent k (time ~ n^k) from the smallest size >= 1000 to the largest:\n");
        for (const auto& [family, bySize] : times_) {
            auto from = bySize.lower_bound(1000);
            auto to = std::prev(bySize.end());
            if (from == bySize.end() || from->first == to->first || from->second <= 0) continue;
            const double k = std::log(to->second / from->second) / std::log(double(to->first) / double(from->first));
            std::printf("  %-20s n=%ld..%ld  k=%.2f  (%.3f ms at n=%ld)\n", family.c_str(), from->first, to->first, k,
                        to->second, to->first);
        }
        Ratios("Update (first load) / document model parse", "UpdateFirstLoad", "ParseOnly");
        Ratios("Update (first load) / parse that builds nothing", "UpdateFirstLoad", "AcceptOnly");
    }

private:
    void Ratios(const char* title, const std::string& of, const std::string& to) const {
        auto a = times_.find(of), b = times_.find(to);
        if (a == times_.end() || b == times_.end()) return;
        std::printf("\n%s (CPU time):\n", title);
        for (const auto& [n, t] : a->second)
            if (auto p = b->second.find(n); p != b->second.end() && p->second > 0)
                std::printf("  n=%-7ld %.2fx  (%.3f ms / %.3f ms)\n", n, t / p->second, t, p->second);
    }

    // family -> size -> CPU ms per iteration (CPU time: the machine may be shared while it runs)
    std::map<std::string, std::map<long, double>> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintGrowth();
    benchmark::Shutdown();
    return 0;
}
