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
 * 1013-1014 an unlikely rate or return, 1016 flows without an effective rate),
 * as does 2001-2002; other codes read "Feil nr. <code>".
 * 1016 alone does not latch: only EFFRNT returns it, and every other result
 * of the calculation stands.
 * A code latches in its handle: from then on QIinput reads nothing and
 * QIgetresult calculates nothing, both returning it, until QIterminate. */

/* The command text of QIinput: items "KEY=value" or "KEY#n=value", where n
 * (from 0) is the row of a deposit line, a rate tier or an investment event.
 * Keys are compared without regard to case; unknown keys are skipped. A
 * value runs from the first non-blank after "=" to the next ";", CR or LF and
 * cannot hold ";". Forms of the values:
 *   date     "DD.MM.YY" or "DD.MM.YYYY" (two-digit years from 1980 on),
 *            1 March 1980 to October 2150; a text that is no date is an error
 *   decimal  decimal comma, no thousands separators: "12500,50"; read from its
 *            leading number, what follows (a unit) is ignored
 *   whole    an optional sign and digits; "30d" reads 30
 *   basis    a day basis: "360", "365", "366" or "365(6)" (anything else 360)
 * The account:
 *   STARTDTO date (error 1005), STOPDTO date (1004), INNGSALD decimal opening
 *   balance, INNGRNT decimal opening interest, SPAREMAAL decimal target (the
 *   amount of deposit line 1 is then solved), DBTRNT decimal debit rate,
 *   KAPITAL whole months between capitalisations (0 or 13: at the end only;
 *   default 1), KAPORER whole (0: only whole units are capitalised; default
 *   1), ANTDESIMAL whole decimals of the course text (default 2), AVKASTNING
 *   decimal yearly return in percent, RNTBROEK "basis/basis" (day count, then
 *   divisor), RNTDAGPRAAR basis (day count), RNTDIV basis (divisor).
 * Rates and tiers (up to 10 tiers):
 *   RENTE decimal, at most 100 (else error 1013): the base rate, or with #n
 *   (n >= 1) the total rate of tier n; RENTE1-RENTE3 decimal, the additional
 *   rate of tier 1-3; GRENSE#n whole, the threshold of tier n (n >= 1);
 *   GRENSE1-GRENSE3 whole; BEREGN "INTERVALL" or "1" (a tier's rate on the
 *   part above its threshold), "SALDO" or "2" (on the whole balance).
 * Deposit and withdrawal lines (up to 99; with #n line n + 1, else the line
 * INSKNR chose, at first line 1):
 *   INSKNR whole, the current line; SPBELOP decimal amount; BELOPTXT text;
 *   FRADTO date from (1002; 1006 when before STARTDTO); TILDTO date to (1003;
 *   1007 when before FRADTO); INTRVAL whole months between postings, or days
 *   with a "d" in the value ("14d"); VALDGR whole value days; OVERHOPP months
 *   to skip, "7,12" (up to 12, up to the first 0); OVER1-OVER3 whole, one
 *   month to skip each.
 * Investment events (a fund's value over time; once INVEST_DATO is given, any
 * other key is error 2000):
 *   INVEST_DATO date (1015), INVEST_KURS decimal course, INVEST_VERDI decimal
 *   value (of event 0 also the opening balance), INVEST_KJOP decimal purchase,
 *   INVEST_SALG decimal sale. */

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
 * month rows) or one value: "VERSJON"; whole amounts "12MNDSALDO",
 * "12MNDRENTE", "12MNDTOTINN", "12MNDINNSK" (the first twelve months),
 * "Saldo3112", "Rnt3112", "InnUt3112", "Uttak3112", "Innsk3112" (the first
 * 31 December), "SluttSaldo", "SluttInn", "SluttUt", "SluttRnt" (the end),
 * "InnskBelop" (deposit line 1's amount, solved for a target); "EFFRNT" the
 * effective yearly rate with 3 decimals; "Sluttdato" DD.MM.YYYY. Names are
 * compared without regard to case; an unknown name writes nothing. Returns
 * 0, or the latched code with the buffer left as it was. */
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
