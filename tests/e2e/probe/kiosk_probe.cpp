// KioskProbe: what the end-to-end tests cannot see through X.
//   KioskProbe windows            one JSON line per visible top-level window, with its texts
//   KioskProbe children CLASS     the child windows of the top-level window of that class
//   KioskProbe press TITLE        answers the message box of that title with OK
//   KioskProbe minimize CLASS     minimises the top-level window of that class
//   KioskProbe items CLASS ID     the entries of a drop-down list in the top-level window of that class
//   KioskProbe focus CLASS        the window that has the keyboard focus in the thread of that window
//   KioskProbe foreground         the classes of the foreground window and of the keyboard focus
//   KioskProbe figures PID        handles (from the system handle table: Wine answers 0 to the
//                                 usual calls), windows and committed bytes of that process
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string Json(const std::wstring& w) {
    std::string out = "\"";
    for (char c : Utf8(w)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::wstring ClassOf(HWND h) {
    wchar_t buf[256] = {};
    ::GetClassNameW(h, buf, 256);
    return buf;
}

std::wstring TextOf(HWND h) {
    wchar_t buf[4096] = {};
    ::SendMessageTimeoutW(h, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
    return buf;
}

// A check box or radio button that is ticked (buttons answer BM_GETCHECK across processes).
bool Checked(HWND h) {
    if (ClassOf(h) != L"Button") return false;
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(h, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
    return result == BST_CHECKED;
}

std::string Describe(HWND h) {
    RECT r{};
    ::GetWindowRect(h, &r);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    const LONG_PTR ex = ::GetWindowLongPtrW(h, GWL_EXSTYLE);
    const LONG_PTR style = ::GetWindowLongPtrW(h, GWL_STYLE);
    BYTE alpha = 255;
    DWORD layeredFlags = 0;
    int alphaValue = -1; // not layered
    if ((ex & WS_EX_LAYERED) && ::GetLayeredWindowAttributes(h, nullptr, &alpha, &layeredFlags))
        alphaValue = (layeredFlags & LWA_ALPHA) ? alpha : 255;
    char extra[160];
    std::snprintf(extra, sizeof extra, "\"alpha\": %d, \"exstyle\": %lld, \"owner\": %llu, ", alphaValue,
                  static_cast<long long>(ex),
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(::GetWindow(h, GW_OWNER))));
    char head[512];
    std::snprintf(head, sizeof head,
                  "{\"hwnd\": %llu, \"pid\": %lu, \"rect\": [%ld, %ld, %ld, %ld], \"visible\": %s, \"topmost\": %s, "
                  "\"caption\": %s, \"iconic\": %s, \"id\": %d, \"enabled\": %s, \"checked\": %s, ",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)), pid, r.left, r.top, r.right,
                  r.bottom, ::IsWindowVisible(h) ? "true" : "false", (ex & WS_EX_TOPMOST) ? "true" : "false",
                  (style & WS_CAPTION) == WS_CAPTION ? "true" : "false", ::IsIconic(h) ? "true" : "false",
                  (style & WS_CHILD) ? ::GetDlgCtrlID(h) : 0, ::IsWindowEnabled(h) ? "true" : "false",
                  Checked(h) ? "true" : "false");
    return head + std::string(extra) + "\"class\": " + Json(ClassOf(h)) + ", \"title\": " + Json(TextOf(h));
}

BOOL CALLBACK CollectChild(HWND h, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return TRUE;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> list;
    ::EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&list));
    return list;
}

BOOL CALLBACK PrintTop(HWND h, LPARAM) {
    if (!::IsWindowVisible(h)) return TRUE;
    std::string line = Describe(h) + ", \"texts\": [";
    bool first = true;
    for (HWND c : Children(h)) {
        if (ClassOf(c) != L"Static") continue;
        std::wstring t = TextOf(c);
        if (t.empty()) continue;
        line += (first ? "" : ", ") + Json(t);
        first = false;
    }
    std::printf("%s]}\n", line.c_str());
    return TRUE;
}

HWND FindBox(const std::wstring& title) {
    for (HWND h = ::FindWindowW(L"#32770", title.c_str()); h; h = ::FindWindowExW(nullptr, h, L"#32770", title.c_str()))
        if (::IsWindowVisible(h)) return h;
    return nullptr;
}

unsigned long HandleCount(DWORD pid) {
    struct Entry {
        USHORT process;
        USHORT creator;
        UCHAR type;
        UCHAR flags;
        USHORT handle;
        PVOID object;
        ACCESS_MASK access;
    };
    struct Table {
        ULONG count;
        Entry entries[1];
    };
    using Query = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    std::vector<unsigned char> buffer(4 << 20);
    ULONG needed = 0;
    if (!query || query(16 /* SystemHandleInformation */, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) != 0)
        return 0;
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    unsigned long count = 0;
    for (ULONG i = 0; i < table->count; ++i) count += table->entries[i].process == static_cast<USHORT>(pid) ? 1 : 0;
    return count;
}

