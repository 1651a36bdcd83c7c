#include "converter/conversion_plan.h"

#include "converter/behaviour_bits.h"
#include "converter/encoding_names.h"
#include "converter/failure.h"
#include "converter/messages.h"
#include "converter/source_encoding.h"
#include "generic_iconv/icv_contract.h"
#include "modules/family.h"

namespace big5pconv {

namespace {

using icv_family::codec;

// The family's module from `reads` to `writes`, into plan; false when the
// family has none.
bool use_module(codec reads, codec writes, conversion_plan &plan) {
    const icv_family::module_pair *pair = icv_family::pair_between(reads, writes);
    if (pair == nullptr) {
        return false;
    }
    plan.module_file = pair->file;
    plan.bound = pair->bound;
    plan.module_reads = *source_of(pair->reads);
    plan.module_writes = *source_of(pair->writes);
    return true;
}

// The module that reads or writes an encoding the family has a codec for.
bool use_module_for(const std::string &name, bool reads_it, conversion_plan &plan) {
    std::optional<codec> side = codec_named(name);
    return side && (reads_it ? use_module(*side, codec::big5p, plan)
                             : use_module(codec::big5p, *side, plan));
}

missing_handling missing_handling_of(const options &opts) {
    return opts.stop_at_non_identical ? missing_handling::stop
                                      : big5pconv::missing_handling_of(opts.behaviour);
}

// Any other encoding reaches the module as UTF-8. UTF-16 without its byte
// order named reads as the order an input's mark gives (input_pipelines),
// or glibc's, which the module plans for.
conversion_plan to_big5plus(const options &opts) {
    conversion_plan plan;
    plan.module_behaviour = opts.behaviour;
    plan.target_name = BIG5PLUS_NAME;
    plan.missing = missing_handling_of(opts);
    const std::string from_code =
        names_utf16_with_mark(opts.from_code) ? utf16_order_without_mark() : opts.from_code;
    if (use_module_for(from_code, true, plan)) {
        return plan;
    }
    use_module(codec::utf8, codec::big5p, plan);
    plan.decode_from = opts.from_code;
    plan.illegal = illegal_handling_of(opts.behaviour);
    return plan;
}

// Every BIG5+ character is in Unicode: the handling of non-identical ones
// applies only to an encoding written through iconv(3).
conversion_plan from_big5plus(const options &opts) {
    conversion_plan plan;
    plan.module_behaviour = opts.behaviour & ~MISSING_BITS;
    plan.target_name = opts.to_code;
    if (use_module_for(opts.to_code, false, plan)) {
        return plan;
    }
    use_module(codec::big5p, codec::utf8, plan);
    if (opts.behaviour & RESTORE_BITS) {
        throw usage_failure(format_message(
            _("--restore writes the bytes an escape spells as they are: it needs -t %s, "
              "UTF-8 or UCS-2BE"),
            BIG5PLUS_NAME));
    }
    plan.encode_to = opts.to_code;
    plan.missing = missing_handling_of(opts);
    return plan;
}

}  // namespace

// The order of the tests is the precedence: discard wins over replace, and replace over hex,
// should several bits be set. No bit at all means stop, which is how the option table spells it
// too.
illegal_handling illegal_handling_of(unsigned behaviour) {
    if (behaviour & BEH_ILLEGAL_DISCARD) {
        return illegal_handling::discard;
    }
    if (behaviour & BEH_ILLEGAL_REPLACE) {
        return illegal_handling::replace;
    }
    if (behaviour & BEH_ILLEGAL_TO_HEX) {
        return illegal_handling::hex;
    }
    return illegal_handling::stop;
}

// Here the absence of bits means replace, not stop, so the two mappings cannot share a default.
missing_handling missing_handling_of(unsigned behaviour) {
    if (behaviour & BEH_NON_ID_DISCARD) {
        return missing_handling::discard;
    }
    if (behaviour & BEH_NON_ID_TO_HEX) {
        return missing_handling::hex;
    }
    if (behaviour & BEH_NON_ID_TRANSLIT) {
        return missing_handling::translit;
    }
    return missing_handling::replace;
}

conversion_plan plan_conversion(const options &opts) {
    bool from_big5 = names_big5plus(opts.from_code);
    bool to_big5 = names_big5plus(opts.to_code);
    // Equal answers cover both bad cases: UTF-8 to UTF-8 gives false and false, BIG5+ to BIG5-PLUS
    // gives true and true.
    if (from_big5 == to_big5) {
        throw failure(format_message(
            _("conversion from '%s' to '%s' is not supported: exactly one side must be %s"),
            opts.from_code.c_str(), opts.to_code.c_str(), BIG5PLUS_NAME));
    }
    return to_big5 ? to_big5plus(opts) : from_big5plus(opts);
}

}  // namespace big5pconv
