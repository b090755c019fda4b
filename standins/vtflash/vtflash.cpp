// A stand-in of the Shockwave Flash control for the tests: an in-process COM
// object with the control's class id that answers IOleObject (so ATL can
// host it) and the control's dual interface through IDispatch, with the six
// members the engine calls. It plays nothing: TotalFrames is 42, Playing
// follows Play, CurrentFrame is 7 and GetVariable("vantorx") is "1234".
// Every call is appended, one line each, to the file that the environment
// variable VTFLASH_LOG names.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>

namespace {

// The two ids differ only in the end of their first field (6e and 6c). The class id selects the
// factory and answers GetUserClassID; the interface id is only for QueryInterface.
const CLSID kFlashClassId = {0xd27cdb6e, 0xae6d, 0x11cf, {0x96, 0xb8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID kFlashInterfaceId = {0xd27cdb6c, 0xae6d, 0x11cf, {0x96, 0xb8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Opens and closes the file for each line, so what was logged is already handed to the system if
// the process dies later. Without the variable, or when the file cannot be opened, the line is
// dropped silently.
void Log(const char* format, ...) {
    char path[MAX_PATH];
    if (GetEnvironmentVariableA("VTFLASH_LOG", path, sizeof path) == 0) return;
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}

// Numbered from 1 to 6, because 0 is DISPID_VALUE, the default member, and DISPID_UNKNOWN is -1.
// Callers get these ids from GetIDsOfNames and pass them back to Invoke.
enum Member : DISPID { kTotalFrames = 1, kPlaying, kMovie, kPlay, kCurrentFrame, kGetVariable };
struct NamedMember {
    const wchar_t* name;
    DISPID id;
};
// A new member needs an id above, an entry here and a case in Invoke; without the case, its name
// resolves but the call ends in DISP_E_MEMBERNOTFOUND.
constexpr NamedMember kMembers[] = {{L"TotalFrames", kTotalFrames}, {L"Playing", kPlaying},
                                    {L"Movie", kMovie},             {L"Play", kPlay},
                                    {L"CurrentFrame", kCurrentFrame}, {L"GetVariable", kGetVariable}};

// Both bases bring their own IUnknown, but one set of overrides and one count serve them, so a
// reference taken through either half keeps the whole object alive. It must live on the heap,
// since the last Release deletes it.
class FlashControl final : public IOleObject, public IDispatch {
public:
    // IUnknown (shared by both halves).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // COM compares objects by their IUnknown pointer, so this must give the same half each
        // time; the IOleObject one is used. The control's own interface id gets the plain
        // IDispatch pointer, so its members are reached through Invoke and not through vtable
        // slots of their own.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject))
            *out = static_cast<IOleObject*>(this);
        else if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, kFlashInterfaceId))
            *out = static_cast<IDispatch*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs_ is gone after the delete.
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) {
            Log("Destroyed");
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IOleObject: enough for a container to site and show it.
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override {
        Log(site != nullptr ? "SetClientSite" : "SetClientSite null");
        // The new site is referenced before the old one is released: if the same site is set twice
        // and this is its last reference, the other order would destroy it. Null drops the site,
        // which also breaks a cycle when the site holds the control.
        if (site != nullptr) site->AddRef();
        if (site_ != nullptr) site_->Release();
        site_ = site;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override {
        *site = site_;
        // The caller receives a reference of its own to release, or null with S_OK when no site is
        // set.
        if (site_ != nullptr) site_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // Only noted: the site and the references stay until SetClientSite and Release drop them.
    HRESULT STDMETHODCALLTYPE Close(DWORD) override {
        Log("Close");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    // Every verb succeeds, but no window is made or activated. Standard verbs are zero or
    // negative, so in-place activation is logged as "DoVerb -5".
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override {
        Log("DoVerb %ld", static_cast<long>(verb));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* id) override {
        *id = kFlashClassId;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL* size) override {
        // SetExtent keeps nothing, so the size reads as 0 by 0 whatever the container has set.
        size->cx = size->cy = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD* cookie) override {
        *cookie = 0;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    // No OLEMISC flags, so the container gets no special wishes, such as having its site set
    // first.
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
        *status = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IDispatch: the six members by name.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        // names[0] is the member and further entries would be its argument names. No member here
        // has named arguments, so only a single name is accepted.
        if (count != 1) return DISP_E_UNKNOWNNAME;
        for (const NamedMember& m : kMembers) {
            // Case is ignored, as usual for Automation names: "totalframes" also gives 1.
            if (_wcsicmp(m.name, names[0]) == 0) {
                ids[0] = m.id;
                return S_OK;
            }
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    // The flags that tell a method call from a property read or write are ignored; the id alone
    // decides. Movie is therefore always a write, and reading it without an argument gives
    // DISP_E_TYPEMISMATCH. A null result is allowed and just means the value is not returned.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        // Automation passes arguments last first, so rgvarg[0] is the only argument of a
        // one-argument call. Anything but a direct, non-null BSTR comes back as null. The text
        // still belongs to the caller.
        auto textArg = [params]() -> const wchar_t* {
            if (params == nullptr || params->cArgs < 1 || params->rgvarg[0].vt != VT_BSTR) return nullptr;
            return params->rgvarg[0].bstrVal;
        };
        switch (id) {
        case kTotalFrames:
            Log("TotalFrames");
            if (result != nullptr) {
                result->vt = VT_I4;
                result->lVal = 42;
            }
            return S_OK;
        case kPlaying:
            Log("Playing");
            if (result != nullptr) {
                result->vt = VT_BOOL;
                // VARIANT_TRUE is -1, so a C++ bool must not be stored here directly.
                result->boolVal = playing_ ? VARIANT_TRUE : VARIANT_FALSE;
            }
            return S_OK;
        case kMovie: {
            const wchar_t* movie = textArg();
            if (movie == nullptr) return DISP_E_TYPEMISMATCH;
            char text[MAX_PATH * 2] = {};
            // The buffer starts zeroed and its last byte is kept out of reach, so text stays
            // terminated even when the path does not fit.
            WideCharToMultiByte(CP_ACP, 0, movie, -1, text, sizeof text - 1, nullptr, nullptr);
            Log("Movie %s", text);
            return S_OK;
        }
        case kPlay:
            Log("Play");
            // Nothing sets this back to false, not even a new Movie.
            playing_ = true;
            return S_OK;
        case kCurrentFrame:
            Log("CurrentFrame");
            if (result != nullptr) {
                result->vt = VT_I4;
                result->lVal = 7;
            }
            return S_OK;
        case kGetVariable: {
            const wchar_t* name = textArg();
            if (name == nullptr) return DISP_E_TYPEMISMATCH;
            char text[MAX_PATH] = {};
            WideCharToMultiByte(CP_ACP, 0, name, -1, text, sizeof text - 1, nullptr, nullptr);
            Log("GetVariable %s", text);
            if (result != nullptr) {
                result->vt = VT_BSTR;
                // Unlike member names, the variable's name is compared with case. Other names
                // succeed too, so the caller has to look at the text, not the HRESULT. The new
                // string is the caller's to free.
                result->bstrVal = SysAllocString(std::wcscmp(name, L"vantorx") == 0 ? L"1234" : L"");
            }
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    // Private, so that the object can end only through Release.
    ~FlashControl() {
        if (site_ != nullptr) site_->Release();
    }
    // Starts at 1, the creator's own reference, which CreateInstance gives up.
    LONG refs_ = 1;
    IOleClientSite* site_ = nullptr;
    bool playing_ = false;
};

// Stateless and static, so it is never deleted: the reference counts are fixed numbers, and
// QueryInterface has no count to raise.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        Log("Created");
        auto* control = new FlashControl;
        // The count goes from 1 to 2 here and back to 1 below, leaving the caller's reference. For
        // an unsupported interface it goes from 1 to 0 instead, so the control is destroyed at
        // once and the log shows "Created" then "Destroyed".
        const HRESULT hr = static_cast<IOleObject*>(control)->QueryInterface(riid, out);
        static_cast<IOleObject*>(control)->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory TheFactory;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (!IsEqualCLSID(clsid, kFlashClassId)) return CLASS_E_CLASSNOTAVAILABLE;
    return TheFactory.QueryInterface(riid, out);
}

// Live controls are not counted, so the library never agrees to be unloaded; otherwise its code
// could go while a control is still in use.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
