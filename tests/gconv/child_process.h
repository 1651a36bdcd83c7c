// Runs a program as a user would, with an environment of the test's choosing.
#ifndef TESTS_GCONV_CHILD_PROCESS_H
#define TESTS_GCONV_CHILD_PROCESS_H

#include <string>
#include <string_view>
#include <vector>

namespace gconv_test {

struct program_run {
    int exit_status;  // -1 when it did not exit normally or ran past a minute
    std::string out;
    std::string err;
};

// program, named by its file name, with args, standard input from /dev/null, and env as its whole
// environment. Throws std::runtime_error when it cannot be started.
program_run run_program(const std::string &program, const std::vector<std::string> &args,
                        const std::vector<std::string> &env);

// A file in the test's temporary folder, removed with this object.
class scratch_file {
  public:
    explicit scratch_file(std::string_view contents);
    ~scratch_file();
    scratch_file(const scratch_file &) = delete;
    scratch_file &operator=(const scratch_file &) = delete;

    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// A folder in the test's temporary folder, removed with everything in it.
class scratch_dir {
  public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;

    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace gconv_test

#endif  // TESTS_GCONV_CHILD_PROCESS_H
