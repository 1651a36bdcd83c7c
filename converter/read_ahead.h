// Reads a file descriptor on a thread of its own, a block ahead of the
// conversion, so that copying the file in from the page cache overlaps
// converting what was read before.
#ifndef CONVERTER_READ_AHEAD_H
#define CONVERTER_READ_AHEAD_H

#include <stddef.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace big5pconv {

class read_ahead {
  public:
    // Starts reading fd at once; fd stays open for as long as this lives.
    explicit read_ahead(int fd);
    read_ahead(const read_ahead &) = delete;
    read_ahead &operator=(const read_ahead &) = delete;
    ~read_ahead();

    // As read(2) would: at most into.size() bytes, 0 at the end, or -1 with
    // errno set.
    long read(std::span<char> into);

  private:
    struct block {
        std::unique_ptr<char[]> bytes;
        long size = 0;  // or -1
        int error = 0;
        bool filled = false;
    };

    void fill_blocks();

    int fd_;
    block blocks_[2];
    size_t taking_ = 0;  // the block read() takes from
    size_t taken_ = 0;   // of that block
    bool stopping_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::thread reader_;
};

}  // namespace big5pconv

#endif  // CONVERTER_READ_AHEAD_H
