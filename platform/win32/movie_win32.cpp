// Window movies through Wine's or Windows' DirectShow and MCI.
#include <windows.h>
#include <control.h>
#include <digitalv.h>
#include <dshow.h>
#include <mmsystem.h>

#include <cstring>

#include "platform/movie_api.h"

namespace platform {
namespace {

// These five pointers belong to one movie graph at a time. CreateMovieGraph fills them,
// ReleaseMovieGraph sets them back to null, and the functions between them test the pointer they
// need.
IGraphBuilder* Graph = nullptr;
IMediaControl* Control = nullptr;
IMediaEventEx* Events = nullptr;
IVideoWindow* Video = nullptr;
IBasicAudio* Audio = nullptr;
// The MCI functions keep no device id. They find the open movie again by this alias, and a lookup
// result of 0 means that none is open.
constexpr char kAlias[] = "vtmcimovie";

template <typename T>
void ReleaseInterface(T*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
}

// The system code page's path as UTF-16, at most 521 characters.
void WidePath(const char* path, WCHAR (&out)[522]) {
    out[0] = L'\0';
    const int n = MultiByteToWideChar(CP_ACP, 0, path, -1, out, 521);
    // n counts the terminator, so n - 1 is its index. A failed conversion, which includes a path
    // that does not fit, gives an empty string.
    out[n > 0 ? n - 1 : 0] = L'\0';
    out[521] = L'\0';
}

}  // namespace

// COM must already be initialised on the calling thread. If a required interface is missing, the
// ones obtained so far stay set, so ReleaseMovieGraph has to follow a failure too. It must also
// run before a second graph is created, since the pointers are simply overwritten.
bool CreateMovieGraph() {
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&Graph))))
        return false;
    if (FAILED(Graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&Control)))) return false;
    if (FAILED(Graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&Events)))) return false;
    if (FAILED(Graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&Video)))) return false;
    // A graph may have no audio renderer: volume changes then do nothing.
    Graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&Audio));
    return true;
}

// Lets DirectShow choose and connect the filters that can play the file. The graph must exist, but
// it does not start before RunMovieGraph.
bool RenderMovieFile(const char* path) {
    if (Graph == nullptr) return false;
    WCHAR wide[522];
    WidePath(path, wide);
    return SUCCEEDED(Graph->RenderFile(wide, nullptr));
}

// Makes the video window a part of the owner window. The style is applied only once the owner has
// been accepted.
bool SetMovieGraphOwner(WindowHandle owner, uint32_t style) {
    if (Video == nullptr) return false;
    return SUCCEEDED(Video->put_Owner(static_cast<OAHWND>(owner))) &&
           SUCCEEDED(Video->put_WindowStyle(static_cast<long>(style)));
}

bool SetMovieGraphWindowPosition(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (Video == nullptr || FAILED(Video->SetWindowPosition(x, y, w, h))) return false;
    Video->put_Width(w);
    Video->put_Height(h);
    return true;
}

bool ShowMovieGraphWindow() {
    if (Video == nullptr || FAILED(Video->put_Visible(OATRUE))) return false;
    return SUCCEEDED(Video->SetWindowForeground(OATRUE));
}

bool SetMovieGraphNotifyWindow(WindowHandle window, uint32_t message) {
    return Events != nullptr && SUCCEEDED(Events->SetNotifyWindow(static_cast<OAHWND>(window), message, 0));
}

bool SetMovieGraphVolume(int32_t hundredthsOfDb) {
    if (Audio == nullptr) return true;
    const HRESULT hr = Audio->put_Volume(hundredthsOfDb);
    // A renderer that does not implement volume counts as success, like a graph without audio.
    // DirectShow's range runs from -10000 (silence) to 0 (full volume).
    return SUCCEEDED(hr) || hr == E_NOTIMPL;
}

bool RunMovieGraph() { return Control != nullptr && SUCCEEDED(Control->Run()); }

void StopMovieGraph() {
    if (Control != nullptr) Control->Stop();
}

