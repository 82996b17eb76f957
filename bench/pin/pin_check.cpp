// How long checking a configurator PIN takes here, and how long the window's thread is held by it:
// the derivation through BCrypt at the stored count (and at a tenth of it, for the ratio), and the
// time the thread that starts a check on a worker needs before it runs its messages again.
//   KioskPinCheck [runs]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/worker_thread.h"
#include "pin/pin_crypto.h"

namespace {

double Milliseconds(LARGE_INTEGER start, LARGE_INTEGER end) {
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    kiosk::win::BcryptPinCrypto crypto;
    const kiosk::PinSalt salt = crypto.RandomSalt();
    std::vector<double> tenth, full, held;
    for (int run = 0; run < runs; ++run) {
        LARGE_INTEGER a{}, b{}, c{};
        ::QueryPerformanceCounter(&a);
        crypto.DerivePbkdf2Sha256("2580", salt, kiosk::kPinDefaultIterations / 10);
        ::QueryPerformanceCounter(&b);
        crypto.DerivePbkdf2Sha256("2580", salt, kiosk::kPinDefaultIterations);
        ::QueryPerformanceCounter(&c);
        tenth.push_back(Milliseconds(a, b));
        full.push_back(Milliseconds(b, c));
        // As the prompt does: the derivation goes to a worker, the starting thread goes on.
        LARGE_INTEGER start{}, started{};
        ::QueryPerformanceCounter(&start);
        {
            kiosk::win::WorkerThread worker([&crypto, salt]() noexcept {
                try {
                    crypto.DerivePbkdf2Sha256("2580", salt, kiosk::kPinDefaultIterations);
                } catch (...) {
                }
            });
            ::QueryPerformanceCounter(&started);
        } // joined here, outside the measured time
        held.push_back(Milliseconds(start, started));
    }
    std::printf("PIN check, median of %d runs:\n", runs);
    std::printf("  PBKDF2-HMAC-SHA256 (BCrypt) %7u iterations  %9.1f ms\n", kiosk::kPinDefaultIterations / 10, Median(tenth));
    std::printf("  PBKDF2-HMAC-SHA256 (BCrypt) %7u iterations  %9.1f ms  (%.1fx)\n", kiosk::kPinDefaultIterations,
                Median(full), Median(full) / Median(tenth));
    std::printf("  window thread held while a check starts on a worker  %9.3f ms\n", Median(held));
    return 0;
}
