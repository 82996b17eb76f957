#include "pin/pin_window.h"

#include <commctrl.h>

#include "base/kiosk_error.h"
#include "base/product.h"
#include "base/text.h"

namespace kiosk::win {

namespace {

// Design pixels at 96 dpi: keys of about 2 cm by 1.7 cm at that density, for a finger.
constexpr int kMargin = 16, kGap = 8, kKeyW = 88, kKeyH = 64;
constexpr int kWidth = 2 * kMargin + 3 * kKeyW + 2 * kGap;
constexpr int kMessageTop = kMargin, kMessageH = 40;
constexpr int kFieldTop = kMessageTop + kMessageH + kGap, kFieldH = 44;
constexpr int kPadTop = kFieldTop + kFieldH + 2 * kGap;
constexpr int kButtonsTop = kPadTop + 4 * kKeyH + 3 * kGap + 2 * kGap, kButtonH = 56;
constexpr SIZE kDesignClient{kWidth, kButtonsTop + kButtonH + kMargin};

// Posted by the worker when the derivation has ended.
constexpr UINT kWmPinChecked = WM_APP + 0x31;
// Looks for a minute without input once a second.
constexpr UINT_PTR kIdleTimer = 1;

RECT Key(int column, int row) {
    const int left = kMargin + column * (kKeyW + kGap), top = kPadTop + row * (kKeyH + kGap);
    return RECT{left, top, left + kKeyW, top + kKeyH};
}

} // namespace

PinWindow::PinWindow(HWND owner, kiosk::IPinCrypto& crypto)
    : ScaledForm(SIZE{kDesignClient.cx, kDesignClient.cy}), owner_(owner), crypto_(crypto) {}

PinWindow::~PinWindow() = default;

bool PinWindow::ShowModal(kiosk::PinPrompt& prompt) {
    prompt_ = &prompt;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    RegisterDialogClass(instance, kPinClass);
    DialogTemplate tmpl = ModalFormTemplate(kPinClass, kiosk::kApplicationTitle);
    tmpl.style &= ~static_cast<DWORD>(WS_THICKFRAME); // a pad of fixed size: nothing to gain from resizing
    tmpl.exStyle |= WS_EX_TOPMOST;                     // over the full-screen kiosk
    return RunModal(instance, owner_, tmpl) == IDOK;
}

void PinWindow::Create() {
    StartScaling(hwnd_);
    layout_.SetDesignClient(kDesignClient);
    message_ = layout_.Add(hwnd_, WC_STATICW, prompt_->OpeningMessage(), SS_CENTER | SS_NOPREFIX, IDC_PIN_MESSAGE,
                           {kMargin, kMessageTop, kWidth - kMargin, kMessageTop + kMessageH});
    field_ = layout_.Add(hwnd_, WC_EDITW, L"", ES_PASSWORD | ES_NUMBER | ES_CENTER | WS_BORDER | WS_TABSTOP, IDC_PIN_FIELD,
                         {kMargin, kFieldTop, kWidth - kMargin, kFieldTop + kFieldH});
    ::SendMessageW(field_, EM_LIMITTEXT, kiosk::kPinMaxDigits, 0);
    layout_.MarkBold(field_);
    for (int digit = 0; digit <= 9; ++digit) {
        // 1 2 3 / 4 5 6 / 7 8 9 / Clear 0 Delete, as on a telephone's pad
        const RECT place = digit == 0 ? Key(1, 3) : Key((digit - 1) % 3, (digit - 1) / 3);
        const wchar_t text[2] = {static_cast<wchar_t>(L'0' + digit), L'\0'};
        layout_.MarkBold(layout_.Add(hwnd_, WC_BUTTONW, text, BS_PUSHBUTTON, IDC_PIN_DIGIT0 + digit, place));
    }
    layout_.MarkBold(layout_.Add(hwnd_, WC_BUTTONW, L"Clear", BS_PUSHBUTTON, IDC_PIN_CLEAR, Key(0, 3)));
    layout_.MarkBold(layout_.Add(hwnd_, WC_BUTTONW, L"Delete", BS_PUSHBUTTON, IDC_PIN_BACK, Key(2, 3)));
    const int half = (kWidth - 2 * kMargin - kGap) / 2;
    const RECT ok{kMargin, kButtonsTop, kMargin + half, kButtonsTop + kButtonH};
    const RECT cancel{kWidth - kMargin - half, kButtonsTop, kWidth - kMargin, kButtonsTop + kButtonH};
    layout_.AddOkCancel(hwnd_, ok, cancel);
    SizeClientAndCentre(hwnd_, kDesignClient);
    Relayout();
    ::SetTimer(hwnd_, kIdleTimer, 1000, nullptr);
    ::SetFocus(field_);
}

void PinWindow::Relayout() {
    UniqueGdiObject pad = MakeDialogFont(22, dpi_, true);
    layout_.Apply(hwnd_, dpi_, static_cast<HFONT>(font_.get()), static_cast<HFONT>(pad.get()));
    padFont_ = std::move(pad); // the controls use the new one now
}

void PinWindow::AddDigit(wchar_t digit) {
    if (::GetWindowTextLengthW(field_) >= static_cast<int>(kiosk::kPinMaxDigits)) return;
    const int end = ::GetWindowTextLengthW(field_);
    ::SendMessageW(field_, EM_SETSEL, end, end);
    const wchar_t text[2] = {digit, L'\0'};
    ::SendMessageW(field_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

void PinWindow::Submit() {
    std::wstring entry(static_cast<std::size_t>(::GetWindowTextLengthW(field_)) + 1, L'\0');
    entry.resize(static_cast<std::size_t>(::GetWindowTextW(field_, entry.data(), static_cast<int>(entry.size()))));
    const kiosk::PinReply reply = prompt_->Submit(entry);
    if (reply.step == kiosk::PinStep::Check) {
        auto check = std::make_shared<Check>();
        const kiosk::PinHash hash = prompt_->Hash();
        HWND window = hwnd_;
        std::string pin = kiosk::ToUtf8(entry);
        auto work = [check, hash, window, pin, &crypto = crypto_]() mutable noexcept {
            try {
                check->key = crypto.DerivePbkdf2Sha256(pin, hash.salt, hash.iterations);
            } catch (const std::exception& e) {
                check->error = ErrorText(e);
            } catch (...) {
                check->error = L"Unknown error";
            }
            ::SecureZeroMemory(pin.data(), pin.size());
            ::PostMessageW(window, kWmPinChecked, 0, 0);
        };
        auto worker = std::make_unique<WorkerThread>(std::move(work));
        if (!*worker) {
            Show(prompt_->CheckFailed(L"no thread for the check"));
        } else {
            check_ = std::move(check);
            worker_ = std::move(worker);
            SetBusy(true);
        }
    }
    ::SecureZeroMemory(entry.data(), entry.size() * sizeof(wchar_t));
    if (reply.step != kiosk::PinStep::Check) Show(reply);
    else ::SetWindowTextW(message_, reply.message.c_str());
}

void PinWindow::CheckEnded() {
    if (!worker_) return;
    worker_.reset(); // joins: it has posted, so it is ending
    const std::shared_ptr<Check> check = std::move(check_);
    SetBusy(false);
    Show(check->error.empty() ? prompt_->Checked(check->key) : prompt_->CheckFailed(check->error));
    check->key.fill(0);
}

void PinWindow::Show(const kiosk::PinReply& reply) {
    if (reply.step == kiosk::PinStep::Accepted) {
        ::KillTimer(hwnd_, kIdleTimer);
        ::EndDialog(hwnd_, IDOK);
        return;
    }
    ::SetWindowTextW(message_, reply.message.c_str());
    ::SetWindowTextW(field_, L""); // the next try starts empty
    ::SetFocus(field_);
}

void PinWindow::SetBusy(bool busy) {
    // While a PIN is checked only Cancel stays: a second OK would start a second check.
    for (int id = IDC_PIN_DIGIT0; id <= IDC_PIN_BACK; ++id) ::EnableWindow(::GetDlgItem(hwnd_, id), !busy);
    ::EnableWindow(::GetDlgItem(hwnd_, IDOK), !busy);
    ::SendMessageW(field_, EM_SETREADONLY, busy, 0);
}

INT_PTR PinWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        Guarded([&] { Create(); });
        return FALSE; // the focus is in the field already
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == IDOK) {
            Guarded([&] {
                if (!worker_) Submit();
            });
            return TRUE;
        }
        if (id == IDCANCEL) {
            ::KillTimer(hwnd_, kIdleTimer);
            ::EndDialog(hwnd_, IDCANCEL);
            return TRUE;
        }
        if (id == IDC_PIN_FIELD && code == EN_CHANGE) {
            prompt_->Input();
            return TRUE;
        }
        if (id >= IDC_PIN_DIGIT0 && id <= IDC_PIN_DIGIT0 + 9) {
            AddDigit(static_cast<wchar_t>(L'0' + (id - IDC_PIN_DIGIT0)));
            ::SetFocus(field_);
            return TRUE;
        }
        if (id == IDC_PIN_CLEAR || id == IDC_PIN_BACK) {
            const int length = ::GetWindowTextLengthW(field_);
            ::SendMessageW(field_, EM_SETSEL, id == IDC_PIN_CLEAR ? 0 : (length > 0 ? length - 1 : 0), length);
            ::SendMessageW(field_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
            prompt_->Input(); // also when the field was empty already
            ::SetFocus(field_);
            return TRUE;
        }
        return FALSE;
    }
    case kWmPinChecked:
        Guarded([&] { CheckEnded(); });
        return TRUE;
    case WM_TIMER:
        if (wParam == kIdleTimer && prompt_->IdleExpired()) {
            // Nobody is at it: closed as Cancel, so that the next person finds the kiosk, not a prompt.
            ::KillTimer(hwnd_, kIdleTimer);
            ::EndDialog(hwnd_, IDCANCEL);
        }
        return TRUE;
    default: return HandleSizing(hwnd_, msg, wParam, lParam) ? TRUE : FALSE;
    }
}

} // namespace kiosk::win
