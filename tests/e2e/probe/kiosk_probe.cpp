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
//   KioskProbe send CLASS MSG WPARAM LPARAM
//                                 sends a message (numbers decimal or 0x-hexadecimal) to the
//                                 top-level window of that class, as Windows would; prints the result
//   KioskProbe resize WIDTH HEIGHT changes the primary display's resolution (ChangeDisplaySettingsEx);
//                                 prints its result code and the screen size after it
//   KioskProbe watch CLASSES SECONDS [STOPFILE]
//                                 keeps looking (every 20 ms) at the visible top-level windows of
//                                 the classes (comma-separated) and prints one JSON line for each
//                                 change, until SECONDS have passed or STOPFILE exists (see Watch)
//   KioskProbe reader CLASS [invoke] [until NAME SECONDS] [afterwards SECONDS]
//                                 reads the accessible tree of the top-level window of that class
//                                 from this process, as a screen reader does, and prints it; with
//                                 "invoke" does the call button's default action; with "until"
//                                 waits for name-change events until the button has that name;
//                                 with "afterwards" keeps the object until the window is gone and
//                                 asks it once more (see Reader)
//   KioskProbe keys CLASS VK COUNT  posts a key held down to the top-level window of that class:
//                                 one press, COUNT - 1 auto-repeats (the previous-state bit set, as
//                                 Windows sends a held key), one release
#include <windows.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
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

// The window's text from the system's copy, without sending the window a message (a watch must
// never wait for the kiosk's thread).
std::wstring StoredTextOf(HWND h) {
    wchar_t buf[4096] = {};
    ::InternalGetWindowText(h, buf, 4096);
    return buf;
}

std::string Describe(HWND h, bool askWindow = true) {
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
    return head + std::string(extra) + "\"class\": " + Json(ClassOf(h)) + ", \"title\": " + Json(askWindow ? TextOf(h) : StoredTextOf(h));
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


// ---- watch: one observer process for windows that live only a moment

std::vector<std::wstring> SplitClasses(const std::wstring& list) {
    std::vector<std::wstring> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(L',', start);
        const std::wstring part = list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        if (!part.empty()) out.push_back(part);
        if (comma == std::wstring::npos) return out;
        start = comma + 1;
    }
}

struct WatchScan {
    const std::vector<std::wstring>* classes;
    std::vector<HWND> found;
};

BOOL CALLBACK ScanTop(HWND h, LPARAM lp) {
    auto* scan = reinterpret_cast<WatchScan*>(lp);
    if (!::IsWindowVisible(h)) return TRUE;
    const std::wstring cls = ClassOf(h);
    for (const auto& wanted : *scan->classes)
        if (cls == wanted) scan->found.push_back(h);
    return TRUE;
}

// What a look can tell without sending the window a message; a change of it prints the window again.
std::string WatchKey(HWND h) {
    RECT r{};
    ::GetWindowRect(h, &r);
    const LONG_PTR ex = ::GetWindowLongPtrW(h, GWL_EXSTYLE);
    BYTE alpha = 255;
    DWORD flags = 0;
    int alphaValue = -1;
    if ((ex & WS_EX_LAYERED) && ::GetLayeredWindowAttributes(h, nullptr, &alpha, &flags))
        alphaValue = (flags & LWA_ALPHA) ? alpha : 255;
    char key[160];
    std::snprintf(key, sizeof key, "%ld,%ld,%ld,%ld,%lld,%lld,%d,%llu", r.left, r.top, r.right, r.bottom,
                  static_cast<long long>(ex), static_cast<long long>(::GetWindowLongPtrW(h, GWL_STYLE)), alphaValue,
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(::GetWindow(h, GW_OWNER))));
    return key;
}

