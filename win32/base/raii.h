/*
 * Ties each acquired thing to an object whose destructor gives it back, so that early returns and
 * exceptions need no cleanup code. Handles share one move-only template, which takes its empty
 * value and its closing call from a traits struct. Selection, painting and COM start-up have
 * guards that can be neither copied nor moved, while interface pointers may be copied because COM
 * counts their references.
 */
#pragma once
// Owners for handles, COM pointers and BSTRs (VARIANTs: base/variant.h): nothing the kiosk acquires may leak.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <utility>

namespace kiosk::win {

template <typename T, typename Traits>
class UniqueResource {
public:
    UniqueResource() = default;
    explicit UniqueResource(T value) : value_(value) {}
    ~UniqueResource() { reset(); }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(std::exchange(other.value_, Traits::invalid())) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        // The source is emptied before the old value here is closed, so a value never has two
        // owners.
        if (this != &other) reset(std::exchange(other.value_, Traits::invalid()));
        return *this;
    }
    // Closes what is held, then takes over `value`. It must not be the value already held, which
    // would be closed and then kept.
    void reset(T value = Traits::invalid()) {
        if (value_ != Traits::invalid()) Traits::close(value_);
        value_ = value;
    }
    T get() const { return value_; }
    // Gives the value up without closing it; from here on the caller has to.
    T release() { return std::exchange(value_, Traits::invalid()); }
    explicit operator bool() const { return value_ != Traits::invalid(); }

private:
    T value_ = Traits::invalid();
};

struct HandleTraits {
    static HANDLE invalid() { return nullptr; }
    static void close(HANDLE h) { ::CloseHandle(h); }
};
// CreateFileW reports failure with INVALID_HANDLE_VALUE, not null. Held in a UniqueHandle, a
// failed open would count as a handle.
struct FileHandleTraits {
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { ::CloseHandle(h); }
};
struct RegKeyTraits {
    static HKEY invalid() { return nullptr; }
    static void close(HKEY h) { ::RegCloseKey(h); }
};
// DeleteObject fails while the object is still selected into a device context, so a SelectGuard
// using it has to end first.
struct GdiObjectTraits {
    static HGDIOBJ invalid() { return nullptr; }
    static void close(HGDIOBJ h) { ::DeleteObject(h); }
};
// DestroyWindow works only on the thread that created the window, so the owner must be reset or
// destroyed there.
struct WindowTraits {
    static HWND invalid() { return nullptr; }
    static void close(HWND h) { ::DestroyWindow(h); }
};

using UniqueHandle = UniqueResource<HANDLE, HandleTraits>;
using UniqueFile = UniqueResource<HANDLE, FileHandleTraits>;
using UniqueRegKey = UniqueResource<HKEY, RegKeyTraits>;
using UniqueGdiObject = UniqueResource<HGDIOBJ, GdiObjectTraits>;
using UniqueWindow = UniqueResource<HWND, WindowTraits>;

struct MemoryDcTraits {
    static HDC invalid() { return nullptr; }
    static void close(HDC h) { ::DeleteDC(h); }
};
// A memory device context of CreateCompatibleDC.
using UniqueDc = UniqueResource<HDC, MemoryDcTraits>;

// Selects an object into a device context and puts the previous one back on leaving the scope,
// so that the object can be deleted and the context is never left holding it.
class SelectGuard {
public:
    // A null object selects nothing, and the destructor then leaves the context alone.
    SelectGuard(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? ::SelectObject(dc, object) : nullptr) {}
    ~SelectGuard() {
        if (old_) ::SelectObject(dc_, old_);
    }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// BeginPaint .. EndPaint.
class PaintGuard {
public:
    explicit PaintGuard(HWND hwnd) : hwnd_(hwnd) { dc_ = ::BeginPaint(hwnd, &ps_); }
    ~PaintGuard() { ::EndPaint(hwnd_, &ps_); }
    PaintGuard(const PaintGuard&) = delete;
    PaintGuard& operator=(const PaintGuard&) = delete;
    HDC dc() const { return dc_; }
    const RECT& rect() const { return ps_.rcPaint; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC dc_ = nullptr;
};

// COM on a worker thread (multithreaded apartment) for the guard's life.
class ComThread {
public:
    // S_FALSE (COM already started on this thread) counts as success and needs its CoUninitialize
    // too. A failure, such as another apartment model already chosen, must not be balanced.
    ComThread() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~ComThread() {
        if (ok_) ::CoUninitialize();
    }
    ComThread(const ComThread&) = delete;
    ComThread& operator=(const ComThread&) = delete;

private:
    bool ok_;
};

// Owning COM interface pointer.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // With `addRef` false the pointer adopts a reference the caller already holds; otherwise it
    // adds its own.
    explicit ComPtr(T* p, bool addRef = true) : p_(p) { if (p_ && addRef) p_->AddRef(); }
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // Taken by value: the parameter already holds its own reference, and after the swap it
    // releases the old pointer. Assigning a pointer to itself therefore works.
    ComPtr& operator=(ComPtr o) noexcept { std::swap(p_, o.p_); return *this; }
    // The member is null before Release runs, so code reached from that call finds this pointer
    // empty.
    void reset() { if (p_) std::exchange(p_, nullptr)->Release(); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what is held first.
    T** put() { reset(); return &p_; }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    template <typename U>
    HRESULT As(ComPtr<U>& out) const { return p_ ? p_->QueryInterface(__uuidof(U), out.put_void()) : E_POINTER; }
    T* detach() { return std::exchange(p_, nullptr); }

private:
    T* p_ = nullptr;
};

// Owning BSTR.
class Bstr {
public:
    Bstr() = default;
    // The length is passed along, so embedded NULs survive; str() reads it back with SysStringLen.
    explicit Bstr(const std::wstring& s) : b_(::SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Bstr() { ::SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    BSTR get() const { return b_; }
    BSTR* put() { ::SysFreeString(b_); b_ = nullptr; return &b_; }
    BSTR detach() { return std::exchange(b_, nullptr); }
    std::wstring str() const { return b_ ? std::wstring(b_, ::SysStringLen(b_)) : std::wstring(); }

private:
    BSTR b_ = nullptr;
};

} // namespace kiosk::win
