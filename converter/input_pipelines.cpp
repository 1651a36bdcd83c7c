/*
 * Picks a pipeline for each input by the byte-order mark it starts with, or else by the encoding
 * the options give, and hands the input to it. Pipelines are made on first use and kept by
 * encoding name, so inputs in the same encoding share one pipeline and its counts, and the totals
 * are sums over them. The descriptor, sink, bar and options are held by reference and must outlive
 * the object.
 */
#include "converter/input_pipelines.h"

#include "converter/conversion_plan.h"
#include "converter/encoding_names.h"
#include "converter/module_location.h"

namespace big5pconv {

input_pipelines::input_pipelines(icv::descriptor &cd, const std::string &module_file,
                                 byte_sink &out, progress_bar &bar, const options &opts)
    : cd_(cd), module_file_(module_file), out_(out), bar_(bar), opts_(opts) {
    // Made here already, so that an encoding that cannot be read fails before an input is opened.
    reading(encoding_without_mark());
}

std::string input_pipelines::encoding_without_mark() const {
    return names_utf16_with_mark(opts_.from_code) ? utf16_order_without_mark() : opts_.from_code;
}

std::optional<byte_order_mark> input_pipelines::naming_mark(input_file &in) const {
    if (opts_.marks_name_encoding) {
        return byte_order_mark_of(in.peek_start(LONGEST_BYTE_ORDER_MARK));
    }
    if (names_utf16_with_mark(opts_.from_code)) {
        return utf16_mark_of(in.peek_start(UTF16_MARK_BYTES));
    }
    return std::nullopt;
}

void input_pipelines::convert_file(input_file &in) {
    std::optional<byte_order_mark> mark = naming_mark(in);
    if (!mark) {
        reading(encoding_without_mark()).convert_file(in);
        return;
    }
    // The measured input sizes include the mark, so the bar advances over it too: 3 bytes for
    // UTF-8.
    in.skip_start(mark->bytes.size());
    bar_.advance(mark->bytes.size());
    reading(mark->encoding).convert_file(in, mark->bytes.size());
}

uint64_t input_pipelines::non_identical() const {
    uint64_t count = 0;
    for (const auto &[encoding, read] : readers_) {
        count += read->conversion->non_identical();
    }
    return count;
}

uint64_t input_pipelines::placeholders() const {
    uint64_t count = 0;
    for (const auto &[encoding, read] : readers_) {
        count += read->conversion->placeholders();
    }
    return count;
}

void input_pipelines::report_to(const report_settings &settings) {
    report_ = settings;
    for (const auto &[encoding, read] : readers_) {
        read->conversion->report_to(settings);
    }
}

pipeline &input_pipelines::reading(const std::string &from_code) {
    auto known = readers_.find(from_code);
    if (known != readers_.end()) {
        return *known->second->conversion;
    }
    options reading_opts = opts_;
    reading_opts.from_code = from_code;
    conversion_plan plan = plan_conversion(reading_opts);
    auto made = std::make_unique<reader>();
    if (!plan.decode_from.empty()) {
        made->decoder.emplace(plan.decode_from, opts_.buffer_size);
    }
    // Planned file names are compared, not paths, so a module given by --module still serves plans
    // naming the same file.
    if (plan.module_file != module_file_) {
        made->module.emplace(module_beside_program(plan.module_file));
        made->own.emplace(made->module->open(static_cast<int>(plan.module_behaviour)));
    }
    made->conversion = std::make_unique<pipeline>(made->own ? *made->own : cd_, out_, plan,
                                                  made->decoder ? &*made->decoder : nullptr, bar_,
                                                  opts_.buffer_size);
    if (report_.report != nullptr) {
        made->conversion->report_to(report_);
    } else if (!opts_.silent) {
        made->conversion->count_placeholders();
    }
    // Stored only once complete: a throw above leaves no half-made reader behind.
    return *readers_.emplace(from_code, std::move(made)).first->second->conversion;
}

}  // namespace big5pconv
