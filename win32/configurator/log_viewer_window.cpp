/*
 * Reads the text of a log file and shows it in a read-only box, scrolled to the end.
 * ReadLogForViewer hands kiosk::LogViewerContent a FileBytes as the source and FromAnsi as the
 * decoder; a failed open, size query or read throws KioskError. ShowModal keeps the result in
 * text_ while the dialog runs, and Create copies it into the box during initialisation. Lines
 * written to the log after that do not appear until the viewer is opened again.
 */
#include "configurator/log_viewer_window.h"

#include <commctrl.h>

#include <algorithm>

#include "base/kiosk_error.h"
#include "base/raii.h"
#include "configurator/log_viewer.h"
#include "system/log_file.h"

namespace kiosk::win {

namespace {

constexpr SIZE kDesignClient{760, 520};
constexpr SIZE kMinimumSize{400, 240};
constexpr int kMargin = 8;
// 8 above the button, 28 for the button itself and kMargin below it.
constexpr int kButtonBar = 44; // below the text: the Close button with its margins

// One handle serves all calls. Size asks the file anew each time, so the length can change between
// it and a later Read.
class FileBytes final : public kiosk::IByteFile {
public:
    explicit FileBytes(const std::wstring& path) : path_(path) {
        // Shared for writing and deleting: the kiosk appends to and rotates this file meanwhile.
        file_.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file_) Fail();
    }
    std::uint64_t Size() override {
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(file_.get(), &size)) Fail();
        return static_cast<std::uint64_t>(size.QuadPart);
    }
    // Returns fewer than count bytes when the file ends first: offset 900 and count 200 in a file
    // of 1000 bytes read 100, then 0, and the result is cut to 100.
    std::string Read(std::uint64_t offset, std::size_t count) override {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (!::SetFilePointerEx(file_.get(), at, nullptr, FILE_BEGIN)) Fail();
        std::string bytes(count, '\0');
        std::size_t got = 0;
        while (got < count) {
            DWORD n = 0;
            if (!::ReadFile(file_.get(), bytes.data() + got, static_cast<DWORD>(count - got), &n, nullptr)) Fail();
            if (n == 0) break; // the end of the file
            got += n;
        }
        bytes.resize(got);
        return bytes;
    }

private:
    // Call it straight after the failed system call, before another one can replace the value of
    // GetLastError.
    [[noreturn]] void Fail() {
        throw KioskError(L"Cannot read the log file " + path_ + L": " + SystemErrorText(::GetLastError()));
    }
    std::wstring path_;
    UniqueFile file_;
};

// The first conversion call measures, the second fills. The length is passed explicitly, so no
// terminator is needed or counted; a failed measurement gives an empty text.
std::wstring FromAnsi(std::string_view bytes) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty input is answered here.
    if (bytes.empty()) return {};
    const int len = static_cast<int>(bytes.size());
    const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), len, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), len, text.data(), n);
    return text;
}

} // namespace

std::wstring ReadLogForViewer(const std::wstring& path) {
    FileBytes file(path);
    return kiosk::LogViewerContent(file, FromAnsi);
}

LogViewerWindow::LogViewerWindow(HWND owner) : ScaledForm(kMinimumSize), owner_(owner) {}

void LogViewerWindow::ShowModal(const std::wstring& path) {
    text_ = ReadLogForViewer(path); // before the window: a failure is reported by the caller
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    RegisterDialogClass(instance, kLogViewerClass);
    RunModal(instance, owner_, ModalFormTemplate(kLogViewerClass, L"Session log"));
    text_.clear();
}

void LogViewerWindow::Create() {
    StartScaling(hwnd_);
    layout_.SetDesignClient(kDesignClient);
    // Read-only: no typing, no pasting; the system's own menu of the box offers copying only.
    edit_ = layout_.Add(hwnd_, WC_EDITW, L"",
                        ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL |
                            WS_BORDER | WS_TABSTOP,
                        IDC_LOG_TEXT, {kMargin, kMargin, kDesignClient.cx - kMargin, kDesignClient.cy - kButtonBar},
                        StretchX);
    ::SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0); // the largest text the box takes, not 32K characters
    ::SetWindowTextW(edit_, text_.c_str());
    // The id IDCANCEL makes the button, Esc and the window's close command arrive as the same
    // WM_COMMAND.
    layout_.Add(hwnd_, WC_BUTTONW, L"Close", BS_DEFPUSHBUTTON | WS_TABSTOP, IDCANCEL,
                {kDesignClient.cx - kMargin - 120, kDesignClient.cy - kButtonBar + 8, kDesignClient.cx - kMargin,
                 kDesignClient.cy - kMargin},
                AnchorRight | AnchorBottom);
    SizeClientAndCentre(hwnd_, kDesignClient);
    // The box needs its final size before the caret is scrolled into view below.
    Relayout();
    // The newest lines are at the end: show them.
    const LPARAM end = static_cast<LPARAM>(::GetWindowTextLengthW(edit_));
    ::SendMessageW(edit_, EM_SETSEL, static_cast<WPARAM>(end), end);
    ::SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

void LogViewerWindow::Relayout() {
    layout_.Apply(hwnd_, dpi_, static_cast<HFONT>(font_.get()));
    // The text box takes the height left above the button bar.
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const int margin = ::MulDiv(kMargin, static_cast<int>(dpi_), 96);
    // At 144 dpi the margin is 12 and the bar 66, so a client area 780 high leaves the box 780 -
    // 66 - 12 = 702. In a very low window the height stops at 0.
    const int bar = ::MulDiv(kButtonBar, static_cast<int>(dpi_), 96);
    ::SetWindowPos(edit_, nullptr, margin, margin, client.right - 2 * margin, std::max(0L, client.bottom - bar - margin),
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR LogViewerWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        Guarded([&] { Create(); });
        ::SetFocus(edit_);
        return FALSE; // the focus is set
    case WM_COMMAND:
        // The dialog manager sends IDOK for Enter when it has no default button id, so both ids
        // close the viewer.
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
            ::EndDialog(hwnd_, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return HandleSizing(hwnd_, msg, wParam, lParam) ? TRUE : FALSE;
    }
}

} // namespace kiosk::win
