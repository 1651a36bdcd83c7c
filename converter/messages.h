// Messages in the user's language: gettext's catalogs of the "big5pconv"
// domain, chosen by the locale as for iconv(1).
#ifndef CONVERTER_MESSAGES_H
#define CONVERTER_MESSAGES_H

#include <libintl.h>

#include <string>

// A message looked up in the catalog; N_ marks one that is looked up later.
#define _(msgid) gettext(msgid)
#define N_(msgid) msgid

namespace big5pconv {

constexpr const char TEXT_DOMAIN[] = "big5pconv";

// Takes every locale category from the environment and binds the catalogs:
// those beside the program (the build tree, or a moved installation), else
// the installation prefix's.
void use_environment_locale();

// printf into a string, so that a translation may put the parts of a
// message in its own order.
std::string format_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace big5pconv

#endif  // CONVERTER_MESSAGES_H