// Lines: {"event": "start" | "foreground" | "gone" | "shown" | "changed" | "end", "t": ms since the
// watch began, "tick": GetTickCount64() at the end of the look, "prev": that of the look before, ...}.
// A change happened between "prev" and "tick"; the lines of one look come in the order above. "shown" and "changed" carry the window's description (as "windows"
// prints it), "gone" its hwnd and class (destroyed or hidden), "foreground" the class of the
// foreground window, "end" why it ended and the longest time between two looks ("maxGapMs", which
// tells how much the observer itself was held up).
int Watch(const std::vector<std::wstring>& classes, double seconds, const std::wstring& stopFile) {
    const ULONGLONG begin = ::GetTickCount64();
    const ULONGLONG deadline = begin + static_cast<ULONGLONG>(seconds * 1000);
    ULONGLONG prev = begin;
    ULONGLONG maxGap = 0;
    unsigned long looks = 0;
    auto head = [&](const char* event, ULONGLONG now) {
        char text[160];
        std::snprintf(text, sizeof text, "{\"event\": \"%s\", \"t\": %llu, \"tick\": %llu, \"prev\": %llu", event,
                      now - begin, now, prev);
        return std::string(text);
    };
    std::string classList;
    for (const auto& c : classes) classList += (classList.empty() ? "" : ", ") + Json(c);
    std::printf("%s, \"classes\": [%s]}\n", head("start", begin).c_str(), classList.c_str());
    std::fflush(stdout);

    std::map<HWND, std::pair<std::wstring, std::string>> live; // hwnd -> class, key
    std::wstring foreground = L"\x01";                        // nothing printed yet
    const char* reason = "timeout";
    for (;;) {
        WatchScan scan{&classes, {}};
        ::EnumWindows(ScanTop, reinterpret_cast<LPARAM>(&scan));
        HWND fg = ::GetForegroundWindow();
        // Taken after the look: what it saw was so at this tick (a window it found gone went
        // before it, a window it found went after the look before, at "prev").
        const ULONGLONG now = ::GetTickCount64();
        maxGap = std::max(maxGap, now - prev);
        ++looks;
        const std::wstring fgClass = fg ? ClassOf(fg) : L"";
        if (fgClass != foreground) {
            foreground = fgClass;
            std::printf("%s, \"class\": %s}\n", head("foreground", now).c_str(), Json(fgClass).c_str());
        }
        for (auto it = live.begin(); it != live.end();) {
            if (std::find(scan.found.begin(), scan.found.end(), it->first) == scan.found.end()) {
                std::printf("%s, \"hwnd\": %llu, \"class\": %s}\n", head("gone", now).c_str(),
                            static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(it->first)),
                            Json(it->second.first).c_str());
                it = live.erase(it);
            } else {
                ++it;
            }
        }
        for (HWND h : scan.found) {
            const std::string key = WatchKey(h);
            const auto known = live.find(h);
            if (known != live.end() && known->second.second == key) continue;
            const char* event = known == live.end() ? "shown" : "changed";
            live[h] = {ClassOf(h), key};
            std::printf("%s, %s}\n", head(event, now).c_str(), Describe(h, false).substr(1).c_str());
        }
        std::fflush(stdout);
        prev = now;
        if (!stopFile.empty() && ::GetFileAttributesW(stopFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
            reason = "stopped";
            break;
        }
        if (now >= deadline) break;
        ::Sleep(20);
    }
    const ULONGLONG now = ::GetTickCount64();
    std::printf("%s, \"reason\": \"%s\", \"looks\": %lu, \"maxGapMs\": %llu}\n", head("end", now).c_str(), reason,
                looks, maxGap);
    std::fflush(stdout);
    return 0;
}


// ---- reader: the accessible tree, from another process

// The documented identifier; MinGW-w64's import library has another value for IID_IAccessible.
const GUID kIidAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

std::string Hr(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "\"0x%08lX\"", static_cast<unsigned long>(hr));
    return text;
}

VARIANT ChildId(LONG id) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::string BstrJson(BSTR b) {
    std::string out = b ? Json(std::wstring(b, ::SysStringLen(b))) : "null";
    ::SysFreeString(b);
    return out;
}

// One element of the tree: {"id", "role", "state", "name", "value", "defaultAction", "location"}.
std::string Element(IAccessible* acc, LONG id) {
    const VARIANT child = ChildId(id);
    VARIANT role, state;
    ::VariantInit(&role);
    ::VariantInit(&state);
    const HRESULT roleHr = acc->get_accRole(child, &role);
    acc->get_accState(child, &state);
    BSTR name = nullptr, value = nullptr, action = nullptr;
    const HRESULT nameHr = acc->get_accName(child, &name);
    acc->get_accValue(child, &value);
    acc->get_accDefaultAction(child, &action);
    LONG l = 0, t = 0, w = 0, h = 0;
    acc->accLocation(&l, &t, &w, &h, child);
    char head[200];
    std::snprintf(head, sizeof head, "{\"id\": %ld, \"role\": %ld, \"state\": %ld, \"location\": [%ld, %ld, %ld, %ld], ",
                  id, role.vt == VT_I4 ? role.lVal : -1, state.vt == VT_I4 ? state.lVal : -1, l, t, w, h);
    ::VariantClear(&role);
    ::VariantClear(&state);
    return head + std::string("\"roleHr\": ") + Hr(roleHr) + ", \"nameHr\": " + Hr(nameHr) + ", \"name\": " +
           BstrJson(name) + ", \"value\": " + BstrJson(value) + ", \"defaultAction\": " + BstrJson(action) + "}";
}

