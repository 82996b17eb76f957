/*
 * A dialog starts from an in-memory template without controls. The object's address travels
 * through the creation parameter into the window's DWLP_USER slot, where later messages find it
 * and run HandleMessage under Guarded. Controls are created at zero size and stay so until Apply
 * works out their rectangles from the design size, the client area and the DPI. A scaled form
 * needs StartScaling before its first layout, since that makes the fonts; HandleSizing then
 * repeats the layout when the size or DPI changes.
 */
#include "base/dialog_base.h"

#include <commctrl.h>

#include "base/kiosk_error.h"
#include "base/product.h"
#include "base/system_library.h"

namespace kiosk::win {

namespace {

using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// Looked up at run time: it exists from Windows 10 on, and the kiosk also runs on older systems.
template <typename Fn>
Fn User32Function(const char* name) {
    return SystemFunction<Fn>(L"user32.dll", name);
}

void AppendText(std::vector<WORD>& out, const wchar_t* text) {
    for (const wchar_t* p = text; *p; ++p) out.push_back(static_cast<WORD>(*p));
    out.push_back(0);
}

} // namespace

HWND ControlLayout::Add(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id, RECT design,
                        unsigned anchors, DWORD exStyle) {
    // The button type is a number in the low bits, not a flag, so it is masked before comparing:
    // BS_OWNERDRAW (0xB) also contains the bits of BS_AUTORADIOBUTTON (0x9). A later radio button
    // must stay without WS_GROUP, or choosing it would not clear the others.
    const bool laterRadio = wcscmp(cls, WC_BUTTONW) == 0 && (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
                            !(style & WS_GROUP);
    if (!laterRadio) style |= WS_GROUP;
    HWND hwnd = ::CreateWindowExW(exStyle, cls, text.c_str(), style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) throw KioskError(L"Cannot create a control of the class " + std::wstring(cls));
    items_.push_back({hwnd, design, anchors});
    return hwnd;
}

void ControlLayout::AddOkCancel(HWND parent, RECT ok, RECT cancel) {
    Add(parent, WC_BUTTONW, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, ok, AnchorRight | AnchorBottom);
    Add(parent, WC_BUTTONW, L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, cancel, AnchorRight | AnchorBottom);
}

void ControlLayout::Apply(HWND parent, UINT dpi, HFONT font, HFONT boldFont) const {
    RECT client{};
    ::GetClientRect(parent, &client);
    // The room gained (or lost, when negative) against the scaled design. At 144 dpi a design
    // width of 400 scales to 600; in a client 660 wide dx is 60, so a control designed at 300 to
    // 390 goes from 450..585 to 510..645 with AnchorRight, or to 450..645 with StretchX.
    const int dx = client.right - Scale(design_.cx, dpi);
    const int dy = client.bottom - Scale(design_.cy, dpi);
    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(items_.size()));
    for (const Item& item : items_) {
        int left = Scale(item.design.left, dpi), right = Scale(item.design.right, dpi);
        int top = Scale(item.design.top, dpi), bottom = Scale(item.design.bottom, dpi);
        if (item.anchors & AnchorRight) left += dx, right += dx;
        if (item.anchors & StretchX) right += dx;
        if (item.anchors & AnchorBottom) top += dy, bottom += dy;
        // A stretched control in a very narrow window would otherwise get a negative width.
        if (right < left) right = left;
        // DeferWindowPos may return a different handle, so each call's result feeds the next;
        // without a batch the control is moved directly.
        if (batch)
            batch = ::DeferWindowPos(batch, item.hwnd, nullptr, left, top, right - left, bottom - top,
                                     SWP_NOZORDER | SWP_NOACTIVATE);
        else
            ::MoveWindow(item.hwnd, left, top, right - left, bottom - top, TRUE);
        bool bold = false;
        for (HWND b : bold_) bold = bold || b == item.hwnd;
        ::SendMessageW(item.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(bold && boldFont ? boldFont : font), TRUE);
    }
    if (batch) ::EndDeferWindowPos(batch);
}

void DialogBase::RegisterDialogClass(HINSTANCE instance, const wchar_t* className) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (::GetClassInfoExW(instance, className, &wc)) return;
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ::DefDlgProcW;
    // DefDlgProc keeps its own state in these extra bytes, and the DWLP_USER slot that DialogProc
    // relies on lies there too.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    wc.lpszClassName = className;
    // Another thread may register the class between the lookup above and this call; that counts as
    // success.
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw KioskError(std::wstring(L"Cannot register the window class ") + className);
}

