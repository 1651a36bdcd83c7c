// The ways a run of the converter goes wrong, each carrying the message the
// user sees after the program name.
#ifndef CONVERTER_FAILURE_H
#define CONVERTER_FAILURE_H

#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>

#include "converter/messages.h"

namespace big5pconv {

constexpr const char *PROGRAM_NAME = "big5pconv";

// What iconv(1) says when a file ends inside a character.
constexpr const char *INCOMPLETE_INPUT_MESSAGE =
    N_("incomplete character or shift sequence at end of buffer");

// Ends the run: nothing more is read or written.
class failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An input file that could not be opened; the run goes on with the next one,
// as iconv(1) does, but ends unsuccessfully.
class input_open_failure : public failure {
  public:
    using failure::failure;
};

// A non-identical character, under --missing=stop, met by a byte sink at
// `offset` in the bytes of the write that stopped; everything before it has
// gone on. Whoever wrote those bytes knows where they came from, and says
// where the input stopped.
class non_identical_stop : public failure {
  public:
    explicit non_identical_stop(size_t offset) : failure(_("cannot convert")), offset(offset) {}
    size_t offset;
};

// A bad command line; reported with a pointer to --help.
class usage_failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// iconv(1)'s stop, at illegal input or at a non-identical character:
// the byte offset in the file being read.
failure illegal_input_at(uint64_t position);

// "strerror(error)" as the tail of a message.
std::string describe_errno(int error);

}  // namespace big5pconv

#endif  // CONVERTER_FAILURE_H
