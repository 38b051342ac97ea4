/*
 * Turns an errno value into the short Norwegian phrase, in Windows-1252, that messages show the
 * user. Codes that mean the same to a user share one phrase, and any code not listed falls through
 * to a text that names its number.
 */
#include "library/core/SystemError.h"

#include <cerrno>

namespace kor {

std::string SystemErrorText(int code) {
  switch (code) {
    case ENOSPC: return "disken er full";
    case EDQUOT: return "diskkvoten er brukt opp";
    case EROFS: return "filsystemet er skrivebeskyttet";
    case EACCES:
    case EPERM: return "mangler tilgang";
    case ENOENT: return "finnes ikke";
    case ENOTDIR: return "en del av navnet er ikke en mappe";
    case EISDIR: return "er en mappe";
    case EEXIST: return "finnes fra f\xF8r";
    case EFBIG: return "filen blir st\xF8rre enn systemet tillater";
    case EIO: return "lese- eller skrivefeil p\xE5 disken";
    case ENAMETOOLONG: return "navnet er for langt";
    case ELOOP: return "for mange symbolske lenker i navnet";
    case EMFILE:
    case ENFILE: return "for mange \xE5pne filer";
    case EBUSY:
    case ETXTBSY: return "filen er i bruk";
    case ENXIO:
    case ENODEV: return "enheten finnes ikke";
    case EPIPE: return "mottakeren har lukket forbindelsen";
    case EINVAL: return "ugyldig for denne filen";
    case ENOMEM: return "ikke nok minne";
    // An unlisted code such as 9999 gives "systemfeil 9999". Every case returns a non-empty text.
    default: return "systemfeil " + std::to_string(code);
  }
}

}  // namespace kor
