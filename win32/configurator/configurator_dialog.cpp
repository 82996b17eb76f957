/*
 * Runs the configurator as a modal dialog and links its model to the controls. User actions pass
 * through HandleMessage and Command to the model, which reads and changes the controls through the
 * view methods in the second half. The controls sit on five child dialogs that send their commands
 * up to this window, so there is one dispatcher. The page builders fill the shared controls_
 * during Create, and the view methods look windows up in it by field. The model must therefore be
 * set before the dialog runs, and is first called when all pages exist.
 */
#include "configurator/configurator_dialog.h"

#include <commctrl.h>

#include "configurator/hardware_dialog.h"
#include "configurator/log_viewer_window.h"
#include "base/files.h"
#include "base/kiosk_error.h"
#include "system/log_file.h"
#include "configurator/open_file_dialog.h"
#include "system/pictures.h"
#include "base/product.h"
#include "base/system_library.h"

namespace kiosk::win {

namespace {

// The client size, in design pixels, for which the rectangles in Create are written.
constexpr SIZE kDesignClient{701, 561};
constexpr SIZE kMinimumSize{500, 600};
constexpr UINT kWmFormShow = WM_APP + 1;

// The extra character makes room for the terminating NUL, which GetWindowTextW counts in the
// buffer size but not in its result. For "abc" the buffer is 4 and the result 3; the second resize
// cuts the string to what was really copied.
std::wstring WindowText(HWND hwnd) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

} // namespace

ConfiguratorWindow::ConfiguratorWindow(HWND owner) : ScaledForm(kMinimumSize), owner_(owner) {}

ConfiguratorWindow::~ConfiguratorWindow() = default;

// Keeps only the model's address, so the model must outlive the dialog. The result is true only
// for IDOK, which Command gives after the model has accepted the input.
bool ConfiguratorWindow::ShowModal(kiosk::Configurator& model) {
    model_ = &model;
    // The tab control and the up-down button; the common controls are loaded only for this dialog.
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    static const auto initCommonControls = SystemFunction<InitFn>(L"comctl32.dll", "InitCommonControlsEx");
    if (!initCommonControls) throw KioskError(L"The common controls library cannot be loaded");
    // Has to come before the dialog is built: creating a tab or up-down control fails while its
    // window class is not registered.
    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    initCommonControls(&classes);
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    RegisterDialogClass(instance, kConfiguratorClass);
    return RunModal(instance, owner_, ModalFormTemplate(kConfiguratorClass, kiosk::kApplicationTitle)) == IDOK;
}

HWND ConfiguratorWindow::Page::Create(HWND parent) {
    DialogTemplate tmpl;
    tmpl.title = kiosk::kConfigPageCaptions[static_cast<size_t>(index_)]; // names the page for tools
    tmpl.style = WS_CHILD | WS_CLIPSIBLINGS | DS_CONTROL;
    // Lets the Tab key move into the page's controls, as if they were the dialog's own.
    tmpl.exStyle = WS_EX_CONTROLPARENT;
    return CreateChild(::GetModuleHandleW(nullptr), parent, tmpl);
}

INT_PTR ConfiguratorWindow::Page::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: return FALSE; // the focus stays where the configurator puts it
    // Passed on unchanged, so Command sees the same id and notification code as from a direct
    // child.
    case WM_COMMAND: ::SendMessageW(owner_.hwnd_, WM_COMMAND, wParam, lParam); return TRUE;
    // Windows sends WM_DRAWITEM to the parent of an owner-drawn control, which is the page, while
    // the drawing needs the configurator's radio state.
    case WM_DRAWITEM: owner_.DrawLayoutPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    default: return FALSE;
    }
}