std::wstring ButtonName(IAccessible* acc) {
    BSTR name = nullptr;
    if (FAILED(acc->get_accName(ChildId(1), &name)) || !name) return L"";
    std::wstring out(name, ::SysStringLen(name));
    ::SysFreeString(name);
    return out;
}

struct NameEvents {
    HWND window = nullptr;
    std::vector<std::string> lines;
    bool changed = false;
};
NameEvents g_events;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    if (hwnd != g_events.window || object != OBJID_CLIENT) return;
    char line[160];
    std::snprintf(line, sizeof line, "{\"event\": \"%s\", \"child\": %ld, \"tick\": %llu}",
                  event == EVENT_OBJECT_NAMECHANGE ? "namechange" : "focus", child,
                  static_cast<unsigned long long>(::GetTickCount64()));
    g_events.lines.push_back(line);
    if (event == EVENT_OBJECT_NAMECHANGE && child == 1) g_events.changed = true;
}

// Lines: {"tree": the window's element, "children": [...] (by child identifiers 1..count),
// "enumerated": what AccessibleChildren gave, "count"}; with "invoke" {"invoked": hr}; with
// "until": each event ({"event", "child", "tick"}) and {"until": name, "reached": bool, "name":
// the button's name at the end}; with "afterwards": {"afterwards": hr of get_accName once the window
// is gone}. Exit code 0, 2 (no window or no object), 3 (the name was not reached).
int Reader(const std::wstring& cls, bool invoke, const std::wstring& until, double untilSeconds, double afterwards) {
    HWND top = ::FindWindowW(cls.c_str(), nullptr);
    if (!top) return 2;
    using FromWindowFn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    using ChildrenFn = HRESULT(WINAPI*)(IAccessible*, LONG, LONG, VARIANT*, LONG*);
    HMODULE oleacc = ::LoadLibraryW(L"oleacc.dll");
    const auto fromWindow = reinterpret_cast<FromWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(oleacc, "AccessibleObjectFromWindow")));
    const auto children = reinterpret_cast<ChildrenFn>(
        reinterpret_cast<void*>(::GetProcAddress(oleacc, "AccessibleChildren")));
    if (!fromWindow || !children) return 2;
    // Hooked before anything is invoked, so that no change is missed.
    g_events.window = top;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(top, &pid);
    HWINEVENTHOOK hook = until.empty() ? nullptr
                                       : ::SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_NAMECHANGE, nullptr,
                                                           OnWinEvent, pid, 0, WINEVENT_OUTOFCONTEXT);
    IAccessible* acc = nullptr;
    const HRESULT hr = fromWindow(top, static_cast<DWORD>(OBJID_CLIENT), kIidAccessible, reinterpret_cast<void**>(&acc));
    if (FAILED(hr) || !acc) {
        std::printf("{\"error\": %s}\n", Hr(hr).c_str());
        return 2;
    }
    LONG count = 0;
    acc->get_accChildCount(&count);
    std::string line = "{\"tree\": " + Element(acc, 0) + ", \"count\": " + std::to_string(count) + ", \"children\": [";
    for (LONG i = 1; i <= count && i <= 16; ++i) line += (i > 1 ? ", " : "") + Element(acc, i);
    std::vector<VARIANT> got(static_cast<size_t>(count > 0 && count <= 16 ? count : 1));
    LONG obtained = 0;
    const HRESULT childrenHr = children(acc, 0, static_cast<LONG>(got.size()), got.data(), &obtained);
    line += "], \"enumeratedHr\": " + Hr(childrenHr) + ", \"enumerated\": [";
    for (LONG i = 0; i < obtained; ++i) {
        line += (i ? ", " : "") + std::to_string(got[static_cast<size_t>(i)].vt == VT_I4 ? got[static_cast<size_t>(i)].lVal : -1);
        ::VariantClear(&got[static_cast<size_t>(i)]);
    }
    std::printf("%s]}\n", line.c_str());
    std::fflush(stdout);
    if (invoke) {
        std::printf("{\"invoked\": %s}\n", Hr(acc->accDoDefaultAction(ChildId(1))).c_str());
        std::fflush(stdout);
    }
    int code = 0;
    if (!until.empty()) {
        // Out-of-context events come as messages to this thread: pumped until the button has the
        // name (read again at each change) or the time is up.
        const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(untilSeconds * 1000);
        bool reached = false;
        size_t printed = 0;
        while (!reached && ::GetTickCount64() < deadline) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
            for (; printed < g_events.lines.size(); ++printed) std::printf("%s\n", g_events.lines[printed].c_str());
            std::fflush(stdout);
            if (g_events.changed) {
                g_events.changed = false;
                reached = ButtonName(acc) == until;
            }
        }
        std::printf("{\"until\": %s, \"reached\": %s, \"name\": %s}\n", Json(until).c_str(),
                    reached ? "true" : "false", Json(ButtonName(acc)).c_str());
        code = reached ? 0 : 3;
    }
    if (afterwards > 0) {
        // The kiosk is ended meanwhile (by the test); a call on the object held across its end must
        // fail, not hang and not crash the reader.
        const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(afterwards * 1000);
        while (::IsWindow(top) && ::GetTickCount64() < deadline) ::Sleep(50);
        BSTR name = nullptr;
        const HRESULT late = acc->get_accName(ChildId(1), &name);
        ::SysFreeString(name);
        std::printf("{\"afterwards\": %s, \"windowGone\": %s}\n", Hr(late).c_str(), ::IsWindow(top) ? "false" : "true");
    }
    std::fflush(stdout);
    acc->Release();
    if (hook) ::UnhookWinEvent(hook);
    return code;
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
    if (cmd == L"send" && argc > 5) {
        HWND top = ::FindWindowW(argv[2], nullptr);
        if (!top) return 2;
        const UINT msg = static_cast<UINT>(std::wcstoul(argv[3], nullptr, 0));
        const WPARAM wParam = static_cast<WPARAM>(std::wcstoull(argv[4], nullptr, 0));
        const LPARAM lParam = static_cast<LPARAM>(std::wcstoll(argv[5], nullptr, 0));
        DWORD_PTR result = 0;
        if (!::SendMessageTimeoutW(top, msg, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result)) return 3;
        std::printf("{\"result\": %lld}\n", static_cast<long long>(result));
        return 0;
    }
    if (cmd == L"resize" && argc > 3) {
        DEVMODEW mode{};
        mode.dmSize = sizeof(mode);
        mode.dmPelsWidth = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 0));
        mode.dmPelsHeight = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 0));
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        const LONG r = ::ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
        std::printf("{\"result\": %ld, \"width\": %d, \"height\": %d}\n", r, ::GetSystemMetrics(SM_CXSCREEN),
                    ::GetSystemMetrics(SM_CYSCREEN));
        return r == DISP_CHANGE_SUCCESSFUL ? 0 : 4;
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
    if (cmd == L"watch" && argc > 3) {
        const std::vector<std::wstring> classes = SplitClasses(argv[2]);
        const double seconds = std::wcstod(argv[3], nullptr);
        if (classes.empty() || !(seconds > 0)) return 1;
        return Watch(classes, seconds, argc > 4 ? argv[4] : L"");
    }
    if (cmd == L"keys" && argc > 4) {
        HWND top = ::FindWindowW(argv[2], nullptr);
        if (!top) return 2;
        const auto vk = static_cast<WPARAM>(std::wcstoul(argv[3], nullptr, 0));
        const long count = std::wcstol(argv[4], nullptr, 0);
        const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC)) << 16;
        for (long i = 0; i < count; ++i)
            ::PostMessageW(top, WM_KEYDOWN, vk, 1 | scan | (i > 0 ? (LPARAM{1} << 30) : 0));
        ::PostMessageW(top, WM_KEYUP, vk, 1 | scan | (LPARAM{1} << 30) | (LPARAM{1} << 31));
        return 0;
    }
    if (cmd == L"reader" && argc > 2) {
        bool invoke = false;
        std::wstring until;
        double untilSeconds = 0, afterwards = 0;
        for (int i = 3; i < argc; ++i) {
            const std::wstring a = argv[i];
            if (a == L"invoke") invoke = true;
            else if (a == L"until" && i + 2 < argc) until = argv[++i], untilSeconds = std::wcstod(argv[++i], nullptr);
            else if (a == L"afterwards" && i + 1 < argc) afterwards = std::wcstod(argv[++i], nullptr);
            else return 1;
        }
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        const int code = Reader(argv[2], invoke, until, untilSeconds, afterwards);
        ::CoUninitialize();
        return code;
    }
    std::fprintf(stderr, "usage: KioskProbe windows | children CLASS | press TITLE | minimize CLASS | items CLASS ID | focus CLASS | foreground | figures PID | watch CLASSES SECONDS [STOPFILE] | send CLASS MSG WPARAM LPARAM | resize WIDTH HEIGHT | reader CLASS [invoke] [until NAME SECONDS] [afterwards SECONDS] | keys CLASS VK COUNT\n");
    return 1;
}
