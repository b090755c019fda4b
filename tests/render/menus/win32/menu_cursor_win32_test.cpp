// Menus and cursors made by the engine on the real system: menu bars from
// definitions read back through GetMenuItemInfo, and cursors made from a
// layer's picture, replaced without leaving the old ones alive.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/object_tree.h"
#include "render/cursor/mouse_commands.h"
#include "render/display_modes.h"
#include "render/menu_handles.h"
#include "render/menu_item_definition.h"
#include "render/menus/menu_bar.h"
#include "render/window_records.h"
#include "tests/render/layer_scene.h"

namespace {

class RealMenus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateSystemObjects(), 0);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "menu_cursor_win32_test";
        // The class is not unregistered in TearDown, so from the second test on this call fails
        // because the name is taken. The result is ignored on purpose: the first registration
        // still stands and CreateWindowExA finds it.
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, wc.lpszClassName, "menus", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                                  wc.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        FullScreenActive = 0;
    }
    void TearDown() override {
        // The tables go before the window. DestroyWindow also destroys a menu still attached to
        // the window, and the tables would then hold handles that name nothing.
        for (int t = 0; t < kMenuTableCount; ++t) DestroyMenuTable(t);
        DestroyWindow(window_);
        ReleaseSystemObjects();
    }
    // Puts one menu item into the tree under MenuRoot; slashes in the path nest it under an
    // earlier item, so parents are defined first. The ASSERT leaves only this helper, not the
    // calling test, so a failed node shows up again in later checks.
    static void Define(const char* path, uint8_t group, int64_t priority, const char* text, int16_t enable = 256,
                       uint8_t check = 0, int64_t id = 0) {
        ObjectNode* node = CreateNamedNode(MenuRoot, path, group, priority);
        ASSERT_NE(node, nullptr) << path;
        MenuItemDefinition* item = AttachStringPayload(node, text);
        item->Enable = enable;
        item->Check = check;
        item->ItemId = id;
    }
    struct ItemState {
        UINT type, state, id;
        HMENU submenu;
        std::string text;
    };
    // Asks by position rather than by id, because separators and submenus need not have a useful
    // id. cbSize has to be set or the call fails, and cch has to hold the buffer's size or no text
    // is copied. The text goes into a std::string before the local buffer ends.
    static ItemState Read(HMENU menu, UINT position) {
        char text[64] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = sizeof text;
        EXPECT_TRUE(GetMenuItemInfoA(menu, position, TRUE, &info)) << position;
        return {info.fType, info.fState, info.wID, info.hSubMenu, text};
    }
    HWND window_ = nullptr;
};

TEST_F(RealMenus, ABarFromDefinitionsHasItsSeparatorsGrayedAndCheckedItems) {
    // The priorities 1 to 5 become the positions 0 to 4 read below. An Enable of 256 gives a
    // usable item and 0 a grayed one, as "Open" and "Save" show, and the item with empty text
    // becomes the separator.
    Define("bar", 1, 1, "bar");
    Define("bar/open", 0, 1, "Open", 256, 0, 11);
    Define("bar/line", 0, 2, "", 256, 1);
    Define("bar/save", 0, 3, "Save", 0, 0, 12);
    Define("bar/more", 1, 4, "More");
    Define("bar/more/a", 0, 1, "A", 256, 1, 21);
    Define("bar/empty", 1, 5, "Empty", 256, 0, 30);
    ASSERT_EQ(BuildWindowMenu("bar", reinterpret_cast<uintptr_t>(window_)), 0);
    HMENU bar = GetMenu(window_);
    ASSERT_NE(bar, nullptr);
    // The bar takes the first slot of table 0, and its one real submenu is expected in the slot
    // after it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bar), MenuHandleTables[0][0]);
    ASSERT_EQ(GetMenuItemCount(bar), 5);

    const ItemState open = Read(bar, 0);
    // MFT_STRING is 0, so comparing the whole value also proves that no other type flag is set.
    EXPECT_EQ(open.type, static_cast<UINT>(MFT_STRING));
    EXPECT_EQ(open.text, "Open");
    EXPECT_EQ(open.id, 11u);
    EXPECT_EQ(open.state & (MFS_GRAYED | MFS_CHECKED), 0u);
    const ItemState line = Read(bar, 1);
    EXPECT_EQ(line.type & MFT_SEPARATOR, static_cast<UINT>(MFT_SEPARATOR));
    // The line was defined with the same Enable of 256 as "Open", yet it reads back grayed, and
    // its check mark survives on a separator too.
    EXPECT_EQ(line.state & MFS_GRAYED, static_cast<UINT>(MFS_GRAYED));
    EXPECT_EQ(line.state & MFS_CHECKED, static_cast<UINT>(MFS_CHECKED));
    const ItemState save = Read(bar, 2);
    EXPECT_EQ(save.state & MFS_GRAYED, static_cast<UINT>(MFS_GRAYED));
    EXPECT_EQ(save.id, 12u);
    const ItemState more = Read(bar, 3);
    // Has to stop the test here, since the next Read needs a real menu handle.
    ASSERT_NE(more.submenu, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(more.submenu), MenuHandleTables[0][1]);
    const ItemState a = Read(more.submenu, 0);
    EXPECT_EQ(a.text, "A");
    EXPECT_EQ(a.id, 21u);
    EXPECT_EQ(a.state & MFS_CHECKED, static_cast<UINT>(MFS_CHECKED));
    const ItemState empty = Read(bar, 4);
    EXPECT_EQ(empty.submenu, nullptr) << "a group without children is a plain item";
    EXPECT_EQ(empty.id, 30u);

    // Rebuilding destroys the old menus; an empty name takes the bar away.
    ASSERT_EQ(BuildWindowMenu("bar", reinterpret_cast<uintptr_t>(window_)), 0);
    // The old handle is kept only for this question; it must not be used as a menu any more after
    // the rebuild.
    EXPECT_FALSE(IsMenu(bar));
    ASSERT_EQ(BuildWindowMenu("", reinterpret_cast<uintptr_t>(window_)), 0);
    EXPECT_EQ(GetMenu(window_), nullptr);
}