// Builds from the outside in: tab control, pages with their controls, the buttons below, then size
// and layout. The model's FormCreate comes last because it may use any view method, and these need
// the controls to exist.
void ConfiguratorWindow::Create() {
    StartScaling(hwnd_);
    layout_.SetDesignClient(kDesignClient);
    tabs_ = layout_.Add(hwnd_, WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | WS_TABSTOP | TCS_FOCUSONBUTTONDOWN, IDC_CFG_TABS, {0, 0, 701, 481}, StretchX);
    // The position is the page's index everywhere: in the captions, in pages_ and in ShowPage,
    // which casts a ConfigPage to it. A new or moved page has to change in all of them alike, as
    // must the loop's count.
    void (*builders[])(PageBuilder&) = {BuildServerPage, BuildViewPage, BuildCallPage, BuildLayoutPage, BuildChatPage};
    for (int i = 0; i < 5; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        // The structure's text field is not const because it also serves for reading items;
        // inserting only reads it.
        item.pszText = const_cast<wchar_t*>(kiosk::kConfigPageCaptions[static_cast<size_t>(i)]);
        ::SendMessageW(tabs_, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        pages_[static_cast<size_t>(i)] = std::make_unique<Page>(*this, i);
        HWND page = pages_[static_cast<size_t>(i)]->Create(hwnd_);
        // Above the tab control, which paints around the pages, and first in the Tab order.
        ::SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        PageBuilder builder(page, pages_[static_cast<size_t>(i)]->Layout(), controls_);
        builders[i](builder);
        // boldNotes only carries the notes from a builder to its page's layout. It is emptied
        // after each page, or the next layout would mark windows that belong to the previous one.
        for (HWND note : controls_.boldNotes) pages_[static_cast<size_t>(i)]->Layout().MarkBold(note);
        controls_.boldNotes.clear();
    }
    hardware_ = layout_.Add(hwnd_, WC_BUTTONW, L"Hardware", BS_PUSHBUTTON | WS_TABSTOP, IDC_CFG_HARDWARE,
                            {16, 510, 145, 545}, AnchorBottom);
    layout_.AddOkCancel(hwnd_, {419, 510, 548, 545}, {556, 510, 685, 545});
    SizeClientAndCentre(hwnd_, kDesignClient);
    Relayout();
    model_->FormCreate(*this);
    ::PostMessageW(hwnd_, kWmFormShow, 0, 0); // once the dialog is on screen
}

// Places the dialog's own controls first, since the pages' area is derived from the tab control's
// new position. That rectangle goes from screen to client coordinates, and TCM_ADJUSTRECT then
// cuts it down to the part inside the tabs.
void ConfiguratorWindow::Relayout() {
    layout_.Apply(hwnd_, dpi_, static_cast<HFONT>(font_.get()));
    if (!tabs_) return;
    RECT area{};
    ::GetWindowRect(tabs_, &area);
    ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&area), 2);
    ::SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    for (auto& page : pages_) {
        // Pages are made one after another, so an entry can still be empty.
        if (!page || !page->Handle()) continue;
        ::SetWindowPos(page->Handle(), nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        page->Layout().Apply(page->Handle(), dpi_, static_cast<HFONT>(font_.get()), static_cast<HFONT>(boldFont_.get()));
    }
}

