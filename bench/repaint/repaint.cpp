// KioskRepaint: how long the kiosk's main window takes to show a call-state change. It builds the
// real main window and core (with in-memory settings, log and side windows), hosts the control
// registered in the Wine prefix, waits until it is logged in and idle, and then hands the core
// the control's state event over and over, as the event sink does: Normal -> Wait -> Conference
// -> Normal. Each change is timed from the event reaching the core to the end of the repaint it
// caused (WM_PAINT handled and GDI flushed). The first change to each state also decodes that
// state's pictures; it is reported apart. As a reference from the same run: a repaint of the
// whole window from its back buffer. Run by scripts/bench under Xvfb; prints figures only.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fakes.h"
#include "kiosk/main_window.h"

using namespace kiosk;

namespace {

double Now() {
    static const double perMs = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / perMs;
}

// Handles what is queued, for at least `ms` milliseconds.
void Pump(double ms) {
    const double until = Now() + ms;
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (Now() < until);
}

struct Figures {
    std::vector<double> values;
    void Add(double ms) { values.push_back(ms); }
    double Quantile(double q) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
    }
    void Print(const char* what) {
        std::printf("  %-46s median %7.3f ms   90%% %7.3f ms   max %7.3f ms   (%zu)\n", what, Quantile(0.5), Quantile(0.9),
                    Quantile(1.0), values.size());
    }
};

} // namespace

int main() {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    test::Recorder rec;
    test::MemoryRegistry registry;
    test::FakeProtector protector;
    test::MemoryLogFile logFile;
    test::FixedClock clock;
    test::ScriptedRandom random;
    test::FakePromoView promo{rec};
    test::FakeChatView chat{rec};
    test::FakeConfiguratorPort configurator{rec};
    test::FakeProcess process{rec};
    test::FakeExecutionState power;
    test::ManualTicks ticks;
    TMarkupConfig config;
    config.sServer = L"demo.veltrane.test";
    config.sUser = L"kiosk7";
    config.sPassword = L"kiosk7-secret";
    config.iLayout = 1;
    SaveSettings(registry, protector, config);

    win::MainWindow window(::GetModuleHandleW(nullptr));
    KioskMain core{KioskMain::Deps{registry, protector, logFile, clock, random, window, promo, chat, configurator, process,
                                   power, window, ticks}};
    window.Attach(core);
    window.Create();
    window.Show();
    window.HostControl();
    window.PrepareRepaints(); // the last step of the kiosk's own start
    const double start = Now();
    while (core.CallState() != TCallState::csNormal) {
        if (Now() - start > 120000) {
            std::printf("the control did not log in within 120 s (is it registered in this prefix?)\n");
            return 1;
        }
        Pump(10);
    }
    Pump(1000); // what the log-in brought (address book, devices) is handled before timing
    const HWND hwnd = window.Handle();
    RECT client{};
    ::GetClientRect(hwnd, &client);
    std::printf("call-state repaint of the main window (%ldx%ld), time from the state event to the painted frame:\n",
                client.right, client.bottom);

    const std::int64_t cycle[] = {4, 5, 3}; // Wait, Conference, Normal
    const char* names[] = {"Wait", "Conference", "Normal"};
    std::int64_t state = 3;
    Figures first, steady, event, full;
    for (int round = 0; round < 100; ++round) {
        for (size_t i = 0; i < std::size(cycle); ++i) {
            const double t0 = Now();
            core.HandleControlEvent(event_id::OnXChangeState, {state, cycle[i]});
            const double t1 = Now();
            ::UpdateWindow(hwnd);
            ::GdiFlush();
            const double t2 = Now();
            state = cycle[i];
            if (round == 0) {
                std::printf("  first change to %-10s (its pictures decoded) %7.3f ms\n", names[i], t2 - t0);
                first.Add(t2 - t0);
            } else {
                steady.Add(t2 - t0);
                event.Add(t1 - t0);
            }
            Pump(5); // Wine hands the frame to X; the next change starts from a quiet window
        }
        if (round % 10 == 9) {
            const double t0 = Now();
            ::InvalidateRect(hwnd, nullptr, FALSE);
            ::UpdateWindow(hwnd);
            ::GdiFlush();
            full.Add(Now() - t0);
            Pump(5);
        }
    }
    steady.Print("state change, pictures decoded");
    event.Print("  of which the core's handling of the event");
    full.Print("reference: repaint of the whole window");
    std::printf("  ratio of medians, state change / whole window: %.2f\n", steady.Quantile(0.5) / full.Quantile(0.5));
    window.Destroy();
    ::CoUninitialize();
    return 0;
}
