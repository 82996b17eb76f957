#pragma once
// The file-open dialog of the configurator: the system's, for a file that must exist, and for
// pictures with a preview of the selected one and its size in pixels beside the file list.
#include <windows.h>

#include <optional>
#include <string>

namespace kiosk::win {

// Control identifiers of the preview part (also read by the end-to-end tests).
inline constexpr int kPreviewPictureId = 1601;
inline constexpr int kPreviewSizeId = 1602;

struct OpenFileOptions {
    HWND owner = nullptr;
    const wchar_t* title = nullptr; // the system's default when null
    const wchar_t* filter = nullptr;
    std::wstring folder;            // the system's default when empty
    bool picturePreview = false;
};

// The chosen file; nothing when the dialog was cancelled.
std::optional<std::wstring> RunOpenFileDialog(const OpenFileOptions& options);

} // namespace kiosk::win
