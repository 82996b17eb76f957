#pragma once
// TfrmLogViewer: the session log's last megabyte in a read-only text box, over the configurator.
// It opens, saves and starts nothing: the log is shown in the kiosk's own window instead of being
// handed to the program the shell associates with it, whose file dialogs reach the whole machine.
#include <windows.h>

#include <string>

#include "base/dialog_base.h"

namespace kiosk::win {

inline constexpr wchar_t kLogViewerClass[] = L"TfrmLogViewer";

// Control identifiers (also read by the end-to-end tests).
enum LogViewerControlId : int {
    IDC_LOG_TEXT = 3001,
};

class LogViewerWindow final : private DialogBase, private ScaledForm {
public:
    explicit LogViewerWindow(HWND owner);
    // Reads the file's tail and shows it modally; a file that cannot be read is reported in an
    // error box over the owner instead.
    void ShowModal(const std::wstring& path);

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Create();
    void Relayout() override;

    HWND owner_;
    std::wstring text_;
    ControlLayout layout_;
    HWND edit_ = nullptr;
};

// The viewer's text of the file at `path` (kiosk::LogViewerContent over the file, decoded from the
// ANSI code page as the log is written); throws KioskError when it cannot be read.
std::wstring ReadLogForViewer(const std::wstring& path);

} // namespace kiosk::win
