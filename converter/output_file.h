// Where converted text goes: standard output, or a file that is replaced
// only when the whole run succeeds and keeps what it was.
#ifndef CONVERTER_OUTPUT_FILE_H
#define CONVERTER_OUTPUT_FILE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <span>
#include <string>

#include "converter/byte_sink.h"

namespace big5pconv {

class output_file final : public byte_sink {
  public:
    // Standard output.
    output_file();
    // For a regular file (new or existing) the output waits in an unnamed
    // file, which goes with the process however it ends, until commit();
    // anything else (a device, a FIFO) is written directly. Throws failure.
    explicit output_file(const std::string &path);
    output_file(const output_file &) = delete;
    output_file &operator=(const output_file &) = delete;
    ~output_file();

    // Throws failure.
    void write(std::span<const char> bytes) override;
    // Puts the output in place. Throws failure.
    void commit();

  private:
    // How commit() puts the waiting output in place.
    enum class placing {
        direct,         // nothing waits: written where it goes
        link_new,       // the unnamed file, in the target's folder, gets the name
        rename_over,    // the unnamed file, given the target's owner, replaces it
        copy_in_place,  // the bytes go into the existing file, which keeps its inode
        copy_new,       // the bytes go into a new file (a folder without unnamed files)
    };

    void prepare_existing(const struct stat &target);
    void prepare_new(const std::string &path);
    void link_as_target();
    void rename_over_target();
    void copy_into_target();
    void create_and_copy();
    // format: an untranslated message taking the file's name and the error.
    [[noreturn]] void give_up(const char *format, int error);

    std::string shown_name_;
    std::string final_path_;
    placing placing_ = placing::direct;
    mode_t final_mode_ = 0;
    int fd_;              // where write() goes
    int target_fd_ = -1;  // the existing file, open from the start when copying in place
};

}  // namespace big5pconv

#endif  // CONVERTER_OUTPUT_FILE_H
