#include "configurator/open_file_dialog.h"

#include <commdlg.h>
#include <dlgs.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "base/dialog_base.h"
#include "base/files.h"
#include "base/kiosk_error.h"
#include "system/pictures.h"
#include "base/system_library.h"

namespace kiosk::win {

namespace {

// What the hook keeps while the dialog is open: the selected picture and the label's font.
struct Preview {
    Picture picture;
    UniqueGdiObject font;
};

// The part added to the system's dialog, in dialog units: the standard controls where "stc32" is,
// the preview to the right of them.
constexpr short kPreviewWidth = 110;
constexpr short kPreviewHeight = 96;

void Align(std::vector<WORD>& t) {
    if (t.size() % 2) t.push_back(0);
}

void AppendItem(std::vector<WORD>& t, DWORD style, short x, short y, short cx, short cy, WORD id) {
    Align(t);
    const DWORD exStyle = 0;
    t.push_back(LOWORD(style));
    t.push_back(HIWORD(style));
    t.push_back(LOWORD(exStyle));
    t.push_back(HIWORD(exStyle));
    for (short v : {x, y, cx, cy}) t.push_back(static_cast<WORD>(v));
    t.push_back(id);
    t.push_back(0xFFFF);
    t.push_back(0x0082); // the static control class
    t.push_back(0);      // no text
    t.push_back(0);      // no creation data
}

std::vector<WORD> PreviewTemplate() {
    std::vector<WORD> t;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | DS_3DLOOK | DS_CONTROL;
    const short stcWidth = 200, height = 140;
    t.push_back(LOWORD(style));
    t.push_back(HIWORD(style));
    t.push_back(0);
    t.push_back(0);
    t.push_back(3); // items
    for (short v : {short{0}, short{0}, static_cast<short>(stcWidth + kPreviewWidth + 8), height})
        t.push_back(static_cast<WORD>(v));
    t.push_back(0); // no menu
    t.push_back(0); // the system's dialog class
    t.push_back(0); // no title
    AppendItem(t, WS_CHILD | SS_LEFT, 0, 0, stcWidth, height, stc32);
    AppendItem(t, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, stcWidth + 4, 14, kPreviewWidth, kPreviewHeight,
               static_cast<WORD>(kPreviewPictureId));
    AppendItem(t, WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, stcWidth + 4, 14 + kPreviewHeight + 4, kPreviewWidth,
               12, static_cast<WORD>(kPreviewSizeId));
    return t;
}

void ShowSelection(HWND hook, Preview& preview) {
    std::wstring path(32768, L'\0');
    const LRESULT n = ::SendMessageW(::GetParent(hook), CDM_GETFILEPATH, static_cast<WPARAM>(path.size()),
                                     reinterpret_cast<LPARAM>(path.data()));
    path.resize(n > 0 ? std::wcslen(path.c_str()) : 0);
    preview.picture = Picture();
    std::wstring label;
    if (FileExists(path)) {
        try {
            // Read as the kiosk reads its pictures: the size is checked before anything is decoded.
            preview.picture = Picture::FromFile(path);
            wchar_t text[64];
            std::swprintf(text, 64, L"%d x %d", preview.picture.Width(), preview.picture.Height());
            label = text;
        } catch (const std::exception&) {
            label = L"No preview";
        }
    }
    ::SetDlgItemTextW(hook, kPreviewSizeId, label.c_str());
    ::InvalidateRect(::GetDlgItem(hook, kPreviewPictureId), nullptr, TRUE);
}

void DrawPreview(const DRAWITEMSTRUCT& item, const Preview& preview) {
    ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(COLOR_WINDOW));
    ::FrameRect(item.hDC, &item.rcItem, ::GetSysColorBrush(COLOR_BTNSHADOW));
    RECT inside{item.rcItem.left + 2, item.rcItem.top + 2, item.rcItem.right - 2, item.rcItem.bottom - 2};
    preview.picture.DrawFitted(item.hDC, inside);
}

UINT_PTR CALLBACK PreviewHook(HWND hook, UINT msg, WPARAM, LPARAM lParam) {
    auto* preview = reinterpret_cast<Preview*>(::GetWindowLongPtrW(hook, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        preview = reinterpret_cast<Preview*>(ofn->lCustData);
        ::SetWindowLongPtrW(hook, DWLP_USER, reinterpret_cast<LONG_PTR>(preview));
        preview->font = MakeDialogFont(13, WindowDpi(hook));
        ::SendDlgItemMessageW(hook, kPreviewSizeId, WM_SETFONT, reinterpret_cast<WPARAM>(preview->font.get()), FALSE);
        return 0;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (preview && (header->code == CDN_SELCHANGE || header->code == CDN_FOLDERCHANGE)) {
            try {
                ShowSelection(hook, *preview);
            } catch (const std::exception&) {
                // Out of memory while reading a preview: the dialog goes on without one.
            }
        }
        return 0;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!preview || item->CtlID != static_cast<UINT>(kPreviewPictureId)) return 0;
        DrawPreview(*item, *preview);
        return TRUE;
    }
    default: return 0;
    }
}

} // namespace

std::optional<std::wstring> RunOpenFileDialog(const OpenFileOptions& options) {
    // The template must stay where it is while the dialog runs; the system reads it as a resource
    // that has been loaded, which fixed global memory is.
    const std::vector<WORD> words = PreviewTemplate();
    const SIZE_T bytes = words.size() * sizeof(WORD);
    struct GlobalBlock {
        HGLOBAL handle;
        ~GlobalBlock() {
            if (handle) ::GlobalFree(handle);
        }
    } block{options.picturePreview ? ::GlobalAlloc(GMEM_FIXED, bytes) : nullptr};
    if (block.handle) std::memcpy(block.handle, words.data(), bytes);

    Preview preview;
    std::wstring buffer(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = options.owner;
    ofn.hInstance = static_cast<HINSTANCE>(block.handle);
    ofn.lpstrFilter = options.filter;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = options.folder.empty() ? nullptr : options.folder.c_str();
    ofn.lpstrTitle = options.title;
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING |
                OFN_NOCHANGEDIR;
    if (block.handle) { // without the memory for its part the dialog still works, without a preview
        ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE;
        ofn.lCustData = reinterpret_cast<LPARAM>(&preview);
        ofn.lpfnHook = PreviewHook;
    }
    // The common dialogs are loaded only when a file is chosen.
    using OpenFn = BOOL(WINAPI*)(OPENFILENAMEW*);
    static const auto getOpenFileName = SystemFunction<OpenFn>(L"comdlg32.dll", "GetOpenFileNameW");
    if (!getOpenFileName) throw KioskError(L"The common dialogs library cannot be loaded");
    if (!getOpenFileName(&ofn)) return std::nullopt;
    return std::wstring(buffer.c_str());
}

} // namespace kiosk::win
