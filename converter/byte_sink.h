// Where converted bytes go next: the output file, or a further conversion
// in front of it.
#ifndef CONVERTER_BYTE_SINK_H
#define CONVERTER_BYTE_SINK_H

#include <span>

namespace big5pconv {

class byte_sink {
  public:
    // Throws failure.
    virtual void write(std::span<const char> bytes) = 0;
    // Called after the last bytes of each input file. Throws failure.
    virtual void end_file() {}

  protected:
    ~byte_sink() = default;
};

}  // namespace big5pconv

#endif  // CONVERTER_BYTE_SINK_H