bool MovieGraphHasEvents() { return Events != nullptr; }

// Takes one event from the queue without waiting, and returns -1 when there is none. Several
// events may be queued by the time a notification is handled, so a caller should repeat the call
// until it gets -1.
int32_t TakeMovieGraphEvent() {
    if (Events == nullptr) return -1;
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (FAILED(Events->GetEvent(&code, &p1, &p2, 0))) return -1;
    // Event parameters can hold allocated strings or references, which this call frees. Only the
    // code is passed on.
    Events->FreeEventParams(code, p1, p2);
    return static_cast<int32_t>(code);
}

// Takes the graph down and leaves all five pointers null, so it also works on a partly created
// graph and can be repeated.
void ReleaseMovieGraph() {
    // Notifications are turned off first, so that stopping the graph posts no further messages to
    // the window.
    if (Events != nullptr) Events->SetNotifyWindow(0, 0, 0);
    ReleaseInterface(Events);
    if (Control != nullptr) Control->Stop();
    if (Video != nullptr) {
        // The video window is hidden and its message forwarding ended while the interface is still
        // held.
        Video->put_Visible(OAFALSE);
        Video->put_MessageDrain(0);
    }
    ReleaseInterface(Video);
    ReleaseInterface(Control);
    ReleaseInterface(Graph);
    ReleaseInterface(Audio);
}

// Opens the file as an MCI movie in a child window of the parent, under the shared alias. MCI
// commands return 0 on success.
bool OpenMciMovie(WindowHandle parent, const char* path, uint32_t style) {
    MCI_DGV_OPEN_PARMSA open{};
    open.dwCallback = static_cast<DWORD_PTR>(parent);
    open.lpstrDeviceType = const_cast<LPSTR>("MPEGVideo");
    open.lpstrElementName = const_cast<LPSTR>(path);
    open.lpstrAlias = const_cast<LPSTR>(kAlias);
    open.dwStyle = style;
    open.hWndParent = reinterpret_cast<HWND>(parent);
    // The flags tell MCI which fields of the structure are filled in; a field without its flag
    // would be ignored.
    const DWORD flags = MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS | MCI_DGV_OPEN_PARENT | MCI_DGV_OPEN_WS;
    static_assert(flags == 0x32600);
    return mciSendCommandA(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&open)) == 0;
}

bool PutMciMovieDestination(int32_t x, int32_t y, int32_t w, int32_t h) {
    const MCIDEVICEID device = mciGetDeviceIDA(kAlias);
    if (device == 0) return false;
    MCI_DGV_PUT_PARMS put{};
    put.rc = RECT{x, y, x + w, y + h};
    static_assert((MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT) == 0x50000);
    return mciSendCommandA(device, MCI_PUT, MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT,
                           reinterpret_cast<DWORD_PTR>(&put)) == 0;
}

bool PlayMciMovieNotify(WindowHandle notify) {
    const MCIDEVICEID device = mciGetDeviceIDA(kAlias);
    if (device == 0) return false;
    MCI_PLAY_PARMS play{};
    play.dwCallback = static_cast<DWORD_PTR>(notify);
    // With MCI_NOTIFY the command returns at once, and the notify window receives MM_MCINOTIFY
    // when playback ends or is broken off.
    return mciSendCommandA(device, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)) == 0;
}

WindowHandle GetMciMovieWindow() {
    const MCIDEVICEID device = mciGetDeviceIDA(kAlias);
    if (device == 0) return 0;
    MCI_DGV_STATUS_PARMSA status{};
    // The device hands its window handle back as the number in dwReturn.
    status.dwItem = MCI_DGV_STATUS_HWND;
    if (mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)) != 0) return 0;
    return static_cast<WindowHandle>(status.dwReturn);
}

// The command text has to name the device by its alias, such as "stop vtmcimovie". Errors are not
// reported to the caller.
void SendMciMovieString(const char* command) { mciSendStringA(command, nullptr, 0, nullptr); }

}  // namespace platform
