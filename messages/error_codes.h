#pragma once
// Every error code of the program under one name, and the French text shown for it. The
// error box, tickervue-util and the tests all read the texts here; the cores only name the
// codes, so none of them needs a screen to say what went wrong.
//
// Three tables share the numbers: the program's own codes with the DOS and run-time numbers
// (one ErrorCode space, shown by the error box), the formula language's parse codes and its
// evaluation codes (each shown by the formula error box, which knows which table it reads),
// and the DOS critical error codes of the critical-error dialog. A number means one thing
// within its table; where several files once gave -1 a name of their own, the message says
// what they share (the file is not one Tickervue can read), and so does the one name.
#include "platform/cp437.h"
#include "platform/error_code.h"  // ErrorCode, OK, ERR_ABANDONED and the DOS numbers the host uses

namespace tv {

// The program's own errors.
inline constexpr ErrorCode ERR_UNREADABLE_FILE = -1;  // not a stock file, portfolio or resource
inline constexpr ErrorCode ERR_FILE_FULL = -2;
inline constexpr ErrorCode ERR_BAD_STOCK = -3;        // a stock number outside the file
inline constexpr ErrorCode ERR_BAD_DATE_COUNT = -4;
inline constexpr ErrorCode ERR_FILE_NOT_OPEN = -5;
inline constexpr ErrorCode ERR_DISK_READ = -6;
inline constexpr ErrorCode ERR_BAD_FILE_NAME = -7;
inline constexpr ErrorCode ERR_COMMUNICATION = -8;
inline constexpr ErrorCode ERR_NO_MEMORY = -10;
inline constexpr ErrorCode ERR_BAD_DATE = -11;
inline constexpr ErrorCode ERR_NO_GRAPHICS = -12;
inline constexpr ErrorCode ERR_TOO_MANY_ERRORS = -13;  // the update gives up
inline constexpr ErrorCode ERR_RECEPTION_IMPOSSIBLE = -14;
inline constexpr ErrorCode ERR_BAD_VERSION = -15;
inline constexpr ErrorCode ERR_NO_QUOTES_IN_PERIOD = -16;
inline constexpr ErrorCode ERR_STOCK_ALREADY_HELD = -17;

// DOS numbers that only the messages know of; the host's own are in platform/error_code.h.
inline constexpr ErrorCode DOS_INVALID_ACCESS = 12;

// The run time's input/output errors (100 and 101 are in platform/error_code.h).
inline constexpr ErrorCode RT_FILE_NOT_ASSIGNED = 102;
inline constexpr ErrorCode RT_FILE_NOT_OPEN = 103;
// The run time's fatal errors and the Ctrl-Break stop, as exit codes.
inline constexpr ErrorCode RT_DIVISION_BY_ZERO = 200;
inline constexpr ErrorCode RT_STACK_OVERFLOW = 202;
inline constexpr ErrorCode RT_HEAP_OVERFLOW = 203;
inline constexpr ErrorCode RT_FLOAT_OVERFLOW = 205;
inline constexpr ErrorCode RT_FLOAT_UNDERFLOW = 206;
inline constexpr ErrorCode EXIT_CTRL_BREAK = 255;

// The formula language's parse errors.
inline constexpr ErrorCode PARSE_SYNTAX = -1;
inline constexpr ErrorCode PARSE_EXPRESSION_EXPECTED = -2;
inline constexpr ErrorCode PARSE_PARENTHESIS_EXPECTED = -3;
inline constexpr ErrorCode PARSE_UNKNOWN_FUNCTION = -4;
inline constexpr ErrorCode PARSE_OPENING_PARENTHESIS = -5;  // no rule raises it
inline constexpr ErrorCode PARSE_DATE_EXPECTED = -6;        // no rule raises it
inline constexpr ErrorCode PARSE_FUNCTION_EXPECTED = -7;    // no rule raises it
inline constexpr ErrorCode PARSE_NO_MEMORY = -8;
inline constexpr ErrorCode PARSE_TYPE = -9;
inline constexpr ErrorCode PARSE_BAD_STOCK_NAME = -10;
// Ours: more code elements than a buffer holds, a text longer than 255 characters, more
// than four formulas in a list. The language fixes these sizes but gives them no message.
inline constexpr ErrorCode PARSE_TOO_COMPLEX = -11;

// The formula language's evaluation errors.
inline constexpr ErrorCode EVAL_READ_ERROR = -2;
inline constexpr ErrorCode EVAL_UNKNOWN_STOCK = -3;  // no rule raises it
inline constexpr ErrorCode EVAL_BAD_DAY_COUNT = -4;
inline constexpr ErrorCode EVAL_NO_MEMORY = -5;
inline constexpr ErrorCode EVAL_DIVISION_BY_ZERO = -6;  // no rule raises it
inline constexpr ErrorCode EVAL_BAD_DATE = -7;
inline constexpr ErrorCode EVAL_BAD_LOG = -8;  // no rule raises it
inline constexpr ErrorCode EVAL_TYPE = -9;
inline constexpr ErrorCode EVAL_TOO_COMPLEX = -10;  // the 41st value on the stack
inline constexpr ErrorCode EVAL_STACK = -11;        // no rule raises it
inline constexpr ErrorCode EVAL_ARGUMENT_COUNT = -12;

// DOS critical error codes (the low byte of DI in the critical-error handler).
inline constexpr int CRITICAL_WRITE_PROTECTED = 0;
inline constexpr int CRITICAL_UNKNOWN_UNIT = 1;
inline constexpr int CRITICAL_NOT_READY = 2;
inline constexpr int CRITICAL_UNKNOWN_COMMAND = 3;
inline constexpr int CRITICAL_CRC = 4;
inline constexpr int CRITICAL_BAD_REQUEST = 5;
inline constexpr int CRITICAL_SEEK = 6;  // the message says "access"
inline constexpr int CRITICAL_UNKNOWN_MEDIA = 7;
inline constexpr int CRITICAL_SECTOR_NOT_FOUND = 8;
inline constexpr int CRITICAL_OUT_OF_PAPER = 9;  // no text of its own
inline constexpr int CRITICAL_WRITE_FAULT = 10;
inline constexpr int CRITICAL_READ_FAULT = 11;
inline constexpr int CRITICAL_GENERAL_FAILURE = 12;
inline constexpr int CRITICAL_BAD_ALLOCATION_TABLE = 13;  // ours: a block device's damaged FAT

// The error box's text for code: empty for 0 and -200, "Erreur " and the number for a code
// without a text of its own.
Cp437String errorMessage(ErrorCode code);
// The critical-error dialog's text for a critical error code; "Inconnue (n)" outside the table.
Cp437String criticalErrorMessage(int code);
// The critical error code of a DOS extended error number (19 -> 0 ... 31 -> 12).
int criticalCodeOf(ErrorCode dosError);

// Empty for a code outside the table.
Cp437String parseErrorMessage(ErrorCode code);
Cp437String evaluationErrorMessage(ErrorCode code);
// The text the formula error box shows: the parse error when there is one, else the
// evaluation error, cut to 30 characters.
Cp437String formulaErrorText(ErrorCode parseCode, ErrorCode evaluationCode);

}  // namespace tv