// Lays out a DLGTEMPLATE word by word, low word first; the order of the pushes is the format.
std::vector<WORD> DialogBase::BuildTemplate(const DialogTemplate& tmpl) {
    std::vector<WORD> t;
    auto dword = [&](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    dword(tmpl.style);
    dword(tmpl.exStyle);
    t.push_back(0);                // no items: the controls are created in code
    t.insert(t.end(), {0, 0, 0, 0}); // x, y, cx, cy: sized in pixels once created
    t.push_back(0);                // no menu
    if (tmpl.className)
        AppendText(t, tmpl.className);
    else
        t.push_back(0);
    // The template ends with the title, so the style must not contain DS_SETFONT: the system would
    // then read font data past the end.
    AppendText(t, tmpl.title);
    return t;
}

INT_PTR DialogBase::RunModal(HINSTANCE instance, HWND owner, const DialogTemplate& tmpl) {
    const std::vector<WORD> t = BuildTemplate(tmpl);
    const INT_PTR result = ::DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), owner,
                                                     &DialogBase::DialogProc, reinterpret_cast<LPARAM>(this));
    // -1 means that creation failed, so a dialog must not pass -1 to EndDialog.
    if (result == -1) throw KioskError(std::wstring(L"Cannot create the dialog ") + tmpl.title);
    return result;
}

HWND DialogBase::CreateChild(HINSTANCE instance, HWND parent, const DialogTemplate& tmpl) {
    const std::vector<WORD> t = BuildTemplate(tmpl);
    HWND hwnd = ::CreateDialogIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), parent,
                                             &DialogBase::DialogProc, reinterpret_cast<LPARAM>(this));
    if (!hwnd) throw KioskError(std::wstring(L"Cannot create the page ") + tmpl.title);
    return hwnd;
}

INT_PTR CALLBACK DialogBase::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DialogBase* self = nullptr;
    if (msg == WM_INITDIALOG) {
        // The window keeps this raw pointer until WM_NCDESTROY, so the object must outlive its
        // window.
        self = reinterpret_cast<DialogBase*>(lParam);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<DialogBase*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    // Some messages, such as WM_NCCREATE, arrive before WM_INITDIALOG, while the slot is still
    // zero; they get default handling.
    if (!self) return FALSE;
    // The last message a window receives. It is dealt with here, so HandleMessage never sees it,
    // and Handle() is null afterwards.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        self->hwnd_ = nullptr;
        return FALSE;
    }
    INT_PTR result = FALSE;
    // After an error the message counts as handled, so DefDlgProc does not act on it as well. A
    // throw during WM_INITDIALOG therefore reports the error but does not itself close the dialog.
    if (!self->Guarded([&] { result = self->HandleMessage(msg, wParam, lParam); })) result = TRUE;
    return result;
}

DialogBase::DialogTemplate DialogBase::ModalFormTemplate(const wchar_t* className, const wchar_t* title) {
    DialogTemplate tmpl;
    tmpl.className = className;
    tmpl.title = title;
    tmpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN | DS_MODALFRAME;
    tmpl.exStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;
    return tmpl;
}

UINT MoveToSuggestedRect(HWND dialog, WPARAM wParam, LPARAM lParam) {
    const RECT* r = reinterpret_cast<const RECT*>(lParam);
    ::SetWindowPos(dialog, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
    return HIWORD(wParam);
}

void ShowErrorBox(HWND dialog, const std::wstring& message) noexcept {
    ::MessageBoxW(dialog, message.c_str(), kiosk::kApplicationTitle, MB_OK | MB_ICONERROR);
}

void DialogBase::OnError(const std::wstring& message) noexcept { ShowErrorBox(hwnd_, message); }

void ScaledForm::StartScaling(HWND form) {
    dpi_ = WindowDpi(form);
    font_ = MakeDialogFont(13, dpi_);
    boldFont_ = MakeDialogFont(13, dpi_, true);
}

bool ScaledForm::HandleSizing(HWND form, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SIZE: Relayout(); return true;
    // Can arrive before StartScaling, when dpi_ is still its initial 96.
    case WM_GETMINMAXINFO: ApplyMinTrackSize(lParam, minimum_, dpi_); return true;
    case WM_DPICHANGED:
        // Moving the window can send WM_SIZE from inside this call, while dpi_ and the fonts are
        // still the old ones; the Relayout below is what lays the form out for the new DPI.
        dpi_ = MoveToSuggestedRect(form, wParam, lParam);
        font_ = MakeDialogFont(13, dpi_);
        boldFont_ = MakeDialogFont(13, dpi_, true);
        Relayout();
        return true;
    default: return false;
    }
}

void ApplyMinTrackSize(LPARAM minMaxInfo, SIZE designMinimum, UINT dpi) {
    auto* info = reinterpret_cast<MINMAXINFO*>(minMaxInfo);
    info->ptMinTrackSize.x = Scale(designMinimum.cx, dpi);
    info->ptMinTrackSize.y = Scale(designMinimum.cy, dpi);
}

void SizeClientAndCentre(HWND dialog, SIZE designClient) {
    static const auto adjustForDpi = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    const UINT dpi = WindowDpi(dialog);
    RECT r{0, 0, Scale(designClient.cx, dpi), Scale(designClient.cy, dpi)};
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE));
    // The fallback measures the frame without regard to the window's own DPI. Either way r grows
    // outwards, so left and top can turn negative: with 8-pixel side borders, 0..400 becomes
    // -8..408, 416 wide.
    if (adjustForDpi)
        adjustForDpi(&r, style, FALSE, exStyle, dpi);
    else
        ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
    const int width = r.right - r.left, height = r.bottom - r.top;
    // These metrics describe the primary monitor, so the dialog is centred there, wherever its
    // owner is.
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    ::SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace kiosk::win
