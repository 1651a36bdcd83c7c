#include "converter/read_ahead.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

namespace big5pconv {

namespace {

// Large enough that a block's read costs little beside its copy, small
// enough that the two blocks stay in the cache and add little to the run's
// memory, whatever the input chunk.
constexpr size_t BLOCK_BYTES = size_t{256} << 10;

long read_retrying(int fd, char *into, size_t bytes) {
    for (;;) {
        ssize_t got = ::read(fd, into, bytes);
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

}  // namespace

read_ahead::read_ahead(int fd) : fd_(fd) {
    for (block &b : blocks_) {
        b.bytes.reset(new char[BLOCK_BYTES]);
    }
    // Signals go to the main thread alone, whose handling and holding of
    // them the reader would otherwise get around.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    reader_ = std::thread([this] { fill_blocks(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

read_ahead::~read_ahead() {
    {
        std::lock_guard<std::mutex> held(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

// Blocks are filled in turn, each once read() has taken all of it; the
// end of the file or an error ends the reading.
void read_ahead::fill_blocks() {
    for (size_t next = 0;; next ^= 1) {
        block &b = blocks_[next];
        {
            std::unique_lock<std::mutex> held(lock_);
            changed_.wait(held, [&] { return stopping_ || !b.filled; });
            if (stopping_) {
                return;
            }
        }
        long got = read_retrying(fd_, b.bytes.get(), BLOCK_BYTES);
        int error = got < 0 ? errno : 0;
        {
            std::lock_guard<std::mutex> held(lock_);
            b.size = got;
            b.error = error;
            b.filled = true;
        }
        changed_.notify_all();
        if (got <= 0) {
            return;
        }
    }
}

long read_ahead::read(std::span<char> into) {
    block &b = blocks_[taking_];
    {
        std::unique_lock<std::mutex> held(lock_);
        changed_.wait(held, [&] { return b.filled; });
    }
    if (b.size <= 0) {
        errno = b.error;
        return b.size;
    }
    size_t bytes = std::min(into.size(), static_cast<size_t>(b.size) - taken_);
    memcpy(into.data(), b.bytes.get() + taken_, bytes);
    taken_ += bytes;
    if (taken_ == static_cast<size_t>(b.size)) {
        {
            std::lock_guard<std::mutex> held(lock_);
            b.filled = false;
        }
        changed_.notify_all();
        taking_ ^= 1;
        taken_ = 0;
    }
    return static_cast<long>(bytes);
}

}  // namespace big5pconv
