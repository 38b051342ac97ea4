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

/* A new calculation with default settings; 0 when none could be made. */
OSTREL32_API QIHandle QIinitialize(void);
/* A new, independent copy of every input, setting and error of `handle`. */
OSTREL32_API QIHandle QIinitializeclone(QIHandle handle);
/* Applies the defaults again; other inputs and a latched error stay. */
OSTREL32_API void QIclear(QIHandle handle);
OSTREL32_API int16_t QIinput(QIHandle handle, const char* text);
OSTREL32_API int16_t QIgetresult(QIHandle handle, const char* name, int32_t parameter, char* buffer,
                                 uint16_t length);
OSTREL32_API void QIterminate(QIHandle handle);
OSTREL32_API void QIgeterror(uint16_t code, char* buffer, uint16_t length);
/* The digits of the library's ProductVersion as a number: "5.00" gives 500. */
OSTREL32_API int16_t QIgetversion(void);
OSTREL32_API int16_t QIgetcurrenterror(QIHandle handle);
/* 1 while the results belong to the current inputs. */
OSTREL32_API uint8_t QIcalcvalid(QIHandle handle);

#ifdef __cplusplus
}
#endif

#endif
