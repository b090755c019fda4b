// A stand-in for the engine in the driver's own tests: each mode shows one
// kind of thing the driver must see or act on, with known contents.
//
//   box-null | box-empty | box-ja | box-yesnocancel
//       a MessageBoxA; exits with the id of the button pressed
//   dialog          a custom dialog: edit 1032 holds a message, button 1034
//                   is a custom action (exit 34), OK exits 1
//   window W H LOG  a W x H client area in four solid quadrants; every key,
//                   character, click and size change is appended to LOG, one
//                   per line
//   d3d W H LOG     the same quadrants, drawn by Direct3D 9 in a render loop
//                   the way the engine draws
//   exit N          exits with code N at once
//   hang            shows nothing and never exits
//   crash           writes through a null pointer
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <d3d9.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "driver_sample_app.h"

namespace {

FILE* g_log = nullptr;
bool g_d3d = false;

void Log(const char* fmt, ...) {
    if (!g_log) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(g_log, fmt, ap);
    va_end(ap);
    std::fputc('\n', g_log);
    std::fflush(g_log);  // the test reads the file while we run
}

void PaintQuadrants(HWND hwnd, HDC dc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    const int w = rc.right, h = rc.bottom;
    const RECT quads[4] = {{0, 0, w / 2, h / 2},
                           {w / 2, 0, w, h / 2},
                           {0, h / 2, w / 2, h},
                           {w / 2, h / 2, w, h}};
    for (int i = 0; i < 4; ++i) {
        const unsigned rgb = sample::kQuadrantRgb[i];
        HBRUSH b = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
        FillRect(dc, &quads[i], b);
        DeleteObject(b);
    }
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (!g_d3d) PaintQuadrants(hwnd, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            Log("keydown vk=%u", static_cast<unsigned>(wp));
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            Log("keyup vk=%u", static_cast<unsigned>(wp));
            break;
        case WM_CHAR:
            Log("char %u", static_cast<unsigned>(wp));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            Log("%s x=%d y=%d",
                msg == WM_LBUTTONDOWN ? "lbutton" : msg == WM_RBUTTONDOWN ? "rbutton" : "mbutton",
                static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
            return 0;
        case WM_SIZE:
            if (wp == SIZE_MINIMIZED) Log("minimized");
            else if (wp == SIZE_RESTORED) Log("restored %dx%d", LOWORD(lp), HIWORD(lp));
            break;
        case WM_DESTROY:
            Log("destroyed");
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Clears each quadrant to its colour and presents, as long as the window
// lives; returns the exit code.
int RenderLoop(HWND hwnd, int width, int height) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) return 91;
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.hDeviceWindow = hwnd;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* dev = nullptr;
    if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev))) {
        d3d->Release();
        return 92;
    }
    const D3DRECT quads[4] = {{0, 0, width / 2, height / 2},
                              {width / 2, 0, width, height / 2},
                              {0, height / 2, width / 2, height},
                              {width / 2, height / 2, width, height}};
    MSG m{};
    for (;;) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                dev->Release();
                d3d->Release();
                return 0;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        for (int i = 0; i < 4; ++i)
            dev->Clear(1, &quads[i], D3DCLEAR_TARGET, 0xFF000000u | sample::kQuadrantRgb[i], 1.0f, 0);
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        Sleep(15);
    }
}

int RunWindow(int width, int height, const wchar_t* log_path, bool d3d) {
    g_log = _wfopen(log_path, L"w");
    g_d3d = d3d;
    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = sample::kWindowClass;
    RegisterClassW(&wc);
    const DWORD style = WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, style, FALSE);
    HWND hwnd = CreateWindowW(sample::kWindowClass, sample::kWindowCaption, style, 40, 40,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                              wc.hInstance, nullptr);
    if (!hwnd) return 90;
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    Log("ready");
    if (d3d) {
        int code = RenderLoop(hwnd, width, height);
        if (g_log) std::fclose(g_log);
        return code;
    }
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    if (g_log) std::fclose(g_log);
    return 0;
}

