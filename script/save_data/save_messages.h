// The save and load commands' own texts (Shift-JIS) and error codes.
#pragma once

#include "core/errors/error_texts.h"

// "圧縮エラー."
inline constexpr char kSaveCompressErrorText[] = "\x88\xB3\x8Fk\x83G\x83\x89\x81[.";
// "メモリ不足です."
inline constexpr char kSaveNoMemoryText[] = "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xC5\x82\xB7.";
// "( DNO = %d ) 不正なDNO番号を検出しました。"
inline constexpr char kSaveBadDataNumberText[] =
    "( DNO = %d ) \x95s\x90\xB3\x82\xC8" "DNO\x94\xD4\x8D\x86\x82\xF0\x8C\x9F\x8Fo\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";

inline constexpr ErrorCode kErrorSaveLayerMissing = 101250;
inline constexpr ErrorCode kErrorSaveUnwritable = 102140;
inline constexpr ErrorCode kErrorSaveNameSeparator = 102150;
inline constexpr ErrorCode kErrorSaveNameTooLong = 102160;
inline constexpr ErrorCode kErrorSaveAlreadyPending = 102170;
inline constexpr ErrorCode kErrorNotSaveFile = 108030;
inline constexpr ErrorCode kErrorSaveVersion = 108040;
inline constexpr ErrorCode kErrorSaveDataTooLarge = 108070;
inline constexpr ErrorCode kErrorSaveInternal = 900000;