// TCM_SETCURSEL sends no TCN_SELCHANGE, so the pages are switched here by hand, and calling this
// from that notification cannot loop.
void ConfiguratorWindow::ShowPageIndex(int index) {
    ::SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] && pages_[i]->Handle())
            ::ShowWindow(pages_[i]->Handle(), static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

// Handles a command from the dialog or from one of its pages; false means that nobody here wanted
// it.
bool ConfiguratorWindow::Command(int id, int code) {
    using kiosk::CfgCheck;
    using kiosk::CfgRadio;
    switch (id) {
    case IDOK: // actOKExecute
        // When the model refuses, the dialog stays open with the input as it is.
        if (model_->actOKExecute()) ::EndDialog(hwnd_, IDOK);
        return true;
    case IDCANCEL: ::EndDialog(hwnd_, IDCANCEL); return true; // btnCancelClick: nothing is stored
    case IDC_CFG_HARDWARE: model_->actHardwareExecute(); return true;
    case IDC_CFG_SHOW_LOG: model_->btnShowLogFileClick(); return true;
    default: break;
    }
    // Edit fields also send WM_COMMAND, for instance on each change of text. Those codes stop
    // here, so the ids below stand for clicks only.
    if (code != BN_CLICKED) return false;
    if (id == CheckId(CfgCheck::NotifyManager)) {
        model_->chbNotifyManagerClick();
        return true;
    }
    for (int i = 0; i < 3; ++i) {
        if (id == RadioId(CfgRadio::CallTo, i)) {
            model_->rgCallToClick();
            return true;
        }
        // The id's offset is the layout's index: the first id + 2 checks radio button 2.
        // BM_SETCHECK sends no BN_CLICKED, so the branch below does not run for it; SetRadio
        // redraws the pictures itself.
        if (id == IDC_CFG_LAYOUT_PICTURE_FIRST + i) { // STN_CLICKED has the value of BN_CLICKED
            // A picture chooses its layout like its radio button, and not when a policy holds it.
            if (::IsWindowEnabled(controls_.radio[static_cast<size_t>(CfgRadio::Layout)][static_cast<size_t>(i)]))
                SetRadio(CfgRadio::Layout, i);
            return true;
        }
        if (id == RadioId(CfgRadio::Layout, i)) {
            // The frame colour shows which layout is chosen, so both the old and the new picture
            // need repainting.
            for (HWND picture : controls_.layoutPicture) ::InvalidateRect(picture, nullptr, FALSE);
            return true;
        }
    }
    // Each file row has its own select and clear button, whose ids are computed from the row and
    // the button's part.
    for (const kiosk::FileRowInfo& row : kiosk::kFileRows) {
        if (id == RowId(row.row, IDC_CFG_ROW_SELECT)) {
            model_->btnSelectClick(row.row);
            return true;
        }
        if (id == RowId(row.row, IDC_CFG_ROW_CLEAR)) {
            model_->btnClearClick(row.row);
            return true;
        }
    }
    return false;
}

INT_PTR ConfiguratorWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        // Guarded hands an exception to OnError instead of letting it pass through Windows' dialog
        // code.
        Guarded([&] { Create(); });
        ::SetFocus(controls_.text[static_cast<size_t>(kiosk::CfgText::Server)]);
        // FALSE tells the dialog manager that the focus is already set; TRUE would make it choose
        // a control itself.
        return FALSE;
    case kWmFormShow: Guarded([&] { model_->FormShow(); }); return TRUE;
    case WM_COMMAND: {
        bool handled = false;
        // If Command throws, the assignment never happens and the message counts as not handled.
        Guarded([&] { handled = Command(LOWORD(wParam), HIWORD(wParam)); });
        return handled ? TRUE : FALSE;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == tabs_ && header->code == TCN_SELCHANGE) {
            // TCN_SELCHANGE comes after the change, so the current selection is already the new
            // tab.
            ShowPageIndex(static_cast<int>(::SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
            return TRUE;
        }
        return FALSE;
    }
    default: return HandleSizing(hwnd_, msg, wParam, lParam) ? TRUE : FALSE;
    }
}

