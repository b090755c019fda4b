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
// "※不正セーブファイルの可能性※\r\n\r\n[%s]\r\n\r\nこのままこのセーブファイルを読み込むと、予期せぬ動作をおこなう恐れがあります。\r\n読み込みを強制的に中断します。"
inline constexpr char kLoadDamagedText[] =
    "\x81\xA6\x95s\x90\xB3\x83Z\x81[\x83u\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x89\xC2\x94\\\x90\xAB\x81\xA6\r\n\r\n[%s]\r\n\r\n\x82\xB1\x82\xCC\x82\xDC\x82\xDC\x82\xB1\x82\xCC\x83Z\x81[\x83u\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDE\x82\xC6\x81" "A\x97\\\x8A\xFA\x82\xB9\x82\xCA\x93\xAE\x8D\xEC\x82\xF0\x82\xA8\x82\xB1\x82\xC8\x82\xA4\x8B\xB0\x82\xEA\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81" "B\r\n\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xF0\x8B\xAD\x90\xA7\x93I\x82\xC9\x92\x86\x92" "f\x82\xB5\x82\xDC\x82\xB7\x81" "B";
// "[Load]メモリ不足エラーです。"
inline constexpr char kLoadNoMemoryText[] =
    "[Load]\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81" "B";
// "[Load]メモリ不足エラーです。VAL_ID=%d :%u, %u"
inline constexpr char kLoadSlotNoMemoryText[] =
    "[Load]\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x83G\x83\x89\x81[\x82\xC5\x82\xB7\x81" "BVAL_ID=%d :%u, %u";
// "ＣＧサイズが大きすぎます。X=%d, Y=%d"
inline constexpr char kLoadImageTooLargeText[] =
    "\x82" "b\x82" "f\x83T\x83" "C\x83Y\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "BX=%d, Y=%d";
inline constexpr char kLoadZlibErrorText[] = "Uncompress Error.";
inline constexpr char kLoadSnappyErrorText[] = "Snp Uncompress Error.";
inline constexpr char kLoadSlotsErrorText[] = "Load Error.";

inline constexpr ErrorCode kErrorSaveLayerMissing = 101250;
inline constexpr ErrorCode kErrorSaveUnwritable = 102140;
inline constexpr ErrorCode kErrorSaveNameSeparator = 102150;
inline constexpr ErrorCode kErrorSaveNameTooLong = 102160;
inline constexpr ErrorCode kErrorSaveAlreadyPending = 102170;
inline constexpr ErrorCode kErrorNotSaveFile = 108030;
inline constexpr ErrorCode kErrorSaveVersion = 108040;
inline constexpr ErrorCode kErrorSaveDataTooLarge = 108070;
inline constexpr ErrorCode kErrorSaveInternal = 900000;
inline constexpr ErrorCode kErrorLoadFileMissing = 102100;
inline constexpr ErrorCode kErrorLoadNoEntry = 102110;
inline constexpr ErrorCode kErrorLoadWrongType = 102120;
inline constexpr ErrorCode kErrorLoadImageWithoutLayer = 108050;
inline constexpr ErrorCode kErrorLoadDimensionCount = 108080;
inline constexpr ErrorCode kErrorLoadDimensionSizes = 108090;
inline constexpr ErrorCode kErrorLoadVariableIntoLayer = 108100;
inline constexpr ErrorCode kErrorLoadImageTag = 108110;
