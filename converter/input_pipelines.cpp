#include "converter/input_pipelines.h"

#include "converter/conversion_plan.h"
#include "converter/source_encoding.h"

namespace big5pconv {

input_pipelines::input_pipelines(icv::descriptor &cd, byte_sink &out, progress_bar &bar,
                                 const options &opts)
    : cd_(cd), out_(out), bar_(bar), opts_(opts) {
    reading(opts.from_code);
}

void input_pipelines::convert_file(input_file &in) {
    if (!opts_.marks_name_encoding) {
        reading(opts_.from_code).convert_file(in);
        return;
    }
    std::optional<byte_order_mark> mark =
        byte_order_mark_of(in.peek_start(LONGEST_BYTE_ORDER_MARK));
    if (!mark) {
        reading(opts_.from_code).convert_file(in);
        return;
    }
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
    made->conversion = std::make_unique<pipeline>(
        cd_, out_, plan, made->decoder ? &*made->decoder : nullptr, bar_, opts_.buffer_size);
    if (report_.report != nullptr) {
        made->conversion->report_to(report_);
    } else if (!opts_.silent) {
        made->conversion->count_placeholders();
    }
    return *readers_.emplace(from_code, std::move(made)).first->second->conversion;
}

}  // namespace big5pconv