void ConfiguratorWindow::DrawLayoutPicture(const DRAWITEMSTRUCT& item) {
    // The three layouts as the call shows them: the operator fills the picture, the kiosk's own
    // view is left out, small in the corner or small in the middle.
    const int index = static_cast<int>(item.CtlID) - IDC_CFG_LAYOUT_PICTURE_FIRST;
    const RECT r = item.rcItem;
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Blue when this picture's layout is the chosen one, grey otherwise.
    UniqueGdiObject frame(::CreateSolidBrush(Radio(kiosk::CfgRadio::Layout) == index ? RGB(0, 120, 215) : RGB(160, 160, 160)));
    UniqueGdiObject remote(::CreateSolidBrush(RGB(38, 50, 64)));
    UniqueGdiObject kiosk(::CreateSolidBrush(RGB(120, 200, 140)));
    ::FillRect(item.hDC, &r, static_cast<HBRUSH>(frame.get()));
    // The frame brush has filled the whole rectangle; painting again 3 pixels further in leaves a
    // border of that width.
    RECT inner{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    ::FillRect(item.hDC, &inner, static_cast<HBRUSH>(remote.get()));
    // The own view is a third of the picture each way. In a 150 x 90 picture at 0,0 it measures 50
    // x 30: in the corner it spans 91..141 by 51..81, which is 6 pixels inside the border, and in
    // the middle 50..100 by 30..60.
    const int kw = w / 3, kh = h / 3;
    RECT own{};
    if (index == 1) own = {inner.right - kw - 6, inner.bottom - kh - 6, inner.right - 6, inner.bottom - 6};
    if (index == 2) own = {r.left + (w - kw) / 2, r.top + (h - kh) / 2, r.left + (w + kw) / 2, r.top + (h + kh) / 2};
    if (index == 1 || index == 2) ::FillRect(item.hDC, &own, static_cast<HBRUSH>(kiosk.get()));
}

// ---------------------------------------------------------------------------------------------
// kiosk::IConfiguratorView

void ConfiguratorWindow::SetText(kiosk::CfgText field, const std::wstring& text) {
    HWND control = controls_.text[static_cast<size_t>(field)];
    ::SetWindowTextW(control, text.c_str());
    // The up-down control keeps a position of its own, which has to follow the text.
    if (field == kiosk::CfgText::ChatDuration && controls_.chatSpin)
        ::SendMessageW(controls_.chatSpin, UDM_SETPOS32, 0,
                       kiosk::NumberFieldValue(text, kiosk::kChatDurationMin, kiosk::kChatDurationMax));
}

std::wstring ConfiguratorWindow::Text(kiosk::CfgText field) { return WindowText(controls_.text[static_cast<size_t>(field)]); }

void ConfiguratorWindow::SetChecked(kiosk::CfgCheck box, bool checked) {
    ::SendMessageW(controls_.check[static_cast<size_t>(box)], BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool ConfiguratorWindow::Checked(kiosk::CfgCheck box) {
    return ::SendMessageW(controls_.check[static_cast<size_t>(box)], BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Sets all three buttons, so the previous choice is cleared as well. An index outside 0..2 leaves
// none checked, which Radio reports as -1.
void ConfiguratorWindow::SetRadio(kiosk::CfgRadio group, int index) {
    const auto& radios = controls_.radio[static_cast<size_t>(group)];
    for (int i = 0; i < 3; ++i)
        ::SendMessageW(radios[static_cast<size_t>(i)], BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
    if (group == kiosk::CfgRadio::Layout)
        for (HWND picture : controls_.layoutPicture) ::InvalidateRect(picture, nullptr, FALSE);
}

int ConfiguratorWindow::Radio(kiosk::CfgRadio group) {
    const auto& radios = controls_.radio[static_cast<size_t>(group)];
    for (int i = 0; i < 3; ++i)
        if (::SendMessageW(radios[static_cast<size_t>(i)], BM_GETCHECK, 0, 0) == BST_CHECKED) return i;
    return -1;
}

void ConfiguratorWindow::SetEnabled(kiosk::CfgText field, bool enabled) {
    ::EnableWindow(controls_.text[static_cast<size_t>(field)], enabled ? TRUE : FALSE);
}

// Shows one panel's controls and hides the other two; an index outside 0..2 hides all three.
void ConfiguratorWindow::ShowCallToPanel(int index) {
    for (int i = 0; i < 3; ++i)
        for (HWND control : controls_.callToPanel[static_cast<size_t>(i)]) ::ShowWindow(control, i == index ? SW_SHOW : SW_HIDE);
}

void ConfiguratorWindow::SetRecommendation(kiosk::FileRow row, const std::wstring& text) {
    ::SetWindowTextW(controls_.recommend[static_cast<size_t>(row)], text.c_str());
}

// Without hardware support the Hardware button stays visible but disabled, while the log button
// disappears.
void ConfiguratorWindow::SetHardwareAvailable(bool available) {
    ::EnableWindow(hardware_, available ? TRUE : FALSE);
    ::ShowWindow(controls_.showLogFile, available ? SW_SHOW : SW_HIDE);
}

void ConfiguratorWindow::ShowPage(kiosk::ConfigPage page) { ShowPageIndex(static_cast<int>(page)); }

// IsWindowVisible also looks at the parents, so a field on a hidden page gets no focus: its page
// has to be shown first. WM_NEXTDLGCTL, unlike a bare SetFocus, keeps the dialog's default button
// in step.
void ConfiguratorWindow::Focus(kiosk::CfgText field) {
    HWND control = controls_.text[static_cast<size_t>(field)];
    if (::IsWindowEnabled(control) && ::IsWindowVisible(control))
        ::SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

// The model's messages take the same way to the user as contained exceptions.
void ConfiguratorWindow::ShowError(const std::wstring& message) { OnError(message); }

void ConfiguratorWindow::ScreenSize(int& width, int& height) {
    width = ::GetSystemMetrics(SM_CXSCREEN);
    height = ::GetSystemMetrics(SM_CYSCREEN);
}

// The filter is a list of description and pattern pairs, each ended by a NUL; the literal's own
// terminator adds the second NUL that closes the list.
std::optional<std::wstring> ConfiguratorWindow::RunPictureDialog(const std::wstring& folder) {
    return RunOpenFileDialog(
        OpenFileOptions{hwnd_, nullptr, L"Portable Network Graphics (*.png)\0*.png\0", folder, true});
}

std::optional<std::wstring> ConfiguratorWindow::RunVideoDialog() {
    return RunOpenFileDialog(
        OpenFileOptions{hwnd_, L"Promo video", L"Audio Video Interleave files (*.avi)\0*.avi\0", {}, false});
}

// Decodes the file for real instead of only looking for it; an exception and an empty picture both
// count as not loadable.
bool ConfiguratorWindow::TestLoadPicture(const std::wstring& path) {
    try {
        return !Picture::FromFile(path).Empty(); // imgTest: loaded as the main window loads, then dropped
    } catch (const std::exception&) {
        return false;
    }
}

// The qualifier is needed: a bare FileExists would find this member and call itself without end.
bool ConfiguratorWindow::FileExists(const std::wstring& path) { return win::FileExists(path); }

std::wstring ConfiguratorWindow::LogFileName() {
    return SessionLogPath();
}

// A failure to open the viewer is reported here and does not reach the calling model code.
void ConfiguratorWindow::ShowLogViewer(const std::wstring& path) {
    try {
        LogViewerWindow(hwnd_).ShowModal(path);
    } catch (const std::exception& e) {
        ShowError(ErrorText(e));
    }
}

// The caller owns the view.
std::unique_ptr<kiosk::IHardwareView> ConfiguratorWindow::CreateHardwareView() {
    return std::make_unique<HardwareWindow>(hwnd_);
}

// Disables one control and explains it once on its page, which is found as the control's parent. A
// null control is ignored, so callers may pass lookups that found nothing.
void ConfiguratorWindow::HoldControl(HWND control, const std::wstring& note) {
    if (!control) return;
    ::EnableWindow(control, FALSE);
    HWND pageWindow = ::GetParent(control);
    for (auto& page : pages_) {
        if (!page || page->Handle() != pageWindow) continue;
        // The note's id doubles as the mark that the page has one: three held radio buttons on a
        // page give three calls but a single note.
        if (!::GetDlgItem(pageWindow, IDC_CFG_POLICY_NOTE))
            page->Layout().Add(pageWindow, WC_STATICW, note, SS_LEFT | SS_NOPREFIX, IDC_CFG_POLICY_NOTE,
                               {8, 427, 685, 445}, StretchX | AnchorBottom);
        return;
    }
}

void ConfiguratorWindow::ShowPolicyHeld(const kiosk::PolicyHeldControls& held, const std::wstring& note) {
    for (kiosk::CfgText field : held.texts) {
        HoldControl(controls_.text[static_cast<size_t>(field)], note);
        // The arrows are a window of their own and would still change the number beside a disabled
        // field.
        if (field == kiosk::CfgText::ChatDuration) HoldControl(controls_.chatSpin, note);
    }
    for (kiosk::CfgCheck box : held.checks) HoldControl(controls_.check[static_cast<size_t>(box)], note);
    for (kiosk::CfgRadio group : held.radios)
        for (HWND radio : controls_.radio[static_cast<size_t>(group)]) HoldControl(radio, note);
    for (kiosk::FileRow row : held.fileRows) {
        // The row table leads from the row to its edit field; the two buttons are then found by id
        // among that field's siblings.
        for (const kiosk::FileRowInfo& info : kiosk::kFileRows) {
            if (info.row != row) continue;
            HWND edit = controls_.text[static_cast<size_t>(info.edit)];
            HoldControl(edit, note);
            for (int part : {IDC_CFG_ROW_SELECT, IDC_CFG_ROW_CLEAR})
                HoldControl(::GetDlgItem(::GetParent(edit), RowId(row, part)), note);
        }
    }
    Relayout(); // places the notes and gives them the font
}

} // namespace kiosk::win
