/*
 * Opens an iconv module with dlopen, resolves its functions into a shared table and calls them on
 * behalf of descriptors. A module and the descriptors it opens share ownership of that table, so a
 * descriptor may outlive its module and the library is unloaded only after the last owner goes.
 * Conversion calls report failure through the returned value and errno, while loading and opening
 * throw.
 */
#include "loader/icv_loader.h"

#include <dlfcn.h>
#include <errno.h>
#include <string.h>

#include <stdexcept>
#include <system_error>
#include <utility>

namespace icv {

namespace {

// Keeps the object loaded as long as any descriptor or module refers to it.
struct loaded_entry_points : entry_points {
    void *library = nullptr;
    ~loaded_entry_points() {
        if (library != nullptr) {
            dlclose(library);
        }
    }
};

std::string english_message(load_failure::reason why, const std::string &path,
                            const std::string &detail) {
    return why == load_failure::reason::lacks_entry_point
               ? "module " + path + " lacks the function " + detail
               : "cannot load " + path + ": " + detail;
}

// Checked as the engine checks the transliteration library.
std::shared_ptr<const entry_points> load(const std::string &path) {
    if (int error = library_file_error(path.c_str())) {
        throw error == ENOEXEC
            ? load_failure(load_failure::reason::not_a_regular_file, path, "not a regular file")
            : load_failure(load_failure::reason::cannot_open, path, strerror(error));
    }
    // Owns the library before any later check can throw, so a module that lacks an entry point is
    // unloaded on the way out.
    auto loaded = std::make_shared<loaded_entry_points>();
    // RTLD_NOW makes an unresolved symbol fail here instead of during a later conversion;
    // RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded later.
    loaded->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded->library == nullptr) {
        throw load_failure(load_failure::reason::not_loadable, path, dlerror());
    }
    if (const char *missing = resolve_icv_entry_points(loaded->library, loaded.get())) {
        throw load_failure(load_failure::reason::lacks_entry_point, path, missing);
    }
    return loaded;
}

// Runs an entry point with errno cleared, and returns what it left.
template <typename Call>
call_result observe(Call &&entry_point_call) {
    // A successful call need not touch errno, so a stale value would otherwise be reported as its
    // own.
    errno = 0;
    size_t value = entry_point_call();
    return call_result{value, errno};
}

}  // namespace

load_failure::load_failure(reason why, const std::string &path, const std::string &detail)
    : std::runtime_error(english_message(why, path, detail)),
      why(why),
      path(path),
      detail(detail) {}

descriptor::descriptor(std::shared_ptr<const entry_points> entries, void *cd)
    : entries_(std::move(entries)), cd_(cd) {}

// The source is left with a null cd_, so its destructor closes nothing; it has no entry points
// either and must not convert.
descriptor::descriptor(descriptor &&other) noexcept
    : entries_(std::move(other.entries_)), cd_(std::exchange(other.cd_, nullptr)) {}

descriptor &descriptor::operator=(descriptor &&other) noexcept {
    // Without this test a self-move would close the handle and then keep it.
    if (this != &other) {
        if (cd_ != nullptr) {
            entries_->close(cd_);
        }
        // Replaced only after the close above, since dropping the last reference unloads the code
        // that close runs.
        entries_ = std::move(other.entries_);
        cd_ = std::exchange(other.cd_, nullptr);
    }
    return *this;
}

descriptor::~descriptor() {
    if (cd_ != nullptr) {
        entries_->close(cd_);
    }
}

call_result descriptor::convert(const char *&in, size_t &in_left, char *&out, size_t &out_left) {
    char *in_ptr = const_cast<char *>(in);
    call_result result =
        observe([&] { return entries_->iconv(cd_, &in_ptr, &in_left, &out, &out_left); });
    in = in_ptr;
    // The input position is copied back on failure too, so the caller sees where conversion
    // stopped.
    return result;
}

call_result descriptor::flush(char *&out, size_t &out_left) {
    return observe([&] { return entries_->iconv(cd_, nullptr, nullptr, &out, &out_left); });
}

call_result descriptor::reset() {
    return observe([&] { return entries_->iconv(cd_, nullptr, nullptr, nullptr, nullptr); });
}

call_result descriptor::control(int request, int &value) {
    // A result of -1 becomes the largest size_t.
    return observe([&] { return static_cast<size_t>(entries_->iconvctl(cd_, request, &value)); });
}

module::module(const std::string &path) :entries_(load(path)) {}

descriptor module::adopt(void *cd) const {
    if (icv_open_failed(cd)) {
        // Reads the errno the open call left, so nothing that may change it belongs in between.
        throw std::system_error(errno, std::generic_category(), "cannot open a descriptor");
    }
    return descriptor(entries_, cd);
}

descriptor module::open() const {
    return adopt(entries_->open());
}

descriptor module::open(int behaviour) const {
    return adopt(entries_->open_attr(behaviour, nullptr));
}

call_result module::convert_string(const char *in, size_t &in_left, char *out, size_t &out_left,
                                   int behaviour) const {
    // Only the two counts move; the caller's pointers stay put, unlike in descriptor::convert.
    return observe([&] {
        return entries_->iconvstr(const_cast<char *>(in), &in_left, out, &out_left, behaviour);
    });
}

}  // namespace icv
