/*
 * Opens a module through the loader, converts the whole input in one call and, only if that
 * succeeds, flushes the descriptor into the room left over. Whatever was written before an error
 * is still returned.
 */
#include "tests/converter/module_reference.h"

#include "loader/icv_loader.h"

namespace converter_test {

namespace {

// Far beyond the longest output of a unit (a transliteration of 32 values).
constexpr size_t AMPLE_OUTPUT_PER_BYTE = 64;

}  // namespace

module_run convert_with_module(const std::string &module_path, unsigned behaviour,
                               const std::string &units) {
    icv::module module(module_path);
    icv::descriptor cd = module.open(static_cast<int>(behaviour));
    // An empty input still gets 0 * 64 + 64 = 64 bytes of room for the flush.
    std::string output(units.size() * AMPLE_OUTPUT_PER_BYTE + 64, '\0');
    const char *in = units.data();
    size_t in_left = units.size();
    char *out = output.data();
    size_t out_left = output.size();
    module_run run;
    icv::call_result converted = cd.convert(in, in_left, out, out_left);
    if (converted.failed()) {
        run.error = converted.error;
        run.stopped_at = static_cast<size_t>(in - units.data());
    } else {
        run.non_identical = converted.value;
        icv::call_result flushed = cd.flush(out, out_left);
        // A failed flush sets error but leaves stopped_at at 0.
        if (flushed.failed()) {
            run.error = flushed.error;
        }
    }
    output.resize(static_cast<size_t>(out - output.data()));
    run.output = std::move(output);
    return run;
}

}  // namespace converter_test