struct WindowTally {
    DWORD pid;
    unsigned long count;
};

BOOL CALLBACK TallyWindow(HWND h, LPARAM lp) {
    auto* tally = reinterpret_cast<WindowTally*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    if (pid == tally->pid) tally->count += 1 + static_cast<unsigned long>(Children(h).size());
    return TRUE;
}

unsigned long long CommittedBytes(DWORD pid) {
    struct Counters { // PROCESS_MEMORY_COUNTERS_EX
        DWORD cb;
        DWORD PageFaultCount;
        SIZE_T PeakWorkingSetSize, WorkingSetSize, QuotaPeakPagedPoolUsage, QuotaPagedPoolUsage,
            QuotaPeakNonPagedPoolUsage, QuotaNonPagedPoolUsage, PagefileUsage, PeakPagefileUsage, PrivateUsage;
    };
    using Get = BOOL(WINAPI*)(HANDLE, Counters*, DWORD);
    const auto get = reinterpret_cast<Get>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "K32GetProcessMemoryInfo")));
    HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process || !get) return 0;
    Counters c{};
    c.cb = sizeof c;
    const BOOL ok = get(process, &c, sizeof c);
    ::CloseHandle(process);
    return ok ? c.PrivateUsage : 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring cmd = argc > 1 ? argv[1] : L"";
    if (cmd == L"windows") {
        ::EnumWindows(PrintTop, 0);
        return 0;
    }
    if (cmd == L"children" && argc > 2) {
        HWND top = ::FindWindowW(argv[2], nullptr);
        if (!top) return 2;
        for (HWND c : Children(top)) {
            HWND parent = ::GetParent(c);
            std::printf("%s, \"parent\": %llu}\n", Describe(c).c_str(),
                        static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(parent)));
        }
        return 0;
    }
    if (cmd == L"press" && argc > 2) {
        HWND box = FindBox(argv[2]);
        if (!box) return 2;
        HWND ok = ::GetDlgItem(box, IDOK);
        if (ok) ::PostMessageW(ok, BM_CLICK, 0, 0);
        else ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    if (cmd == L"minimize" && argc > 2) {
        HWND top = ::FindWindowW(argv[2], nullptr);
        if (!top) return 2;
        ::ShowWindowAsync(top, SW_MINIMIZE);
        return 0;
    }
    if (cmd == L"items" && argc > 3) {
        HWND top = ::FindWindowW(argv[2], nullptr);
        HWND list = nullptr;
        const int id = _wtoi(argv[3]);
        for (HWND c : Children(top ? top : ::GetDesktopWindow()))
            if (top && ::GetDlgCtrlID(c) == id) list = c;
        if (!list) return 2;
        DWORD_PTR count = 0, selected = 0;
        ::SendMessageTimeoutW(list, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count);
        ::SendMessageTimeoutW(list, CB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, 2000, &selected);
        std::string line = "{\"selected\": " + std::to_string(static_cast<long long>(static_cast<LRESULT>(selected))) +
                           ", \"items\": [";
        for (DWORD_PTR i = 0; i < count; ++i) {
            wchar_t buf[1024] = {};
            ::SendMessageTimeoutW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, nullptr);
            line += (i ? ", " : "") + Json(buf);
        }
        std::printf("%s]}\n", line.c_str());
        return 0;
    }
    if (cmd == L"focus" && argc > 2) {
        HWND top = ::FindWindowW(argv[2], nullptr);
        if (!top) return 2;
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(top, nullptr), &info) || !info.hwndFocus) return 2;
        std::printf("%s}\n", Describe(info.hwndFocus).c_str());
        return 0;
    }
    if (cmd == L"foreground") {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        ::GetGUIThreadInfo(0, &info);
        HWND fg = ::GetForegroundWindow();
        std::printf("{\"foreground\": %s, \"focus\": %s}\n", Json(fg ? ClassOf(fg) : L"").c_str(),
                    Json(info.hwndFocus ? ClassOf(info.hwndFocus) : L"").c_str());
        return 0;
    }
    if (cmd == L"figures" && argc > 2) {
        const DWORD pid = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 0));
        WindowTally tally{pid, 0};
        ::EnumWindows(TallyWindow, reinterpret_cast<LPARAM>(&tally));
        std::printf("{\"handles\": %lu, \"windows\": %lu, \"committed\": %llu}\n", HandleCount(pid), tally.count,
                    CommittedBytes(pid));
        return 0;
    }
    std::fprintf(stderr, "usage: KioskProbe windows | children CLASS | press TITLE | minimize CLASS | items CLASS ID | focus CLASS | foreground | figures PID\n");
    return 1;
}
