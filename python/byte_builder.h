// A bytes object written in place, grown as output needs, cut to its length
// at the end: the encoder's result, or the UTF-8 the decoder turns into str.
#ifndef PYTHON_BYTE_BUILDER_H
#define PYTHON_BYTE_BUILDER_H

#include "python/python_api.h"

#include <stddef.h>
#include <string.h>

namespace big5plus {

class byte_builder {
  public:
    byte_builder() = default;
    byte_builder(const byte_builder &) = delete;
    byte_builder &operator=(const byte_builder &) = delete;
    ~byte_builder() { Py_XDECREF(bytes_); }

    // Room for at least `bytes` more; false with MemoryError set.
    bool reserve(size_t bytes) {
        if (bytes_ != nullptr && capacity_ - used_ >= bytes) {
            return true;
        }
        size_t wanted = used_ + bytes;
        size_t grown = capacity_ + capacity_ / 2;
        return resize(wanted > grown ? wanted : grown);
    }

    char *end() { return PyBytes_AS_STRING(bytes_) + used_; }
    size_t room() const { return capacity_ - used_; }
    size_t size() const { return used_; }
    const char *data() const { return PyBytes_AS_STRING(bytes_); }
    void advance(size_t bytes) { used_ += bytes; }
    // Writes a byte in each page of the next `bytes` of room (at most the
    // room), so that a page the system has not given the object yet faults
    // once, on that write. The modules' vector stores read the bytes they
    // keep: the first access to a fresh page would be a read, mapping the
    // shared zero page, and the store a second fault copying it.
    void touch_pages(size_t bytes) {
        if (bytes == 0) {
            return;
        }
        char *const first = end();
        for (size_t at = 0; at < bytes; at += SMALLEST_PAGE_BYTES) {
            first[at] = 0;
        }
        first[bytes - 1] = 0;
    }

    // Forgets what was written, keeping the room.
    void clear() { used_ = 0; }

    bool append(const char *bytes, size_t len) {
        if (!reserve(len)) {
            return false;
        }
        memcpy(end(), bytes, len);
        used_ += len;
        return true;
    }

    // The bytes object of what was written, or null with an exception set.
    PyObject *finish() {
        if (bytes_ == nullptr && !resize(0)) {
            return nullptr;
        }
        if (static_cast<size_t>(PyBytes_GET_SIZE(bytes_)) != used_ &&
            _PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(used_)) < 0) {
            bytes_ = nullptr;
            return nullptr;
        }
        PyObject *done = bytes_;
        bytes_ = nullptr;
        return done;
    }

  private:
    // No system pages are smaller: a write every this many bytes reaches
    // each page.
    static constexpr size_t SMALLEST_PAGE_BYTES = 4096;

    bool resize(size_t capacity) {
        if (capacity > static_cast<size_t>(PY_SSIZE_T_MAX)) {
            PyErr_NoMemory();
            return false;
        }
        if (bytes_ == nullptr) {
            bytes_ = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(capacity));
            if (bytes_ == nullptr) {
                return false;
            }
        } else if (_PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(capacity)) < 0) {
            bytes_ = nullptr;
            return false;
        }
        capacity_ = capacity;
        return true;
    }

    PyObject *bytes_ = nullptr;
    size_t used_ = 0;
    size_t capacity_ = 0;
};

}  // namespace big5plus

#endif  // PYTHON_BYTE_BUILDER_H
