// The DLL's entry points: class factory, unload check and self-registration.
#include <windows.h>
#include <olectl.h>

#include <new>

#include "control.h"
#include "guids.h"
#include "base/kiosk_error.h"
#include "module.h"

namespace kiosk::sim {

namespace {

// Lets COM load the control from this DLL and registers it for that. DllGetClassObject hands out
// the one static factory, whose CreateInstance builds a SimControl. Counts of live objects and
// server locks decide whether DllCanUnloadNow permits unloading. Registration writes the same keys
// under the machine and user roots through RegKey, which throws on failure. The module handle
// saved by DllMain must be set before the path functions or window creation use it.
HINSTANCE g_instance = nullptr;
// Both counts change through interlocked calls, as COM may use the module from more than one
// thread.
LONG g_objects = 0;
LONG g_locks = 0;

class ClassFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // The factory is static; holding it does not keep the module, LockServer does.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Aggregation is not supported, so an outer object is refused before anything is built.
        if (outer) return CLASS_E_NOAGGREGATION;
        SimControl* control = nullptr;
        // C++ exceptions must not cross the COM boundary, so construction failures become HRESULTs
        // here.
        try {
            control = new SimControl();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const KioskError& e) {
            OutputDebugStringW(e.message().c_str());
            return E_FAIL;
        }
        const HRESULT hr = control->QueryInterface(riid, ppv);
        // Drops the creation reference. On success the caller's reference from QueryInterface
        // remains; if the interface was refused, the object goes away here.
        control->Release();
        return hr;
    }

    STDMETHODIMP LockServer(BOOL lock) override {
        LockModule(lock != FALSE);
        return S_OK;
    }
};

ClassFactory g_factory;

// Owns one open registry key, created if missing. Copying is disabled because two owners would
// close the same handle. If the constructor throws, the destructor does not run, so it only ever
// closes an opened key.
class RegKey {
public:
    RegKey(HKEY root, const std::wstring& path) {
        if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key_,
                            nullptr) != ERROR_SUCCESS)
            throw KioskError(L"Cannot create the registry key " + path);
    }
    ~RegKey() { RegCloseKey(key_); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // A null name writes the key's default value. The size is in bytes and includes the
    // terminator: "Apartment" has 9 characters, so (9 + 1) * 2 = 20 bytes.
    void Set(const wchar_t* name, const std::wstring& value) {
        if (RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) !=
            ERROR_SUCCESS)
            throw KioskError(L"Cannot write a registry value");
    }

private:
    HKEY key_ = nullptr;
};

// The first key or value that cannot be written throws, which ends the work for this root.
void RegisterUnder(HKEY root) {
    const std::wstring classes = L"Software\\Classes\\";
    const std::wstring clsidKey = classes + L"CLSID\\" + kClsidText;
    RegKey(root, clsidKey).Set(nullptr, kDescription);
    {
        RegKey server(root, clsidKey + L"\\InprocServer32");
        server.Set(nullptr, ModulePath());
        // The control relies on window messages and timers, so its objects belong in a
        // single-threaded apartment.
        server.Set(L"ThreadingModel", L"Apartment");
    }
    RegKey(root, clsidKey + L"\\ProgID").Set(nullptr, kProgId);
    // The key has no value; its presence marks the class as a control.
    RegKey(root, clsidKey + L"\\Control");
    // Stored as decimal text, here "131473". It must match SimControl::GetMiscStatus.
    const DWORD misc = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                       OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
    RegKey(root, clsidKey + L"\\MiscStatus").Set(nullptr, std::to_wstring(misc));
    RegKey(root, classes + kProgId).Set(nullptr, kDescription);
    RegKey(root, classes + kProgId + L"\\CLSID").Set(nullptr, kClsidText);
}

// Results are ignored, so keys that are absent or may not be deleted do not stop the rest.
void UnregisterUnder(HKEY root) {
    const std::wstring classes = L"Software\\Classes\\";
    RegDeleteTreeW(root, (classes + L"CLSID\\" + kClsidText).c_str());
    RegDeleteKeyW(root, (classes + L"CLSID\\" + kClsidText).c_str());
    RegDeleteTreeW(root, (classes + kProgId).c_str());
    RegDeleteKeyW(root, (classes + kProgId).c_str());
}

} // namespace

HINSTANCE ModuleInstance() { return g_instance; }

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(g_instance, path.data(), static_cast<DWORD>(path.size()));
        // A length equal to the buffer size means the path was cut off, so the buffer doubles, 260
        // to 520 and so on, until it fits. A failed call returns 0 and gives an empty path.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring ModuleFolder() {
    std::wstring path = ModulePath();
    const size_t slash = path.find_last_of(L"\\/");
    // Without a separator, as with an empty path, the current folder stands in.
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

void ObjectCreated() { InterlockedIncrement(&g_objects); }
void ObjectDestroyed() { InterlockedDecrement(&g_objects); }
void LockModule(bool lock) {
    if (lock)
        InterlockedIncrement(&g_locks);
    else
        InterlockedDecrement(&g_locks);
}

} // namespace kiosk::sim

using namespace kiosk::sim;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        UnregisterWindowClasses();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

// Factory references are not counted, so a host that holds just the factory must call LockServer
// to keep the DLL loaded.
STDAPI DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }

// Registers under HKLM and HKCU; succeeds when at least the per-user registration was written
// (a user without rights on HKLM still gets a working registration).
STDAPI DllRegisterServer() {
    bool machine = true;
    bool user = true;
    // Each root has its own try block, so a refusal for the machine does not prevent the attempt
    // for the user.
    try {
        RegisterUnder(HKEY_LOCAL_MACHINE);
    } catch (const kiosk::KioskError&) {
        machine = false;
    }
    try {
        RegisterUnder(HKEY_CURRENT_USER);
    } catch (const kiosk::KioskError&) {
        user = false;
    }
    return user || machine ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() {
    UnregisterUnder(HKEY_LOCAL_MACHINE);
    UnregisterUnder(HKEY_CURRENT_USER);
    // Succeeds even when nothing was registered, so it can be repeated.
    return S_OK;
}
