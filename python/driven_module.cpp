#include "python/driven_module.h"

#include "generic_iconv/icv_contract.h"

namespace big5plus {

// module_ is declared before cd_, so it is initialised before open runs on it.
driven_module::driven_module(const std::string &path) : module_(path), cd_(module_.open(0)) {}

void driven_module::begin(unsigned behaviour, bool stop_before_non_id) {
    if (behaviour != behaviour_) {
        int word = static_cast<int>(behaviour);
        cd_.control(CTL_SET_BEHAVIOR, word);
        behaviour_ = behaviour;
    }
    if (stop_before_non_id != stops_) {
        int stops = stop_before_non_id ? 1 : 0;
        cd_.control(CTL_SET_STOP_BEFORE_NON_ID, stops);
        stops_ = stop_before_non_id;
    }
    if (!as_reset_) {
        cd_.reset();
        as_reset_ = true;
    }
}

module_call driven_module::convert(const char *in, size_t in_len, char *out, size_t room) {
    size_t in_left = in_len;
    size_t out_left = room;
    icv::call_result r = cd_.convert(in, in_left, out, out_left);
    // Without restoration a call that converted its input whole holds
    // nothing; the source's byte order, which it decided, is the one a
    // reset would have it decide again.
    as_reset_ = !r.failed() && in_left == 0 &&
                (behaviour_ & (BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX)) == 0;
    return module_call{in_len - in_left, room - out_left, r.failed() ? 0 : r.value,
                       r.failed() ? r.error : 0};
}

module_call driven_module::flush(char *out, size_t room) {
    size_t out_left = room;
    icv::call_result r = cd_.flush(out, out_left);
    as_reset_ = !r.failed();
    return module_call{0, room - out_left, r.failed() ? 0 : r.value, r.failed() ? r.error : 0};
}

family::family(const std::string &folder) {
    for (const icv_family::module_pair &pair : icv_family::PAIRS) {
        modules_.push_back(std::make_unique<driven_module>(folder + "/" + pair.file));
    }
}

std::unique_ptr<family> load_family(const std::string &folder) {
    return std::make_unique<family>(folder);
}

}  // namespace big5plus
