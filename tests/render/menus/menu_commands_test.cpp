// The menu commands and the menu builders from assembled scripts: item
// definitions and their defaults, the priority operator, deletion, queries,
// the popup table, and menu bars from definitions.
#include "render/menus/menu_commands.h"

#include <algorithm>
#include <string>

#include "core/frame_loop.h"
#include "render/display_modes.h"
#include "render/menu_handles.h"
#include "render/menu_item_definition.h"
#include "render/menus/menu_bar.h"
#include "render/presentation/screen_scale.h"
#include "render/window_records.h"
#include "tests/fakes/fake_cursor.h"
#include "tests/fakes/fake_menus.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/fake_spine.h"
#include "tests/image/layer_commands/layer_script_fixture.h"

namespace {

// Scripts define menu items below the node M0 of a definition tree, and two builders turn those
// definitions into native menus: @menushow for a popup and @window for a bar. The tests read the
// definitions back through @menuquery or Item, and the built menus through a fake platform that
// records items, bars and destroyed handles. Built handles are kept in MenuHandleTables, row 0 for
// the bar and row 1 for the popup, with the outermost menu first. Full screen changes where a bar
// goes: to the strip window and not the main one. The globals involved outlive a test, so they are
// reset around each one.
class MenuCommands : public LayerScripts {
protected:
    void SetUp() override {
        // The command numbers and the extra declaration are set before the base set-up runs, so
        // that it finds them in place.
        for (uint8_t command : {62, 63, 64, 65, 66, 67, 68, 105}) commands_.push_back(command);
        declarations_ = "global float $g[2]\n";
        LayerScripts::SetUp();
        ResetFakeCursor();
        ResetFakeMenus();
        ResetFakeSpine();
        // Handles left by an earlier test would belong to menus the reset fake no longer knows.
        for (auto& table : MenuHandleTables)
            for (auto& menu : table) menu = 0;
        MenuBuildCount = 0;
        PopupMenuRequest = 0;
        FullScreenActive = 0;
        main_ = platform::CreateNativeWindow(0, "vantor", "game", 0, 0, 0, 640, 480, 0, nullptr);
        strip_ = platform::CreateNativeWindow(0, "vtMncl", "vtMncl", 0, 0, 0, 640, 20, 0, nullptr);
        // @window window=0 works on the window in record 0, so the fake main window has to be
        // entered there.
        WindowRecords[0].Window = main_;
        WindowCreatedFlags[0] = 1;
        MenuStripWindow = strip_;
    }
    // The fake windows mean nothing to the next test, so no global may go on naming them, and full
    // screen must not stay on.
    void TearDown() override {
        WindowRecords[0].Window = 0;
        WindowCreatedFlags[0] = 0;
        MenuStripWindow = 0;
        FullScreenActive = 0;
        PopupMenuRequest = 0;
        LayerScripts::TearDown();
    }
    // Takes the full path with M0 in front, unlike the scripts, and finds a leaf or a group.
    // Returns null when there is no such item, which tests use to show that nothing was created.
    static const MenuItemDefinition* Item(const char* path) {
        const ObjectNode* node = FindObjectByPath(MenuRoot, path, kLookupEither);
        return node != nullptr ? static_cast<const MenuItemDefinition*>(node->Payload) : nullptr;
    }
    // "text" items, "-" separators, "[g]" grayed, "[c]" checked, ">" a submenu.
    static std::string Describe(uintptr_t menu) {
        std::string out;
        // Looking up a handle the fake does not hold throws, so a destroyed or unknown menu cannot
        // pass for an empty one.
        for (const FakeMenuItem& item : Menus().menus.at(menu)) {
            out += item.separator ? "-" : item.text;
            if (item.grayed) out += "[g]";
            if (item.checked) out += "[c]";
            out += "#" + std::to_string(item.id);
            // Recurses into the submenu. Every item ends with a space, which is why a nested list
            // reads "More#0>(A[c]#21 )" with a space before the bracket.
            if (item.submenu != 0) out += ">(" + Describe(item.submenu) + ")";
            out += " ";
        }
        return out;
    }
    // A file menu with a separator that is checked, a grayed item, a hidden
    // item, a submenu and an empty group.
    static constexpr const char* kDefinitions =
        "  @menuitem path=\"bar/\" text=\"bar\" priority=1\n"
        "  @menuitem path=\"bar/open\" text=\"Open\" priority=1 id=11\n"
        "  @menuitem path=\"bar/line\" text=\"\" priority=2 check=1\n"
        "  @menuitem path=\"bar/save\" text=\"Save\" priority=3 enable=0 id=12\n"
        "  @menuitem path=\"bar/hidden\" text=\"Hidden\" priority=4 visible=0\n"
        "  @menuitem path=\"bar/more/\" text=\"More\" priority=5\n"
        "  @menuitem path=\"bar/more/a\" text=\"A\" priority=1 id=21 check=1\n"
        "  @menuitem path=\"bar/empty/\" text=\"Empty\" priority=6 id=30\n";
    // Handles of the two fake windows: main_ carries the bar in a window, strip_ carries it in
    // full screen.
    platform::WindowHandle main_ = 0;
    platform::WindowHandle strip_ = 0;
};

// An item created with only a text and a priority is visible, enabled and unchecked with id 0. A
// missing item answers 0 or an empty text, as the "x" stored beforehand shows by being replaced.
// The second @menuitem changes the existing item, so it may leave out the priority.
TEST_F(MenuCommands, ANewItemHasTheDefaultsAndQueriesReadThem) {
    Run("  @menuitem path=\"item\" text=\"Go\" priority=5\n"
        "  @menuquery result=$r[0] path=\"item\" exists\n"
        "  @menuquery result=$r[1] path=\"item\" visible\n"
        "  @menuquery result=$r[2] path=\"item\" enable\n"
        "  @menuquery result=$r[3] path=\"item\" check\n"
        "  @menuquery result=$r[4] path=\"item\" id\n"
        "  @menuquery result=$r[5] path=\"item\" priority\n"
        "  @menuquery result=$s[0] path=\"item\" text\n"
        "  @menuquery result=$r[6] path=\"none\" exists\n"
        "  $s[1] = \"x\"\n"
        "  @menuquery result=$s[1] path=\"none\" text\n"
        "  @menuquery result=$g[0] path=\"item\" exists\n"
        "  @menuitem path=\"item\" visible=0 enable=0 check=1 id=4294967297 text=\"Went\"\n"
        "  @menuquery result=$r[7] path=\"item\" id\n"
        "  @menuquery result=$s[2] path=\"item\" text\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 1);
    EXPECT_EQ(R(1), 1);
    // The default reads back as 256, not 1, so a script has to test the enabled state against
    // zero.
    EXPECT_EQ(R(2), 256);
    EXPECT_EQ(R(3), 0);
    EXPECT_EQ(R(4), 0);
    EXPECT_EQ(R(5), 5);
    EXPECT_EQ(S(0), "Go");
    EXPECT_EQ(R(6), 0);
    EXPECT_EQ(S(1), "");
    // Element 0 of the script's $g, reached by number; the integer answer was converted for a
    // float variable.
    EXPECT_EQ(GetFloatElement(1003, 0), 1.0);
    // This is 2^32 + 1, which would come back as 1 if the id passed through 32 bits anywhere.
    EXPECT_EQ(R(7), 4294967297);
    EXPECT_EQ(S(2), "Went");
    const MenuItemDefinition* item = Item("M0/item");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Visible, 0);
    EXPECT_EQ(item->Enable, 0);
    EXPECT_EQ(item->Check, 1);
}

// Both values are required only when the item does not exist yet. Each omission has its own error
// code, and the check comes before anything is added to the tree, so no half-made item remains.
TEST_F(MenuCommands, ANewItemNeedsTextAndPriority) {
    Run("  @menuitem path=\"a\" priority=1\n");
    EXPECT_EQ(ReportedCode(), kErrorMenuItemWithoutText);
    // Clears the first error so that the second check sees only the code of the second script.
    ClearReport();
    Run("  @menuitem path=\"b\" text=\"B\"\n");
    EXPECT_EQ(ReportedCode(), kErrorMenuItemWithoutPriority);
    EXPECT_EQ(Item("M0/a"), nullptr);
    EXPECT_EQ(Item("M0/b"), nullptr);
}

// The operators work on the stored priority: b goes from 3 - 5 = -2 up to the minimum of 1, and a
// goes from 2 + 7 to 9. Siblings are kept in ascending priority, so the order turns from a, b to
// b, a.
TEST_F(MenuCommands, PriorityOperatorsStopAtOneAndReorderSiblings) {
    Run("  @menuitem path=\"a\" text=\"A\" priority=2\n"
        "  @menuitem path=\"b\" text=\"B\" priority=3\n"
        "  @menuitem path=\"b\" priority-=5\n"
        "  @menuquery result=$r[0] path=\"b\" priority\n"
        "  @menuitem path=\"a\" priority+=7\n"
        "  @menuquery result=$r[1] path=\"a\" priority\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 1) << "not -2";
    EXPECT_EQ(R(1), 9);
    const ObjectNode* folder = FindObjectByPath(MenuRoot, "M0", kLookupGroup);
    EXPECT_EQ(ChildNames(folder), "b a ");
}

TEST_F(MenuCommands, LongTextsAreCutOnAWholeCharacter) {
    // 259 ASCII bytes and then a two-byte character that would straddle the
    // end (the assembler writes it in Shift-JIS).
    std::string text(259, 'x');
    // Three bytes in this UTF-8 source but two in Shift-JIS, which makes the script's text 259 + 2
    // = 261 bytes long.
    text += "\xE3\x81\x82";
    // The same text is given twice, first to create the item and then to change it, so both ways
    // of storing a text are covered.
    Run("  $s[0] = \"" + text + "\"\n  @menuitem path=\"long\" text=$s[0] priority=1\n"
        "  @menuitem path=\"long\" text=$s[0]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    ASSERT_NE(Item("M0/long"), nullptr);
    // The whole last character is dropped; keeping only its first byte would leave a broken
    // character at the end.
    EXPECT_EQ(std::string(Item("M0/long")->Text), std::string(259, 'x'));
}

// Deleting bar/open leaves its sibling bar/save alone, while deleting bar/ also removes bar/more/a
// two levels below. Deleting a group that does not exist is no error: the assignment after it
// still runs.
TEST_F(MenuCommands, DeletingAGroupTakesItsDescendants) {
    Run(std::string(kDefinitions) +
        "  @menudelete path=\"bar/open\"\n"
        "  @menuquery result=$r[0] path=\"bar/open\" exists\n"
        "  @menuquery result=$r[1] path=\"bar/save\" exists\n"
        "  @menudelete path=\"bar/\"\n"
        "  @menuquery result=$r[2] path=\"bar/more/a\" exists\n"
        "  @menuquery result=$r[3] path=\"bar/\" exists\n"
        "  @menudelete path=\"nothing/\"\n"
        "  $r[4] = 1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(R(1), 1);
    EXPECT_EQ(R(2), 0);
    EXPECT_EQ(R(3), 0);
    EXPECT_EQ(R(4), 1);
    EXPECT_EQ(FindObjectByPath(MenuRoot, "M0", kLookupGroup)->ChildCount, 0u);
}

// The popup is placed at the cursor less the presentation offset: 300 - 10 = 290 and 200 - 20 =
// 180. Its definition hangs in the submenu of a single outer item, MENUSET, so the popup is one
// menu deeper than a bar made from the same items.
TEST_F(MenuCommands, APopupHoldsTheDefinitionInItsFirstSubmenu) {
    Cursor().x = 300;
    Cursor().y = 200;
    PresentationOffset[0] = 10;
    PresentationOffset[1] = 20;
    Run(std::string(kDefinitions) + "  @menushow path=\"bar/\" open=1\n");
    // Put back before the first check, since a failing ASSERT returns at once and would leave the
    // offset to later tests.
    PresentationOffset[0] = PresentationOffset[1] = 0;
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(PopupMenuRequest, 1);
    EXPECT_EQ(PopupMenuPosition[0], 290);
    EXPECT_EQ(PopupMenuPosition[1], 180);
    const uintptr_t top = MenuHandleTables[1][0];
    ASSERT_NE(top, 0u);
    // The hidden item is left out altogether, and the group without children becomes a plain item
    // that keeps its id, 30, and has no submenu.
    EXPECT_EQ(Describe(top),
              "MENUSET#0>(Open#11 -[g][c]#0 Save[g]#12 More#0>(A[c]#21 ) Empty#30 ) ");
    // The outer menu, bar/ and bar/more/; the empty group adds none.
    EXPECT_EQ(MenuBuildCount, 3);

    // Opening again rebuilds the table from the definitions as they are now.
    const uintptr_t firstMenus[] = {MenuHandleTables[1][0], MenuHandleTables[1][1], MenuHandleTables[1][2]};
    // Opening bar/ again rebuilds the table, which is why the old handles were copied first. The
    // missing path and open=0 that follow must leave the rebuilt popup in the table.
    Run("  @menuitem path=\"bar/open\" text=\"Open...\"\n  @menushow path=\"bar/\" open=1\n"
        "  @menushow path=\"nothing/\" open=1\n  @menushow path=\"bar/\" open=0\n");
    for (uintptr_t menu : firstMenus)
        EXPECT_NE(std::find(Spine().menusDestroyed.begin(), Spine().menusDestroyed.end(), menu),
                  Spine().menusDestroyed.end());
    // Entry 1 is the definition's own menu, inside the outer one at entry 0, and "Open..." is its
    // first item.
    EXPECT_EQ(Menus().menus.at(MenuHandleTables[1][1]).at(0).text, "Open...");
    EXPECT_TRUE(Menus().bars.empty()) << "a popup is never a bar";
}

TEST_F(MenuCommands, ReservedCommandsOnlyDecode) {
    Run("  @reserved66\n  @reserved67\n  @reserved68\n  $r[0] = 3\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 3);
}

// A bar starts directly with the items of the definition, without the outer MENUSET item of a
// popup. Each new bar replaces the one in row 0, and the old menus are destroyed.
TEST_F(MenuCommands, TheWindowMenuBarComesFromTheDefinition) {
    Run(std::string(kDefinitions) + "  @window window=0 menu=\"bar/\"\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const uintptr_t bar = MenuHandleTables[0][0];
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(Menus().bars[main_], bar);
    EXPECT_EQ(Describe(bar), "Open#11 -[g][c]#0 Save[g]#12 More#0>(A[c]#21 ) Empty#30 ");

    // In full screen the bar goes to the strip; an empty name takes it away.
    FullScreenActive = 1;
    Run("  @window window=0 menu=\"bar/\"\n");
    // The bar was built anew for the strip, so the table holds another handle than the one saved
    // in bar.
    EXPECT_EQ(Menus().bars[strip_], MenuHandleTables[0][0]);
    EXPECT_NE(std::find(Spine().menusDestroyed.begin(), Spine().menusDestroyed.end(), bar),
              Spine().menusDestroyed.end());
    Run("  @window window=0 menu=\"\"\n");
    EXPECT_EQ(Menus().bars[strip_], 0u);
    // Removing the bar also clears its table entry, so no handle to a dead menu is left behind.
    EXPECT_EQ(MenuHandleTables[0][0], 0u);
}

// A bar takes its height from the client area, so the window has to grow by the same amount, 20 in
// the fake, to 539. Taking the bar away undoes this and returns it to 519.
TEST_F(MenuCommands, TheMainWindowKeepsItsClientSizeUnderItsBar) {
    const uintptr_t window = platform::CreateNativeWindow(0, "vantor", "game", platform::kStyleCaption, 10, 20,
                                                          656, 519, 0, nullptr);
    // Replaces main_ in the record: this test needs a window with a caption and a known outer
    // height.
    WindowRecords[0].Window = window;
    platform::WindowRect before{};
    platform::GetWindowClientRect(window, &before);
    Run(std::string(kDefinitions) + "  @window window=0 menu=\"bar/\"\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    platform::WindowRect after{};
    platform::GetWindowClientRect(window, &after);
    // The client rectangle is compared before and after, since it is the area the game draws to;
    // the outer height alone would not prove it unchanged.
    EXPECT_EQ(after.Right, before.Right);
    EXPECT_EQ(after.Bottom, before.Bottom);
    EXPECT_EQ(Fake().windows.at(window).height, 519 + 20) << "the window grew by the bar";
    EXPECT_EQ(Fake().windows.at(window).x, 10);
    Run("  @window window=0 menu=\"\"\n");
    EXPECT_EQ(Fake().windows.at(window).height, 519) << "and shrinks when it goes";
    // In full screen the bar is on the strip: the window is left alone.
    FullScreenActive = 1;
    Run("  @window window=0 menu=\"bar/\"\n");
    EXPECT_EQ(Fake().windows.at(window).height, 519);
}

// A bar attached to the main window as a plain window keeps its client
// size; in full screen it goes to the strip and the window is left alone.
TEST_F(MenuCommands, AnAttachedBarKeepsTheClientOrGoesToTheStrip) {
    // AttachMenuBar is called directly here, with no script or definition, so the resizing is
    // shown to be part of attaching.
    const uintptr_t window = platform::CreateNativeWindow(0, "vantor", "game", platform::kStyleCaption, 10, 20,
                                                          656, 519, 0, nullptr);
    WindowRecords[0].Window = window;
    const platform::MenuHandle bar = platform::CreateEmptyMenu();
    AttachMenuBar(window, bar);
    EXPECT_EQ(Menus().bars[window], bar);
    EXPECT_EQ(Fake().windows.at(window).height, 519 + 20) << "the window grew by the bar";
    FullScreenActive = 1;
    const platform::MenuHandle other = platform::CreateEmptyMenu();
    AttachMenuBar(window, other);
    EXPECT_EQ(Menus().bars[strip_], other);
    // The first bar stays on the window: in full screen only the strip's bar is set, and the
    // window keeps the 20 it grew by.
    EXPECT_EQ(Menus().bars[window], bar);
    EXPECT_EQ(Fake().windows.at(window).height, 519 + 20);
}

TEST_F(MenuCommands, AMissingDefinitionIsFatal) {
    Run("  @window window=0 menu=\"nothing/\"\n");
    EXPECT_EQ(ReportedCode(), 101250u);
    // The message gives the full path below the menu root, so it shows M0 although the script
    // wrote only "nothing/".
    EXPECT_NE(ReportedText().find("M0/nothing"), std::string::npos) << ReportedText();
}

// The limit counts the bar itself: 1 + 127 groups are 128 menus, one too many, and 1 + 126 are
// 127, which just fit. Going over it raises no error, and the script carries on without a bar.
TEST_F(MenuCommands, ABarOfMoreThan127MenusIsNotAttached) {
    // The bar and one submenu per group: 127 groups make 128 menus.
    std::string script = "  @menuitem path=\"wide/\" text=\"w\" priority=1\n";
    for (int i = 1; i <= 127; ++i) {
        const std::string group = "wide/g" + std::to_string(i) + "/";
        script += "  @menuitem path=\"" + group + "\" text=\"g\" priority=" + std::to_string(i) + "\n";
        // Each group needs a child, because an empty one would become a plain item and not count
        // as a menu.
        script += "  @menuitem path=\"" + group + "x\" text=\"x\" priority=1\n";
    }
    Run(script + "  @window window=0 menu=\"wide/\"\n  $r[0] = 1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 1);
    EXPECT_EQ(Menus().bars.count(main_), 0u);

    // Removes one group and tries again, which also shows that the refused attempt does not stand
    // in the way of a later one.
    Run("  @menudelete path=\"wide/g127/\"\n  @window window=0 menu=\"wide/\"\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(MenuBuildCount, 127);
    EXPECT_EQ(Menus().bars[main_], MenuHandleTables[0][0]);
}

}  // namespace