TEST_F(RealMenus, ALayerCursorCarriesThePictureAndTheHotSpot) {
    LayerScene scene(64, 64);
    ObjectNode* layer = scene.AddLayer("W0/arrow", 0, 1, 32, 32, 0, 0, 0);
    auto* pixels = reinterpret_cast<uint32_t*>(ImageOf(layer)->CurrentPixels);
    // Each pixel carries its own index below an alpha of 0x80, so a shifted, flipped or recoloured
    // row cannot go unnoticed.
    for (int i = 0; i < 32 * 32; ++i) pixels[i] = 0x80000000u | static_cast<uint32_t>(i);
    const auto cursor = reinterpret_cast<HCURSOR>(
        CreateCursorFromLayer(reinterpret_cast<uintptr_t>(window_), layer, 32, 32, 5, 7));
    ASSERT_NE(cursor, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    // fIcon is false for a cursor, and only then does the system use the hot spot fields.
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 5u);
    EXPECT_EQ(info.yHotspot, 7u);
    ASSERT_NE(info.hbmColor, nullptr);
    // The colours come back as they were given, top row first.
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = 32;
    // A negative height asks for top-down rows. With a positive one, back[0] would be the first
    // pixel of the last row, index 31 * 32 = 992.
    header.bmiHeader.biHeight = -32;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    uint32_t back[32 * 32] = {};
    HDC dc = GetDC(nullptr);
    ASSERT_EQ(GetDIBits(dc, info.hbmColor, 0, 32, back, &header, DIB_RGB_COLORS), 32);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(back[0], 0x80000000u);
    // Index 33 is the second pixel of the second row (1 * 32 + 1), so it checks the row length as
    // well as the order.
    EXPECT_EQ(back[33], 0x80000000u | 33u);
    // The mask is all clear: the colours' alpha decides.
    uint8_t mask[32 * 4] = {};
    BITMAPINFO maskHeader{};
    maskHeader.bmiHeader = header.bmiHeader;
    maskHeader.bmiHeader.biBitCount = 1;
    // For one bit per pixel GetDIBits also writes a table of two colours behind the header.
    // BITMAPINFO has room for only one, hence a struct with two. A mask row is 32 / 8 = 4 bytes,
    // which already meets the four-byte row alignment.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[2];
    } mono{maskHeader.bmiHeader, {}};
    dc = GetDC(nullptr);
    ASSERT_EQ(GetDIBits(dc, info.hbmMask, 0, 32, mask, reinterpret_cast<BITMAPINFO*>(&mono), DIB_RGB_COLORS), 32);
    ReleaseDC(nullptr, dc);
    for (uint8_t byte : mask) EXPECT_EQ(byte, 0);
    // GetIconInfo hands out new copies of both bitmaps, which belong to the caller and are not
    // freed along with the cursor.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(cursor);

    // A layer without pixels gives no cursor and no box.
    ObjectNode* group = scene.AddLayer("W0/empty", 1, 2, 0, 0, 0, 0, 0);
    EXPECT_EQ(CreateCursorFromLayer(reinterpret_cast<uintptr_t>(window_), group, 0, 0, 0, 0), 0u);
}

TEST_F(RealMenus, ReplacingTheLayerCursorDestroysTheOldOnes) {
    LayerScene scene(64, 64);
    ObjectNode* layer = scene.AddLayer("W0/arrow", 0, 1, 16, 16, 0, 0, 0x12345);
    // UseLayerCursor is given no window, so the main window's record has to name the real one. The
    // fixture does not clear it, which is why the test sets it back to 0 at its end.
    WindowRecords[0].Window = reinterpret_cast<uintptr_t>(window_);
    const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    std::vector<HCURSOR> made;
    // Three rounds show that replacing works repeatedly: the second cursor has to remove the
    // first, and the third the second.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(UseLayerCursor(layer, 0, 0));
        made.push_back(reinterpret_cast<HCURSOR>(LayerCursor));
    }
    ICONINFO info{};
    // GetIconInfo fails on a destroyed handle, which makes it a test of whether the cursor is
    // still alive.
    EXPECT_FALSE(GetIconInfo(made[0], &info)) << "the first cursor is gone";
    EXPECT_FALSE(GetIconInfo(made[1], &info)) << "the second cursor is gone";
    ASSERT_TRUE(GetIconInfo(made[2], &info));
    // These copies are deleted before the second count, or they would be counted as if the engine
    // had kept them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(window_, GCLP_HCURSOR)), made[2]);
    // Where the system counts GDI objects, three rounds leave one cursor's worth.
    const DWORD after = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (before != 0) {
        // Two more objects are allowed, for the colour and mask bitmaps of the cursor still in
        // use. Three cursors left alive would hold up to 3 * 2 = 6.
        EXPECT_LE(after, before + 2);
    }
    // The class outlives this test, so it lets go of the cursor before the cursor is destroyed;
    // otherwise later windows of the class would start with a dead handle.
    SetClassLongPtrA(window_, GCLP_HCURSOR, 0);
    platform::DestroyPictureCursor(LayerCursor);
    LayerCursor = 0;
    WindowRecords[0].Window = 0;
}

}  // namespace
