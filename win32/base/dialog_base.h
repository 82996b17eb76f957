#pragma once
// Dialogs built in code: an in-memory template (its window class named after the form), the
// dialog-procedure thunk, and controls placed at 96-dpi design coordinates with anchors, scaled to
// the window's DPI and laid out again when the window is resized or moved to another DPI.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "base/dpi.h"
#include "base/guarded.h"
#include "base/raii.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace kiosk::win {

// How a control follows its parent's client area when that differs from the design size.
enum Anchor : unsigned {
    AnchorLeftTop = 0,
    AnchorRight = 1,   // keeps its distance from the right edge
    AnchorBottom = 2,  // keeps its distance from the bottom edge
    StretchX = 4,      // left edge fixed, right edge keeps its distance from the right edge
};

// The controls of one parent window and where they go.
class ControlLayout {
public:
    // designClient: the parent's client size the coordinates were designed for (96 dpi).
    explicit ControlLayout(SIZE designClient = {0, 0}) : design_(designClient) {}
    void SetDesignClient(SIZE designClient) { design_ = designClient; }

    // Creates a child control of `parent` and remembers its design rectangle and anchors.
    // Every control but a radio button after the first of its group starts a group.
    HWND Add(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id, RECT design,
             unsigned anchors = AnchorLeftTop, DWORD exStyle = 0);
    // The "OK" (default) and "Cancel" buttons of a form, kept at the bottom right.
    void AddOkCancel(HWND parent, RECT ok, RECT cancel);
    // Places every control for the parent's current client size and DPI and gives it the font.
    void Apply(HWND parent, UINT dpi, HFONT font, HFONT boldFont = nullptr) const;
    void MarkBold(HWND control) { bold_.push_back(control); }

private:
    struct Item {
        HWND hwnd;
        RECT design;
        unsigned anchors;
    };
    SIZE design_;
    std::vector<Item> items_;
    std::vector<HWND> bold_;
};

// A dialog whose procedure is a member. Derived classes handle messages in HandleMessage; an error
// that escapes a handler goes to OnError, by default an error box over the dialog.
class DialogBase {
public:
    virtual ~DialogBase() = default;
    HWND Handle() const { return hwnd_; }

protected:
    struct DialogTemplate {
        const wchar_t* className = nullptr; // nullptr: the system's dialog class
        const wchar_t* title = L"";
        DWORD style = 0;
        DWORD exStyle = 0;
    };
    // A sizable modal form over the kiosk: caption, close box, no taskbar button; its window class
    // is the form's name.
    static DialogTemplate ModalFormTemplate(const wchar_t* className, const wchar_t* title);
    // Registers a dialog window class of that name (DefDlgProc underneath), once per process.
    static void RegisterDialogClass(HINSTANCE instance, const wchar_t* className);
    // Runs the dialog modally over `owner`; the result of EndDialog.
    INT_PTR RunModal(HINSTANCE instance, HWND owner, const DialogTemplate& tmpl);
    // Creates the dialog as a child control container (a page) of `parent`.
    HWND CreateChild(HINSTANCE instance, HWND parent, const DialogTemplate& tmpl);

    // Return TRUE when handled, as a dialog procedure does.
    virtual INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnError(const std::wstring& message) noexcept;

    // Runs one reaction to Windows; whatever it throws goes to the dialog's OnError. True when
    // nothing was thrown.
    template <typename F>
    bool Guarded(F&& action) noexcept {
        return Contain(std::forward<F>(action), [this](const std::wstring& message) { OnError(message); });
    }

    HWND hwnd_ = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static std::vector<WORD> BuildTemplate(const DialogTemplate& tmpl);
};

// A top-level form laid out at design pixels: its DPI and fonts, and the messages that size it.
class ScaledForm {
public:
    virtual ~ScaledForm() = default;

protected:
    explicit ScaledForm(SIZE minimum) : minimum_(minimum) {}
    // Takes the window's DPI and makes the fonts for it.
    void StartScaling(HWND form);
    // WM_SIZE lays the form out again; WM_GETMINMAXINFO keeps it at least the minimum size;
    // WM_DPICHANGED moves it to the rectangle the system suggests, makes the fonts anew and lays it
    // out again. True when the message was one of these.
    bool HandleSizing(HWND form, UINT msg, WPARAM wParam, LPARAM lParam);
    // Places the controls for the current size, DPI and fonts.
    virtual void Relayout() = 0;

    UINT dpi_ = 96;
    UniqueGdiObject font_, boldFont_;

private:
    SIZE minimum_;
};

// Keeps a top-level dialog at least this large (design pixels, outer size).
void ApplyMinTrackSize(LPARAM minMaxInfo, SIZE designMinimum, UINT dpi);
// WM_DPICHANGED: moves the dialog to the rectangle the system suggests; the new DPI.
UINT MoveToSuggestedRect(HWND dialog, WPARAM wParam, LPARAM lParam);
// A modal error box over the dialog with one OK button.
void ShowErrorBox(HWND dialog, const std::wstring& message) noexcept;
// Sizes the dialog so that its client area is `designClient` at its DPI, and centres it on the screen.
void SizeClientAndCentre(HWND dialog, SIZE designClient);

} // namespace kiosk::win
