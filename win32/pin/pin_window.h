#pragma once
// TfrmPin: the PIN asked before the configurator. A masked field, a pad of digits large enough for
// a finger, OK and Cancel, and a line that says what happened. The window shows what
// kiosk::PinPrompt answers; the derivation that a check needs runs on a worker thread, since it
// takes far longer than the kiosk's window may stall (0.2 to 1.4 s under Wine here).
#include <windows.h>

#include <memory>
#include <string>

#include "base/dialog_base.h"
#include "base/worker_thread.h"
#include "pin/pin_prompt.h"

namespace kiosk::win {

inline constexpr wchar_t kPinClass[] = L"TfrmPin";

// Child control identifiers (for the tests that drive the window from outside).
inline constexpr int IDC_PIN_MESSAGE = 0x600;
inline constexpr int IDC_PIN_FIELD = 0x601;
inline constexpr int IDC_PIN_DIGIT0 = 0x610; // 0x610..0x619: the digits 0 to 9
inline constexpr int IDC_PIN_CLEAR = 0x61A;
inline constexpr int IDC_PIN_BACK = 0x61B;

class PinWindow final : private DialogBase, private ScaledForm {
public:
    PinWindow(HWND owner, kiosk::IPinCrypto& crypto);
    ~PinWindow() override;

    // Runs the prompt modally over the owner; true when the right PIN was entered.
    bool ShowModal(kiosk::PinPrompt& prompt);
    // A check still running when the prompt closed (Cancel, or the idle close while it ran): its
    // result counts for nothing, and whoever takes it joins it later, not while the kiosk waits.
    std::unique_ptr<WorkerThread> TakeUnfinishedCheck() { return std::move(worker_); }

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Relayout() override;
    void Create();
    void Submit();
    void Show(const kiosk::PinReply& reply);
    void CheckEnded();
    void SetBusy(bool busy);
    void AddDigit(wchar_t digit);

    // What the worker hands back; read once it has been joined.
    struct Check {
        kiosk::PinKey key{};
        std::wstring error;
    };

    HWND owner_;
    kiosk::IPinCrypto& crypto_;
    kiosk::PinPrompt* prompt_ = nullptr;
    ControlLayout layout_;
    HWND message_ = nullptr;
    HWND field_ = nullptr;
    UniqueGdiObject padFont_;
    std::shared_ptr<Check> check_;
    std::unique_ptr<WorkerThread> worker_; // joined when it is let go
};

} // namespace kiosk::win