// Built in memory so the fixture needs no resource compiler.
std::vector<WORD> DialogTemplate() {
    std::vector<WORD> t;
    auto align = [&] {
        if (t.size() % 2) t.push_back(0);  // DWORD alignment, in WORDs
    };
    auto dword = [&](DWORD v) {
        t.push_back(LOWORD(v));
        t.push_back(HIWORD(v));
    };
    auto str = [&](const wchar_t* s) {
        for (; *s; ++s) t.push_back(*s);
        t.push_back(0);
    };
    dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    dword(0);
    t.push_back(3);  // controls
    t.push_back(10), t.push_back(10), t.push_back(200), t.push_back(90);
    t.push_back(0);  // menu
    t.push_back(0);  // class
    str(sample::kDialogCaption);
    t.push_back(8);
    str(L"MS Shell Dlg");
    auto item = [&](DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls,
                    const wchar_t* text) {
        align();
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        t.push_back(x), t.push_back(y), t.push_back(cx), t.push_back(cy);
        t.push_back(id);
        t.push_back(0xFFFF), t.push_back(cls);
        str(text);
        t.push_back(0);  // creation data
    };
    item(ES_MULTILINE | ES_READONLY | WS_BORDER, 5, 5, 190, 50, sample::kDialogEditId, 0x0081,
         sample::kDialogMessage);
    item(BS_DEFPUSHBUTTON | WS_TABSTOP, 5, 65, 60, 14, IDOK, 0x0080, L"OK");
    item(BS_PUSHBUTTON | WS_TABSTOP, 70, 65, 80, 14, sample::kDialogActionId, 0x0080,
         sample::kDialogActionText);
    return t;
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND) {
        switch (LOWORD(wp)) {
            case IDOK: EndDialog(dlg, 1); return TRUE;
            case IDCANCEL: EndDialog(dlg, 2); return TRUE;
            case sample::kDialogActionId: EndDialog(dlg, 34); return TRUE;
        }
    }
    return FALSE;
}

// The address comes from a volatile global and the store is volatile, so the
// compiler can neither see the null nor drop the write.
volatile std::uintptr_t g_null_address = 0;

[[noreturn]] void Crash() {
    *reinterpret_cast<volatile int*>(g_null_address) = 42;
    for (;;) Sleep(INFINITE);  // not abort(): its exit code would mask the crash's
}

}  // namespace

// WinMain rather than wWinMain, so no -municode is needed; the arguments
// are read as UTF-16 all the same.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) return 99;
    const std::wstring mode = argv[1];
    if (mode == L"box-null") return MessageBoxA(nullptr, sample::kBoxText, nullptr, MB_OK);
    if (mode == L"box-empty") return MessageBoxA(nullptr, sample::kBoxText, "", MB_OK);
    if (mode == L"box-ja")
        return MessageBoxA(nullptr, sample::kJapaneseTextSjis, sample::kJapaneseCaptionSjis,
                           MB_OK | MB_ICONERROR);
    if (mode == L"box-yesnocancel")
        return MessageBoxA(nullptr, sample::kMultiLineText, sample::kQuestionCaption,
                           MB_YESNOCANCEL | MB_ICONQUESTION);
    if (mode == L"dialog") {
        auto t = DialogTemplate();
        return static_cast<int>(DialogBoxIndirectW(
            GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(t.data()), nullptr,
            DialogProc));
    }
    if ((mode == L"window" || mode == L"d3d") && argc >= 5)
        return RunWindow(_wtoi(argv[2]), _wtoi(argv[3]), argv[4], mode == L"d3d");
    if (mode == L"exit" && argc >= 3) return _wtoi(argv[2]);
    if (mode == L"hang") {
        Sleep(INFINITE);
        return 0;
    }
    if (mode == L"crash") Crash();
    return 98;
}
