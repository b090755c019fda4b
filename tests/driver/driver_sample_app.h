// What the sample app shows, shared with the tests that look for it.
#pragma once

namespace sample {

inline constexpr char kBoxText[] = "Sample message";
inline constexpr char kMultiLineText[] = "First line\nSecond \"quoted\" line";
inline constexpr char kQuestionCaption[] = "Question";

// "エラー" and "Windows95/NT3.5/NT4 では起動できません。" in Shift-JIS, the way a
// program built for a Japanese system passes them to MessageBoxA.
inline constexpr char kJapaneseCaptionSjis[] = "\x83\x47\x83\x89\x81\x5b";
inline constexpr char kJapaneseTextSjis[] =
    "Windows95/NT3.5/NT4 "
    "\x82\xc5\x82\xcd\x8b\x4e\x93\xae\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";

inline constexpr wchar_t kWindowClass[] = L"VtDriverSample";
inline constexpr wchar_t kWindowCaption[] = L"Driver sample";
// Top-left, top-right, bottom-left, bottom-right, as 0xRRGGBB. No two share
// a channel value, so a swapped or dropped channel shows.
inline constexpr unsigned kQuadrantRgb[4] = {0xC01020, 0x20C040, 0x3060E0, 0xF0E070};

inline constexpr wchar_t kDialogCaption[] = L"Sample dialog";
inline constexpr int kDialogEditId = 1032;
inline constexpr int kDialogActionId = 1034;
inline constexpr wchar_t kDialogMessage[] = L"Something went wrong.\r\nSee the log.";
inline constexpr wchar_t kDialogActionText[] = L"Copy details";

}  // namespace sample
