// A window's screen image that cannot be made: the size beyond the limit and
// the memory that is not there report their own errors. The allocator of
// this program refuses blocks above 64 MB instead of ending the program.
#include <gtest/gtest.h>

#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "image/layer_image.h"
#include "render/window_records.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/recording_message_box.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_REFUSING_ALLOCATOR 1
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=64"; }
#endif
#endif

namespace {

TEST(WindowScreen, AScreenImageThatCannotBeMadeReportsWhy) {
#ifndef VT_REFUSING_ALLOCATOR
    GTEST_SKIP() << "needs the sanitizer's allocator, which can be told to refuse large blocks";
#endif
    // "メモリ不足のため[]ファイルを..." (104030, no file named) and "メモリ不足です。" (100010).
    const char* const kNoMemoryForTheBlock = "\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x82\xcc\x82\xbd\x82\xdf[]";
    const char* const kOutOfMemory = "\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x82\xc5\x82\xb7\x81" "B";
    struct Case {
        int32_t width, height;
        const char* text;  // how the report begins
        size_t boxes;
    };
    const Case cases[] = {
        {8192, 8192, kNoMemoryForTheBlock, 0},  // 256 MB
        {8193, 16, kOutOfMemory, 1},            // "ＣＧサイズが大きすぎます。" first
        {320, 240, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ResetFake();
        ResetRecordedBoxes();
        ResetErrorReportState();
        HaltFlag = 0;
        CreateWindowRecords();
        EXPECT_EQ(ResizeWindowScreen(1, c.width, c.height), c.text != nullptr ? 1 : 0);
        EXPECT_EQ(RecordedBoxes().size(), c.boxes);
        if (c.text != nullptr) {
            EXPECT_EQ(WindowRecords[1].ScreenImage, nullptr);
            EXPECT_EQ(std::strncmp(ErrorText, c.text, std::strlen(c.text)), 0) << ErrorText;
            EXPECT_EQ(HaltFlag, 1) << "fatal";
        } else {
            ASSERT_NE(WindowRecords[1].ScreenImage, nullptr);
            EXPECT_EQ(WindowRecords[1].ScreenImage->Width, 320);
            EXPECT_EQ(ErrorDialogShown.load(), 0);
        }
    }
    ReleaseWindowScreens();
    ResetErrorReportState();
    HaltFlag = 0;
}

}  // namespace
