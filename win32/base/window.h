#pragma once
// The window procedure, written once. Every window of the kiosk derives from Window<Derived>:
//
//   class PromoWindow final : public Window<PromoWindow> {
//       friend class Window<PromoWindow>;
//       LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);  // the window's messages
//       void OnError(const std::wstring& message) noexcept;             // how this window reports
//   };
//
// The thunk binds the object to its window on WM_NCCREATE (the object is the creation parameter),
// forwards every later message, and unbinds on WM_NCDESTROY, after which Handle() is null. An
// exception never crosses back into Windows: what a handler does not contain itself reaches the
// window's OnError.
#include <windows.h>

#include <string>
#include <utility>

#include "base/geometry.h"
#include "base/guarded.h"
#include "base/kiosk_error.h"

namespace kiosk::win {

// The one place where core rectangles become Windows rectangles.
inline RECT ToRECT(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
inline Rect FromRECT(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

template <typename Derived>
class Window {
public:
    HWND Handle() const { return hwnd_; }

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

protected:
    Window() = default;
    ~Window() = default;

    // Registers the window class (once per process; a second registration is not an error).
    // lpfnWndProc and cbSize are filled in here.
    static void RegisterWindowClass(WNDCLASSEXW wc) {
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &Window::WindowProc;
        if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            throw KioskError(std::wstring(L"Cannot register the window class ") + wc.lpszClassName);
    }

    // Creates the window bound to this object; throws when Windows refuses.
    void CreateBound(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HINSTANCE instance) {
        HWND hwnd = ::CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, nullptr,
                                      instance, static_cast<Derived*>(this));
        if (!hwnd) throw KioskError(std::wstring(L"Cannot create the window ") + className);
    }

    // Runs one reaction to Windows; whatever it throws goes to the window's OnError.
    template <typename F>
    void Guarded(F&& action) noexcept {
        Contain(std::forward<F>(action), Reporter());
    }

    HWND hwnd_ = nullptr;

private:
    auto Reporter() noexcept {
        return [this](const std::wstring& message) { static_cast<Derived*>(this)->OnError(message); };
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        Derived* self = nullptr;
        if (msg == WM_NCCREATE) {
            self = static_cast<Derived*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            self->hwnd_ = hwnd;
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        } else {
            self = reinterpret_cast<Derived*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        }
        if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
        if (msg == WM_NCDESTROY) {
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            self->hwnd_ = nullptr;
            return ::DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        LRESULT result = 0;
        self->Guarded([&] { result = self->HandleMessage(msg, wParam, lParam); });
        return result;
    }
};

} // namespace kiosk::win
