#include "base/timed_box.h"

#include <cwchar>
#include <utility>

namespace kiosk::win {

namespace {

// A box being shown on this thread with a time limit. The CBT hook notes the box's window when it
// is created; the thread timer closes it as if OK had been pressed. Boxes opened inside another
// box's loop form a chain, so that each timer closes its own box, not the innermost one.
struct TimedBox {
    HHOOK hook = nullptr;
    HWND box = nullptr;
    UINT_PTR timer = 0;
    TimedBox* outer = nullptr;
};
thread_local TimedBox* t_timedBox = nullptr;

LRESULT CALLBACK NoteBoxWindow(int code, WPARAM wParam, LPARAM lParam) {
    TimedBox* current = t_timedBox;
    if (code == HCBT_CREATEWND && current && !current->box) {
        wchar_t className[16] = L"";
        ::GetClassNameW(reinterpret_cast<HWND>(wParam), className, 16);
        if (wcscmp(className, L"#32770") == 0) current->box = reinterpret_cast<HWND>(wParam);
    }
    return ::CallNextHookEx(current ? current->hook : nullptr, code, wParam, lParam);
}

void CALLBACK CloseTimedBox(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    for (TimedBox* timed = t_timedBox; timed; timed = timed->outer) {
        if (timed->timer != id) continue;
        if (timed->box && ::IsWindow(timed->box))
            ::PostMessageW(timed->box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return;
    }
}

} // namespace

int ShowTimedErrorBox(HWND owner, const std::wstring& message, const wchar_t* title, int closeAfterSeconds) {
    TimedBox timed;
    timed.outer = std::exchange(t_timedBox, &timed);
    timed.hook = ::SetWindowsHookExW(WH_CBT, NoteBoxWindow, nullptr, ::GetCurrentThreadId());
    if (closeAfterSeconds > 0)
        timed.timer = ::SetTimer(nullptr, 0, static_cast<UINT>(closeAfterSeconds) * 1000u, CloseTimedBox);
    const int answer = ::MessageBoxW(owner, message.c_str(), title, MB_OK | MB_ICONERROR);
    if (timed.timer) ::KillTimer(nullptr, timed.timer);
    if (timed.hook) ::UnhookWindowsHookEx(timed.hook);
    t_timedBox = timed.outer;
    return answer;
}

} // namespace kiosk::win
