/*
 * Maps error codes to their texts. The built-in texts are a constant array; the project's texts
 * are copied into a vector that SetProjectErrorTexts replaces as a whole. GetErrorText searches
 * the array first, then the vector, and falls back to kUnknownErrorText, so a caller can use the
 * result without a null test. The vector has no lock, so it must be filled or cleared while no
 * other thread is looking up a text.
 */
#include "core/errors/error_texts.h"

#include <string>
#include <utility>
#include <vector>

// Shift-JIS bytes; a literal is split where a hex escape would swallow the
// character after it.
const ErrorTextEntry BuiltInErrorTexts[kBuiltInErrorTextCount] = {
    {kErrorLicenceNotice,
     // The notices of the libraries the engine carries: Ogg Vorbis, libpng, zlib.
     "\x81\xa1\x83\x89\x83" "C\x83Z\x83\x93\x83X\x82\xc9\x82\xc2\x82\xa2\x82\xc4\n"
     "\n"
     "\x96{\x83\\\x83t\x83g\x83" "E\x83" "F\x83" "A\x82\xcd\x8e\x9f\x82\xcc\x83\x89\x83" "C\x83u\x83\x89\x83\x8a"
     "\x82\xf0\x8eg\x97p\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81" "B\n"
     "\n"
     "\x81\x9cOgg\n"
     "libogg, libvorbis\n"
     "Copyright (c) 1994-2020 Xiph.Org Foundation\n"
     "Ogg and Vorbis are trademarks of the Xiph.Org Foundation.\n"
     "Used under the BSD 3-clause license. THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND "
     "CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR IMPLIED WARRANTIES ARE DISCLAIMED.\n"
     "\n"
     "\x81\x9clibpng\n"
     "Copyright (c) 1995-2022 The PNG Reference Library Authors.\n"
     "Copyright (c) 2018-2022 Cosmin Truta.\n"
     "Copyright (c) 1998-2018 Glenn Randers-Pehrson.\n"
     "Copyright (c) 1996-1997 Andreas Dilger.\n"
     "Copyright (c) 1995-1996 Guy Eric Schalnat, Group 42, Inc.\n"
     "Used under the PNG Reference Library License version 2, provided \"AS IS\" without warranty "
     "of any kind.\n"
     "\n"
     "\x81\x9czlib\n"
     "zlib (C) 1995-2022 Jean-loup Gailly and Mark Adler\n"
     "Provided 'as-is', without any express or implied warranty."},
    // "メモリ不足です。"
    {kErrorOutOfMemory, "\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x82\xc5\x82\xb7\x81" "B"},
    // "[%s]ファイルを\n読み込めませんでした。"
    {kErrorFileUnreadable,
     "[%s]\x83t\x83@\x83" "C\x83\x8b\x82\xf0\n\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
     "\x82\xb5\x82\xbd\x81" "B"},
    // "メモリ不足のため[%s]ファイルを\n読み込めませんでした。"
    {kErrorFileOutOfMemory,
     "\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x82\xcc\x82\xbd\x82\xdf[%s]\x83t\x83@\x83" "C\x83\x8b\x82\xf0\n"
     "\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B"},
    // "[%s]ファイルが\n存在しません。"
    {kErrorFileMissing, "[%s]\x83t\x83@\x83" "C\x83\x8b\x82\xaa\n\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81" "B"},
    // "パックファイル中に破損ファイルが見つかりました。\n\nPacFile = %s\nFile = %s"
    {kErrorPackDamaged,
     "\x83p\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8b\x92\x86\x82\xc9\x94j\x91\xb9\x83t\x83@\x83" "C\x83\x8b\x82\xaa"
     "\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb5\x82\xbd\x81" "B\n\nPacFile = %s\nFile = %s"},
    // "フォルダの数が多すぎます。"
    {kErrorTooManyFolders, "\x83t\x83H\x83\x8b\x83_\x82\xcc\x90\x94\x82\xaa\x91\xbd\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81" "B"},
    // "フォルダの階層が深すぎます。"
    {kErrorFoldersTooDeep, "\x83t\x83H\x83\x8b\x83_\x82\xcc\x8aK\x91w\x82\xaa\x90[\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81" "B"},
    // "パックファイル仕様が現在の仕様と一致しません。\n\n[%s]"
    {kErrorPackVersion,
     "\x83p\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8b\x8e" "d\x97l\x82\xaa\x8c\xbb\x8d\xdd\x82\xcc\x8e" "d\x97l\x82\xc6"
     "\x88\xea\x92v\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81" "B\n\n[%s]"},
    // "パックファイルを同時に扱えるのは %d 個までです。"
    {kErrorTooManyPacks,
     "\x83p\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x93\xaf\x8e\x9e\x82\xc9\x88\xb5\x82\xa6\x82\xe9\x82\xcc"
     "\x82\xcd %d \x8c\xc2\x82\xdc\x82\xc5\x82\xc5\x82\xb7\x81" "B"},
    // "パックファイル内に含まれるファイルが、合計 %d 個を超えました。"
    {kErrorTooManyPackFiles,
     "\x83p\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8b\x93\xe0\x82\xc9\x8a\xdc\x82\xdc\x82\xea\x82\xe9\x83t\x83@\x83" "C"
     "\x83\x8b\x82\xaa\x81" "A\x8d\x87\x8cv %d \x8c\xc2\x82\xf0\x92\xb4\x82\xa6\x82\xdc\x82\xb5\x82\xbd\x81" "B"},
    // "パックファイル内のファイル\n[%s]が\n重複しています。"
    {kErrorPackDuplicate,
     "\x83p\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8b\x93\xe0\x82\xcc\x83t\x83@\x83" "C\x83\x8b\n[%s]\x82\xaa\n\x8f"
     "d\x95\xa1\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81" "B"},
    // "メモリ不足により\n[%s]ファイルを展開出来ませんでした。"
    {kErrorUnpackOutOfMemory,
     "\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x82\xc9\x82\xe6\x82\xe8\n[%s]\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x93W"
     "\x8aJ\x8fo\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B"},
    // "[内部エラー]\n\nバッファ不足により\n[%s]ファイルを展開出来ませんでした。"
    {kErrorUnpackBuffer,
     "[\x93\xe0\x95\x94\x83G\x83\x89\x81[]\n\n\x83o\x83" "b\x83t\x83@\x95s\x91\xab\x82\xc9\x82\xe6\x82\xe8\n[%s]"
     "\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x93W\x8aJ\x8fo\x97\x88\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B"},
    // "[内部エラー]\n\nパックファイル[%s]が\nオープンできませんでした。"
    {kErrorPackUnopenable,
     "[\x93\xe0\x95\x94\x83G\x83\x89\x81[]\n\n\x83p\x83" "b\x83N\x83t\x83@\x83" "C\x83\x8b[%s]\x82\xaa\n\x83I\x81["
     "\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B"},
};

