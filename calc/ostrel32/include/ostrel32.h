/* Ostrel32: the interest calculation library.
 *
 * A caller creates a calculation handle, sends KEY=value command text, asks
 * for results by name and frees the handle. Texts are NUL-terminated
 * Windows-1252; results are written into the caller's buffer, cut to its
 * length - 1 and always ended by a NUL. A non-zero return code is the
 * handle's latched error: QIgeterror gives its text.
 *
 * Handles are numbers, never pointers; an unknown handle is refused with
 * QI_ERROR_INVALID_HANDLE and nothing happens. No call throws.
 */
#ifndef OSTREL32_H
#define OSTREL32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(OSTREL32_BUILD)
#define OSTREL32_API __attribute__((visibility("default")))
#else
#define OSTREL32_API
#endif

typedef uint32_t QIHandle;

/* Returned for a handle that no QIinitialize gave out (or already freed). */
#define QI_ERROR_INVALID_HANDLE 2001
/* Returned when a call failed in a way the engine has no code for. */
#define QI_ERROR_INTERNAL 2002

/* Error codes, all returned as int16_t: 0 is no error. The engine's own
 * codes are 1000-1014 (QIgeterror gives their Norwegian text: 1000 no memory,
 * 1001-1005 a missing or wrong date, 1006-1007 deposit dates out of order,
 * 1009 numbers too large, 1010-1012 a target saving that cannot be solved,
 * 1013-1014 an unlikely rate or return), as does 2001-2002; other codes read
 * "Feil nr. <code>".
 * A code latches in its handle: from then on QIinput reads nothing and
 * QIgetresult calculates nothing, both returning it, until QIterminate. */

/* A new calculation with default settings; 0 when none could be made. */
OSTREL32_API QIHandle QIinitialize(void);
/* A new, independent copy of every input, setting and error of `handle`;
 * 0 for an unknown handle. */
OSTREL32_API QIHandle QIinitializeclone(QIHandle handle);
/* Applies the defaults again; other inputs and a latched error stay. */
OSTREL32_API void QIclear(QIHandle handle);
/* Reads `text`, KEY=value items separated by ";", CR or LF, in order: the
 * first item in error latches its code and ends the reading; unknown keys
 * are skipped. Returns the handle's code after the reading. */
OSTREL32_API int16_t QIinput(QIHandle handle, const char* text);
/* Calculates when the inputs changed, then writes the result `name` into
 * `buffer` (at most length - 1 bytes and a NUL): a course table ("FORLOP" to
 * "FORLOP6", one layout each; for "FORLOP6" `parameter` is the number of
 * month rows) or one value ("VERSJON", "12MNDSALDO" ...). Returns 0, or the
 * latched code with the buffer left as it was. */
OSTREL32_API int16_t QIgetresult(QIHandle handle, const char* name, int32_t parameter, char* buffer,
                                 uint16_t length);
/* Frees the calculation; the handle is unknown from then on. */
OSTREL32_API void QIterminate(QIHandle handle);
/* Writes the Norwegian text of error `code` into `buffer`, cut to
 * length - 1 bytes, with a NUL; nothing when length is 0. */
OSTREL32_API void QIgeterror(uint16_t code, char* buffer, uint16_t length);
/* The digits of the library's ProductVersion as a number: "5.00" gives 500. */
OSTREL32_API int16_t QIgetversion(void);
/* The handle's latched error code, 0 when none. */
OSTREL32_API int16_t QIgetcurrenterror(QIHandle handle);
/* 1 while the results belong to the current inputs: 0 after each QIinput and
 * each course request until the calculation has run again. */
OSTREL32_API uint8_t QIcalcvalid(QIHandle handle);

#ifdef __cplusplus
}
#endif

#endif
