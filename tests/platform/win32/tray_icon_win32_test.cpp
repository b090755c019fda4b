// The tray icon made from a layer's pixels, under the real system. Windows
// leaves a bitmap made without bits undefined, while Wine clears it; this
// program's import of CreateBitmap is redirected to one that fills such
// bitmaps with set bits, so the icon's mask must be given its bits.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/system_settings_api.h"

namespace {

using CreateBitmapFunction = HBITMAP(WINAPI*)(int, int, UINT, UINT, const void*);
CreateBitmapFunction realCreateBitmap = nullptr;

HBITMAP WINAPI CreateBitmapWithUndefinedBits(int width, int height, UINT planes, UINT bitsPerPixel,
                                             const void* bits) {
    HBITMAP made = realCreateBitmap(width, height, planes, bitsPerPixel, bits);
    if (made != nullptr && bits == nullptr) {
        const size_t rowBytes = ((static_cast<size_t>(width) * bitsPerPixel + 15) / 16) * 2;
        std::vector<uint8_t> set(rowBytes * static_cast<size_t>(height) * planes, 0xFF);
        SetBitmapBits(made, static_cast<DWORD>(set.size()), set.data());
    }
    return made;
}

// The slot of this program's import table through which `function` of
// `dll` is called; nullptr when it is not imported by name.
void** ImportSlot(const char* dll, const char* function) {
    auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name != 0;
         ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

// Puts `replacement` into an import slot for the object's life.
class ImportRedirect {
public:
    ImportRedirect(void** slot, void* replacement) : slot_(slot) {
        if (slot_ == nullptr) return;
        previous_ = *slot_;
        Write(replacement);
    }
    ~ImportRedirect() {
        if (slot_ != nullptr) Write(previous_);
    }
    void* previous() const { return previous_; }

private:
    void Write(void* value) {
        DWORD protection = 0;
        VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection);
        *slot_ = value;
        VirtualProtect(slot_, sizeof *slot_, protection, &protection);
    }
    void** slot_;
    void* previous_ = nullptr;
};

TEST(TrayIcon, LayerWithoutAlphaShowsItsColoursThroughAClearMask) {
    void** slot = ImportSlot("gdi32.dll", "CreateBitmap");
    ASSERT_NE(slot, nullptr) << "CreateBitmap is not imported from gdi32.dll";
    ImportRedirect redirect(slot, reinterpret_cast<void*>(&CreateBitmapWithUndefinedBits));
    realCreateBitmap = reinterpret_cast<CreateBitmapFunction>(redirect.previous());

    // Red in every pixel, alpha 0 throughout: the icon cannot take its
    // shape from the alpha and takes it from the mask.
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i + 2] = 0xFF;
    }
    platform::IconFailure failure = platform::IconFailure::kIndirect;
    const uintptr_t icon = platform::CreateIconFromPixels(pixels.data(), &failure);
    ASSERT_NE(icon, 0u);
    EXPECT_EQ(failure, platform::IconFailure::kNone);

    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(icon), &info));
    uint8_t mask[32];
    std::memset(mask, 0xAA, sizeof mask);
    EXPECT_EQ(GetBitmapBits(info.hbmMask, sizeof mask, mask), static_cast<LONG>(sizeof mask));
    for (size_t i = 0; i < sizeof mask; ++i) EXPECT_EQ(mask[i], 0) << "mask byte " << i;

    // Drawn over white, as the tray draws it: the layer's red, not a mix.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(DrawIconEx(dc, 0, 0, reinterpret_cast<HICON>(icon), 16, 16, 0, nullptr, DI_NORMAL));
    for (auto [x, y] : {std::pair{0, 0}, std::pair{8, 8}, std::pair{15, 15}})
        EXPECT_EQ(GetPixel(dc, x, y), RGB(255, 0, 0)) << x << ", " << y;
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    platform::DestroyIconHandle(icon);
}

}  // namespace
