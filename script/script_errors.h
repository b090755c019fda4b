// Numbered errors of the script machine.
#pragma once

#include "core/errors/error_texts.h"

inline constexpr ErrorCode kErrorRangeTwoSided = 101000;     // value outside a two-sided range
inline constexpr ErrorCode kErrorRangeMinimum = 101010;      // value below a one-sided minimum
inline constexpr ErrorCode kErrorColourOrNone = 101020;      // colour outside -1..16777215
inline constexpr ErrorCode kErrorColour = 101030;            // colour outside 0..16777215
inline constexpr ErrorCode kErrorTooManyElements = 101100;   // element count above 4,000,000
inline constexpr ErrorCode kErrorNoElements = 101110;        // element count zero or negative
inline constexpr ErrorCode kErrorWrongVariableType = 101140; // a store into a variable of the wrong type
inline constexpr ErrorCode kErrorBuiltInNotAssignable = 101150; // an integer or text built-in that cannot be set
inline constexpr ErrorCode kErrorRangeFourOrMore = 101210;   // value of 4 or more (code 28)
inline constexpr ErrorCode kErrorRangeNegative = 101220;     // negative value (code 28)
inline constexpr ErrorCode kErrorNoOpenBlock = 101300;      // no (or not enough) open blocks or calls
inline constexpr ErrorCode kErrorNestingTooDeep = 101600;   // loop or call nesting of 64
inline constexpr ErrorCode kErrorSubscriptRange = 107010;    // a subscript outside its dimension
inline constexpr ErrorCode kErrorDerefSubscripts = 107020;   // wrong subscript count for a dereference
inline constexpr ErrorCode kErrorNoSuchVariable = 108010;    // a variable number that does not exist
inline constexpr ErrorCode kErrorNoOpenLoop = 108120;       // a loop END without an open loop
inline constexpr ErrorCode kErrorLabelMissing = 108180;     // a jump or call label not found
inline constexpr ErrorCode kErrorNotANumber = 108210;        // a text that is not a number
inline constexpr ErrorCode kErrorReferenceType = 108230;    // a reference of built-in 50, 51 or 52 to another type
inline constexpr ErrorCode kErrorTextNumberMix = 160010;     // a text where a number is needed or the reverse
inline constexpr ErrorCode kErrorUnknownOpcode = 900030;     // an expression opcode with no handler
inline constexpr ErrorCode kErrorUnknownCommand = 900050;    // a command number with no handler
// Codes of the engine's own guards over compiled data.
inline constexpr ErrorCode kErrorDamagedScript = 900060;     // damaged compiled script data
inline constexpr ErrorCode kErrorBadDefinition = 900070;     // a variable definition that does not fit the table
inline constexpr ErrorCode kErrorExpressionLimit = 900080;   // an expression beyond the evaluator's limits
