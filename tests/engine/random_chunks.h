// The seeded random choices the restartability tests share: how an input is
// cut into chunks.
#ifndef TESTS_ENGINE_RANDOM_CHUNKS_H
#define TESTS_ENGINE_RANDOM_CHUNKS_H

#include <stddef.h>

#include <algorithm>
#include <random>
#include <vector>

namespace icv_test {

class random_choices {
  public:
    explicit random_choices(unsigned seed) : rng_(seed) {}

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool one_in(size_t n) { return below(n) == 0; }

    // Byte offsets where the input is cut into chunks, ascending, ending at n.
    std::vector<size_t> cuts(size_t n) {
        std::vector<size_t> at;
        if (n > 1) {
            const size_t count = one_in(4) ? n : below(7);
            for (size_t i = 0; i < count; ++i) {
                at.push_back(1 + below(n - 1));
            }
        }
        at.push_back(n);
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        return at;
    }

  protected:
    std::mt19937 rng_;
};

}  // namespace icv_test

#endif  // TESTS_ENGINE_RANDOM_CHUNKS_H
