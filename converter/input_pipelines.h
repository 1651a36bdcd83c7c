// The pipelines of a run, one for each encoding its inputs are read in: the
// one -f names or, without -f, the locale's and those byte-order marks name.
#ifndef CONVERTER_INPUT_PIPELINES_H
#define CONVERTER_INPUT_PIPELINES_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "converter/byte_sink.h"
#include "converter/input_file.h"
#include "converter/options.h"
#include "converter/pipeline.h"
#include "converter/progress_bar.h"
#include "converter/source_decoder.h"
#include "converter/source_encoding.h"
#include "loader/icv_loader.h"

namespace big5pconv {

class input_pipelines {
  public:
    // opts.from_code: the encoding of inputs without a mark. cd is a
    // descriptor of module_file, the module the run planned for it; an
    // encoding that another module of the family reads (UTF-16 after its
    // mark) goes through that module, loaded beside the program, and any
    // other through the module reading UTF-8. Throws failure when glibc
    // cannot read opts.from_code.
    input_pipelines(icv::descriptor &cd, const std::string &module_file, byte_sink &out,
                    progress_bar &bar, const options &opts);

    // Converts one input, in the encoding its mark names when
    // opts.marks_name_encoding or -f names UTF-16 without a byte order, the
    // mark itself skipped. Throws failure.
    void convert_file(input_file &in);

    // Non-identical characters, over every pipeline.
    uint64_t non_identical() const;
    // Characters written as the placeholder F9FE, without a report: counted
    // unless opts.silent.
    uint64_t placeholders() const;

    // Every pipeline, made or to be made, reports as settings say (see
    // pipeline::report_to).
    void report_to(const report_settings &settings);

  private:
    struct reader {
        // A module other than the run's, and its descriptor.
        std::optional<icv::module> module;
        std::optional<icv::descriptor> own;
        std::optional<source_decoder> decoder;
        std::unique_ptr<pipeline> conversion;
    };

    // The pipeline reading the encoding, made on first use. Throws failure.
    pipeline &reading(const std::string &from_code);
    // The encoding inputs without a mark are read in.
    std::string encoding_without_mark() const;
    // The mark an input starts with that names its encoding, if any.
    std::optional<byte_order_mark> naming_mark(input_file &in) const;

    icv::descriptor &cd_;
    std::string module_file_;
    byte_sink &out_;
    progress_bar &bar_;
    const options &opts_;
    std::map<std::string, std::unique_ptr<reader>> readers_;
    report_settings report_;
};

}  // namespace big5pconv

#endif  // CONVERTER_INPUT_PIPELINES_H
