// The transliteration library of a module unit linked into a test: the
// fixture.
#include "generic_iconv/translit.h"

const char ICV_TRANSLIT_LIBRARY_PATH[] = ICV_TRANSLIT_FIXTURE_PATH;
