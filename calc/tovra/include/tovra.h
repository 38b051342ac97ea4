/* Tovra: the portfolio library.
 *
 * A portfolio combines Ostrel32 calculations: the caller creates and feeds
 * one Ostrel32 handle per product and adds it with PFadd; the handles stay
 * the caller's and Tovra never frees them. Texts are NUL-terminated
 * Windows-1252; results are written into the caller's buffer, cut to its
 * length - 1 and ended by a NUL. A non-zero code latches until PFclear.
 *
 * Handles are numbers, never pointers; an unknown handle is refused with
 * PF_ERROR_INVALID_HANDLE. No call throws.
 */
#ifndef TOVRA_H
#define TOVRA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TOVRA_BUILD)
#define TOVRA_API __attribute__((visibility("default")))
#else
#define TOVRA_API
#endif

typedef uint32_t PFHandle;

/* Error codes of PFgetresult: 0 is no error; 10000 a product starts before
 * the first calculation date, 10001 an unknown result name, 10002 a product
 * ends after the last calculation date, 10003 a comparison without two
 * products, 10004 a product's course too long for Tovra's course buffer;
 * any other code is the Ostrel32 code of an item (PFgeterror then names the
 * item). */
#define PF_ERROR_INVALID_HANDLE 10010
#define PF_ERROR_INTERNAL 10011

/* A new, empty portfolio; 0 when none could be made. When the loaded Ostrel32
 * is older than Tovra needs, PFgeterror(0, ...) says so. */
TOVRA_API PFHandle PFinitialize(void);
/* Frees the portfolio and its items; the caller's Ostrel32 handles stay open. */
TOVRA_API void PFterminate(PFHandle handle);
/* Frees all items, clears the error code and the built totals. */
TOVRA_API void PFclear(PFHandle handle);
/* Appends a product for the caller's Ostrel32 handle, which must stay open
 * while the portfolio uses it; `name` heads the product's column in course
 * tables and prefixes its error texts. Returns 0. */
TOVRA_API int32_t PFadd(PFHandle handle, uint32_t ostrel32Handle, const char* name);
/* Marks the totals for rebuilding; name and value are not used otherwise. Returns 0. */
TOVRA_API int32_t PFsetvalue(PFHandle handle, const char* name, const char* value);
/* Builds the totals when needed and writes the result `name` into `buffer`
 * (at most length - 1 bytes and a NUL). Names, compared without regard to
 * case: "TotInn", "TotUt", "TotAvk", "TotVerdi" (deposits, withdrawals,
 * return and value of the whole portfolio, whole amounts); the month tables,
 * where `parameter` is the number of years that get month lines (after them
 * only year or December lines): "Forlop1" (a starting line "S;...", month
 * lines "M;..." and year lines "Y;..." of the portfolio's sums), "Forlop2"
 * (each product's balance and the sum per month), "Forlop3" (the same after
 * a header line naming the products); with exactly two products "Diff" (the
 * two side by side and their differences) and "TotDiff" (the second's value
 * minus the first's). Any other name is error
 * 10001. Returns 0 or an error code, which latches: later calls return it
 * and do nothing until PFclear. An error found before the result is made
 * (an item's Ostrel32 code, 10000, 10001, 10003, 10004) leaves the buffer
 * as it was; with 10002 the result is written all the same. */
TOVRA_API int16_t PFgetresult(PFHandle handle, const char* name, int32_t parameter, char* buffer, int32_t length);
/* Writes the text of the latched error, or of the first item whose Ostrel32
 * handle holds an error, cut to length - 1 bytes with a NUL; an empty text
 * when there is none. */
TOVRA_API void PFgeterror(PFHandle handle, char* buffer, uint16_t length);
/* The digits of Tovra's ProductVersion as a number. */
TOVRA_API int32_t PFgetversion(void);

#ifdef __cplusplus
}
#endif

#endif
