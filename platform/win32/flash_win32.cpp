// The Flash control hosted through the system's atl.dll; its members are
// called through IDispatch by name.
#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <string>

#include "platform/flash_api.h"

namespace platform {
namespace {

using AtlAxWinInitFn = BOOL(WINAPI*)();
using AtlAxCreateControlFn = HRESULT(WINAPI*)(LPCOLESTR, HWND, IStream*, IUnknown**);
using AtlAxGetControlFn = HRESULT(WINAPI*)(HWND, IUnknown**);

// These three entries are null until LoadAtlHostEntries fills them. The library is never unloaded,
// because the pointers lead into its code. The order of use is LoadAtlHostEntries, InitAtlHost,
// then CreateHostedFlashControl.
AtlAxWinInitFn AxWinInit = nullptr;
AtlAxCreateControlFn AxCreateControl = nullptr;
AtlAxGetControlFn AxGetControl = nullptr;

// Converts text from the system code page to UTF-16. The limit counts the terminator, so a limit
// of 64 takes up to 63 characters; longer text makes the conversion fail and gives an empty
// string, not a cut one. "Play" yields n = 5 and is resized to 4, as the terminator does not
// belong to the string's length.
std::wstring Wide(const char* text, int limit) {
    std::wstring out(static_cast<size_t>(limit) + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), limit);
    out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return out;
}

IDispatch* Dispatch(FlashControlHandle control) { return reinterpret_cast<IDispatch*>(control); }

// Every use of a control's member ends up here: the name is first turned into a dispatch id, then
// invoked with the given kind. A null control gives E_POINTER, so callers need no check of their
// own. The caller keeps ownership of the arguments and must clear the result.
HRESULT Call(FlashControlHandle control, const wchar_t* name, WORD kind, VARIANT* args, UINT count,
             VARIANT* result) {
    IDispatch* d = Dispatch(control);
    if (d == nullptr) return E_POINTER;
    auto* names = const_cast<LPOLESTR>(name);
    DISPID id = 0;
    HRESULT hr = d->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // Automation requires the new value of a property put to be passed as a named argument with
    // this special id; other kinds pass no named arguments.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{args, kind == DISPATCH_PROPERTYPUT ? &named : nullptr, count,
                      kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, nullptr, nullptr);
}

// Reads a member without arguments as a 32-bit integer. The value is written only on success.
bool GetInt(FlashControlHandle control, const wchar_t* name, WORD kind, int32_t* value) {
    VARIANT result;
    VariantInit(&result);
    if (FAILED(Call(control, name, kind, nullptr, 0, &result))) return false;
    // The control may answer with another numeric type, so the result is converted in place before
    // lVal is read.
    const bool ok = SUCCEEDED(VariantChangeType(&result, &result, 0, VT_I4));
    if (ok) *value = result.lVal;
    VariantClear(&result);
    return ok;
}

}  // namespace

bool LoadAtlHostEntries() {
    char path[MAX_PATH + 16];
    const UINT n = GetSystemDirectoryA(path, MAX_PATH);
    // When the buffer is too small, the call returns the size it needs and not a length. A valid n
    // is at most 259, and the 16 spare bytes hold the 8 characters of "\atl.dll" and the
    // terminator.
    if (n == 0 || n >= MAX_PATH) return false;
    // The full path keeps LoadLibrary from searching other folders for a file of this name.
    std::strcat(path, "\\atl.dll");
    HMODULE atl = LoadLibraryA(path);
    if (atl == nullptr) return false;
    AxWinInit = reinterpret_cast<AtlAxWinInitFn>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
    AxCreateControl =
        reinterpret_cast<AtlAxCreateControlFn>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxCreateControl")));
    AxGetControl =
        reinterpret_cast<AtlAxGetControlFn>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxGetControl")));
    return AxWinInit != nullptr && AxCreateControl != nullptr && AxGetControl != nullptr;
}

bool InitAtlHost() { return AxWinInit != nullptr && AxWinInit() != FALSE; }

