// The control's events with any arguments: the conversion of each argument to the number or
// text a handler expects, and the handlers behind it. A sequence of events per input, on a
// kiosk whose control, window and log are the core tests' fakes.
#include "fakes.h"
#include "fuzz_input.h"
#include "base/text.h"

namespace {

const int kDispids[] = {2, 3, 5, 6, 10, 11, 15, 16, 18, 19, 22, 23, 25, 27, 33, 34, 43, 53, 54, 55, 58, 83, 84, 99};

// A relayed "-call" as the main window handles it: an error (a failing call) goes to the
// application's error handler, which logs and shows it. Only what escapes that is a finding.
void RelayedCall(kiosk::test::KioskFixture& f) {
    try {
        f.kiosk.WMKioskCall();
    } catch (const std::exception& e) {
        f.kiosk.AppException(kiosk::ErrorText(e));
    } catch (...) {
        f.kiosk.AppException(L"Unknown error");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    kiosk::TMarkupConfig config = kiosk::test::KioskFixture::DefaultConfig();
    config.iCallToType = static_cast<kiosk::TCallToType>(in.ConsumeIntegralInRange<int>(0, 3));
    config.sCallTo = kiosk::fuzz::WideText(in, 32);
    config.bNotifyManager = in.ConsumeBool();
    config.sManager = L"boss";
    kiosk::StartOptions options;
    options.callOnFirstAbook = in.ConsumeBool();
    kiosk::test::KioskFixture f(config, true, options);
    for (int events = 0; events < 16 && in.remaining_bytes() > 0; ++events) {
        const int dispid = kDispids[in.ConsumeIntegralInRange<size_t>(0, std::size(kDispids) - 1)];
        std::vector<kiosk::EventArg> args;
        const int count = in.ConsumeIntegralInRange<int>(0, 5);
        for (int i = 0; i < count; ++i) {
            if (in.ConsumeBool())
                args.emplace_back(in.ConsumeIntegral<std::int64_t>());
            else
                args.emplace_back(in.ConsumeBool() ? kiosk::fuzz::WideText(in, 64)
                                                   : kiosk::FromUtf8(in.ConsumeRandomLengthString(256)));
        }
        f.control.failing = in.ConsumeBool() ? L"call" : L"";
        f.kiosk.HandleControlEvent(dispid, args); // must contain every error
        if (in.ConsumeBool()) RelayedCall(f);
    }
    return 0;
}
