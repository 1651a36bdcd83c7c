// What -l prints: the encodings the converter reads and writes.
#ifndef CONVERTER_ENCODING_LIST_H
#define CONVERTER_ENCODING_LIST_H

namespace big5pconv {

// One name a line: BIG5+'s names, then the Unicode forms the modules read
// and write themselves, then every name of glibc's `iconv -l`, which meet
// the modules through iconv(3). Throws failure.
void print_encoding_list();

}  // namespace big5pconv

#endif  // CONVERTER_ENCODING_LIST_H