// Creates the control inside the window and returns its IDispatch pointer, or 0 if a step fails.
// The handle carries one reference, which the caller gives back through ReleaseHostedFlashControl.
FlashControlHandle CreateHostedFlashControl(WindowHandle window, const char* classIdText,
                                            const char* interfaceIdText) {
    if (AxCreateControl == nullptr || AxGetControl == nullptr) return 0;
    const HWND host = reinterpret_cast<HWND>(window);
    const std::wstring classId = Wide(classIdText, 64);
    // The class id is passed as text. No container or control pointer is requested here; the
    // control is fetched from the window in the next step.
    if (FAILED(AxCreateControl(classId.c_str(), host, nullptr, nullptr))) return 0;
    IUnknown* unknown = nullptr;
    if (FAILED(AxGetControl(host, &unknown)) || unknown == nullptr) return 0;
    IID iid;
    std::wstring iidText = Wide(interfaceIdText, 64);
    IUnknown* flash = nullptr;
    HRESULT hr = IIDFromString(iidText.data(), &iid);
    if (SUCCEEDED(hr)) hr = unknown->QueryInterface(iid, reinterpret_cast<void**>(&flash));
    // Each interface is released as soon as the next one has been obtained, since a successful
    // QueryInterface adds a reference of its own. In the end only the one on dispatch remains.
    unknown->Release();
    if (FAILED(hr) || flash == nullptr) return 0;
    // The interface is dual: its IDispatch half serves every member by name.
    IDispatch* dispatch = nullptr;
    hr = flash->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    flash->Release();
    return SUCCEEDED(hr) ? reinterpret_cast<FlashControlHandle>(dispatch) : 0;
}

bool PutFlashMovie(FlashControlHandle control, const char* path) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    // The variant owns this string, and VariantClear frees it after the call. The limit of 261
    // leaves room for 260 characters.
    arg.bstrVal = SysAllocString(Wide(path, 261).c_str());
    const HRESULT hr = Call(control, L"Movie", DISPATCH_PROPERTYPUT, &arg, 1, nullptr);
    VariantClear(&arg);
    return SUCCEEDED(hr);
}

bool GetFlashTotalFrames(FlashControlHandle control, int32_t* frames) {
    return GetInt(control, L"TotalFrames", DISPATCH_PROPERTYGET, frames);
}

bool PlayFlashMovie(FlashControlHandle control) {
    return SUCCEEDED(Call(control, L"Play", DISPATCH_METHOD, nullptr, 0, nullptr));
}

// The return value tells whether the property could be read; the answer itself goes to playing. A
// result that is not a boolean counts as not playing.
bool GetFlashPlaying(FlashControlHandle control, bool* playing) {
    VARIANT result;
    VariantInit(&result);
    if (FAILED(Call(control, L"Playing", DISPATCH_PROPERTYGET, nullptr, 0, &result))) return false;
    *playing = result.vt == VT_BOOL && result.boolVal == VARIANT_TRUE;
    VariantClear(&result);
    return true;
}

bool GetFlashFrame(FlashControlHandle control, int32_t* frame) {
    // CurrentFrame is a method of the control, whereas TotalFrames is a property, hence the
    // different kind.
    return GetInt(control, L"CurrentFrame", DISPATCH_METHOD, frame);
}

bool GetFlashVariableText(FlashControlHandle control, const char* name, std::string* text) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(Wide(name, 261).c_str());
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = Call(control, L"GetVariable", DISPATCH_METHOD, &arg, 1, &result);
    VariantClear(&arg);
    bool ok = false;
    // Any result other than a string returns false and leaves the caller's text as it was.
    if (SUCCEEDED(hr) && result.vt == VT_BSTR && result.bstrVal != nullptr) {
        // The first call only measures, including the terminator. For "42" n is 3: three bytes are
        // assigned, the second call fills them, and the resize leaves 2.
        const int n = WideCharToMultiByte(CP_ACP, 0, result.bstrVal, -1, nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            text->assign(static_cast<size_t>(n), '\0');
            WideCharToMultiByte(CP_ACP, 0, result.bstrVal, -1, text->data(), n, nullptr, nullptr);
            text->resize(static_cast<size_t>(n - 1));
            ok = true;
        }
    }
    // The returned text is ours to free.
    VariantClear(&result);
    return ok;
}

void ReleaseHostedFlashControl(FlashControlHandle control) {
    if (control != 0) Dispatch(control)->Release();
}

WindowHandle CreateFlashHostWindow(WindowHandle parent, int32_t x, int32_t y, int32_t w, int32_t h) {
    const HWND owner = reinterpret_cast<HWND>(parent);
    // The child borrows its parent's window class, so none has to be registered here. That class's
    // window procedure therefore receives the child's messages too.
    char className[256] = {};
    if (owner == nullptr || GetClassNameA(owner, className, sizeof className) == 0) return 0;
    HWND window = CreateWindowExA(0, className, "vt_fls", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x,
                                  y, w, h, owner, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return 0;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return reinterpret_cast<WindowHandle>(window);
}

void DestroyFlashHostWindow(WindowHandle window) {
    if (window != 0) DestroyWindow(reinterpret_cast<HWND>(window));
}

}  // namespace platform
