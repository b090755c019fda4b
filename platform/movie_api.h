// Window movies: one DirectShow filter graph (IGraphBuilder, IMediaControl,
// IMediaEventEx, IVideoWindow, IBasicAudio, held here between calls) and the
// MCI "MPEGVideo" device under the alias "vtmcimovie". Paths are in the
// system code page; the graph's are converted to UTF-16 here.
#pragma once

#include <cstdint>

#include "platform/window_api.h"

namespace platform {

inline constexpr uint32_t kMovieWindowStyle = 0x56000000;  // WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
inline constexpr int32_t kMovieEventComplete = 1;      // EC_COMPLETE
inline constexpr int32_t kMovieEventUserAbort = 2;     // EC_USERABORT
inline constexpr int32_t kMovieEventErrorAbort = 3;    // EC_ERRORABORT

// CoCreateInstance(CLSID_FilterGraph, in process) and the four interfaces
// (IBasicAudio may be missing). false on any failure.
bool CreateMovieGraph();
// IGraphBuilder::RenderFile.
bool RenderMovieFile(const char* path);
// IVideoWindow::put_Owner and put_WindowStyle.
bool SetMovieGraphOwner(WindowHandle owner, uint32_t style);
// IVideoWindow::SetWindowPosition, then put_Width and put_Height; false when
// there is no video window or SetWindowPosition fails.
bool SetMovieGraphWindowPosition(int32_t x, int32_t y, int32_t w, int32_t h);
// IVideoWindow::put_Visible(OATRUE) and SetWindowForeground(OATRUE).
bool ShowMovieGraphWindow();
// IMediaEventEx::SetNotifyWindow.
bool SetMovieGraphNotifyWindow(WindowHandle window, uint32_t message);
// IBasicAudio::put_Volume in hundredths of a decibel; a graph without audio
// (no interface, or E_NOTIMPL for a movie without a sound track) succeeds.
bool SetMovieGraphVolume(int32_t hundredthsOfDb);
// IMediaControl::Run; S_FALSE (the graph runs on asynchronously) succeeds.
bool RunMovieGraph();
// IMediaControl::Stop.
void StopMovieGraph();
bool MovieGraphHasEvents();
// The next event code (its parameters freed), or -1 when none waits.
int32_t TakeMovieGraphEvent();
// SetNotifyWindow(NULL), Stop, put_Visible(OAFALSE), put_MessageDrain(NULL),
// every interface released. Harmless without a graph.
void ReleaseMovieGraph();

// MCI_OPEN of "MPEGVideo" with the element, the alias, the parent window,
// the style and the callback window (flags 0x32600).
bool OpenMciMovie(WindowHandle parent, const char* path, uint32_t style);
// MCI_PUT destination rectangle (x, y, x + w, y + h) on the open device.
bool PutMciMovieDestination(int32_t x, int32_t y, int32_t w, int32_t h);
// MCI_PLAY with MCI_NOTIFY to the window.
bool PlayMciMovieNotify(WindowHandle notify);
// MCI_STATUS MCI_DGV_STATUS_HWND: the device's window, or 0 when the driver
// cannot tell.
WindowHandle GetMciMovieWindow();
// mciSendString with no return text.
void SendMciMovieString(const char* command);

}  // namespace platform
