// Opens and closes descriptors of a module with transliteration asked for,
// between two getppid calls that mark the stretch for strace:
//     open_syscalls_probe <module> <rounds>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "generic_iconv/icv_contract.h"
#include "loader/icv_loader.h"

namespace {

void open_and_close(const icv::module &m) {
    const icv::descriptor d = m.open(BEH_NON_ID_TRANSLIT);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: open_syscalls_probe <module> <rounds>\n");
        return 2;
    }
    try {
        const icv::module m(argv[1]);
        const int rounds = std::atoi(argv[2]);
        // The first open loads what later opens find loaded.
        open_and_close(m);
        syscall(SYS_getppid);
        for (int i = 0; i < rounds; ++i) {
            open_and_close(m);
        }
        syscall(SYS_getppid);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "open_syscalls_probe: %s\n", e.what());
        return 1;
    }
    return 0;
}