// "[内部エラー]\n\nエラー文字列の指定ミスです。\nシステム開発者までお問い合わせください。"
const char kUnknownErrorText[] =
    "[\x93\xe0\x95\x94\x83G\x83\x89\x81[]\n\n\x83G\x83\x89\x81[\x95\xb6\x8e\x9a\x97\xf1\x82\xcc\x8ew\x92\xe8\x83~"
    "\x83X\x82\xc5\x82\xb7\x81" "B\n\x83V\x83X\x83" "e\x83\x80\x8aJ\x94\xad\x8e\xd2\x82\xdc\x82\xc5\x82\xa8\x96\xe2"
    "\x82\xa2\x8d\x87\x82\xed\x82\xb9\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81" "B";

namespace {

// Filled once by the boot, before any thread that reports exists.
std::vector<std::pair<ErrorCode, std::string>>& ProjectTexts() {
    // A function-local static is constructed on first use, so the table is ready even if a static
    // initializer in another source file asks for a text.
    static std::vector<std::pair<ErrorCode, std::string>> texts;
    // Returned by reference: setting, clearing, counting and searching all work on this one
    // vector.
    return texts;
}

}  // namespace

void SetProjectErrorTexts(const ErrorTextEntry* entries, size_t count) {
    auto& texts = ProjectTexts();
    // Replaces the old table instead of adding to it. This destroys the old strings, so a pointer
    // that GetErrorText returned for a project text must not be used after this call.
    texts.clear();
    // Makes room for the whole table at once, so the loop below does not move strings that are
    // already stored. A count of 0 is valid and leaves the table empty.
    texts.reserve(count);
    // A null text is stored as "", because a std::string must not be built from a null pointer.
    // The code then still counts as found and shows an empty text, not kUnknownErrorText.
    // Duplicate codes are all kept, in order.
    for (size_t k = 0; k < count; ++k) texts.emplace_back(entries[k].code, entries[k].text ? entries[k].text : "");
}

// Ends the life of the project's strings too, so pointers to them obtained earlier become invalid.
// The built-in texts stay available.
void ClearProjectErrorTexts() { ProjectTexts().clear(); }

// Counts stored entries, not distinct codes: a code given twice adds 2.
size_t ProjectErrorTextCount() { return ProjectTexts().size(); }

// The two kinds of result differ in lifetime. Built-in texts and the fallback last as long as the
// program, while a project text points into the vector's string and lasts only until the table is
// set or cleared. The text may hold conversions such as %s, which are returned as they stand.
const char* GetErrorText(ErrorCode code) {
    // Searched first, so a project entry for 104060 is never reached: the loop returns the
    // built-in text for that code.
    for (const ErrorTextEntry& entry : BuiltInErrorTexts)
        if (entry.code == code) return entry.text;
    // Goes through the table in stored order and stops at the first match. If a code is stored
    // with "A" and later with "B", the result is "A". The binding is a reference, which matters
    // here: with a copy, c_str() would point into a string destroyed on return.
    for (const auto& [entryCode, text] : ProjectTexts())
        if (entryCode == code) return text.c_str();
    // Reached also for any project code looked up before the project's table is installed.
    return kUnknownErrorText;
}
