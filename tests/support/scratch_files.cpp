/*
 * Creates files and folders under unique names in the temporary folder, fills and reads files in
 * binary, and removes what it made in the destructors. Failures to create, write or read throw
 * std::runtime_error, while failed removals are ignored.
 */
#include "tests/support/scratch_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace icv_test {

namespace {

std::string temp_pattern() {
    return std::filesystem::temp_directory_path() / "icv-test.XXXXXX";
}

void write_all(const std::string &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after flushing
    // covers both.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace

scratch_dir::scratch_dir() : path_(temp_pattern()) {
    // mkdtemp replaces the six X in path_ itself with the name it made.
    if (mkdtemp(path_.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string scratch_dir::write(const std::string &name, std::string_view bytes) const {
    std::string path = file(name);
    write_all(path, bytes);
    return path;
}

std::vector<std::string> scratch_dir::entries() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

scratch_file::scratch_file(std::string_view contents) : path_(temp_pattern()) {
    int fd = mkstemp(path_.data());
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    // The file now exists under its name; write_all opens it again by path.
    close(fd);
    write_all(path_, contents);
}

scratch_file::~scratch_file() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace icv_test
