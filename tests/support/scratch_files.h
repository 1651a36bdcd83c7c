// Files and folders of the test's own in the temporary folder, removed with
// the objects.
#ifndef TESTS_SUPPORT_SCRATCH_FILES_H
#define TESTS_SUPPORT_SCRATCH_FILES_H

#include <string>
#include <string_view>
#include <vector>

namespace icv_test {

// A folder, removed with everything in it.
class scratch_dir {
  public:
    scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;
    ~scratch_dir();

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Writes a file in the folder and returns its path.
    std::string write(const std::string &name, std::string_view bytes) const;
    // The names in the folder, sorted.
    std::vector<std::string> entries() const;

  private:
    std::string path_;
};

// A file holding the given bytes.
class scratch_file {
  public:
    explicit scratch_file(std::string_view contents);
    scratch_file(const scratch_file &) = delete;
    scratch_file &operator=(const scratch_file &) = delete;
    ~scratch_file();

    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// The whole file; throws std::runtime_error when it cannot be read.
std::string read_file(const std::string &path);

}  // namespace icv_test

#endif  // TESTS_SUPPORT_SCRATCH_FILES_H
