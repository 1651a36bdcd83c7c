// -o onto files as they are found on a shared system: other users' files,
// hard links, set-user-ID files, read-only folders. The file keeps its
// inode where it must, its owner, group and mode; a failed or killed run
// leaves it and its folder as they were, with no temporary file anywhere.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/converter/converter_harness.h"

namespace converter_test {
namespace {

// The same ids are written out as 65534 in command_prefix() and in FULL_DISK_SCRIPT; all of these
// places must agree.
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

// The length is given because the bytes begin with a zero: without it the string would end there
// and be empty. One line is 6 bytes of UCS-2BE and 4 bytes of BIG5+, on which the sizes in the
// tests below rest.
const std::string LINE_UCS2BE("\x00\x41\x4E\x00\x00\x0A", 6);  // "A", U+4E00, newline
const std::string OLD_CONTENT = "kept from before\n";
// Stops the module: a high surrogate with no low one.
const std::string STOPPING_UCS2BE = LINE_UCS2BE + std::string("\xD8\x00\x00", 3);

std::string repeated(const std::string &piece, size_t times) {
    std::string whole;
    for (size_t i = 0; i < times; ++i) {
        whole += piece;
    }
    return whole;
}

// Gives the expected bytes by running the module directly. The run's error is dropped, so this is
// only for input that converts to the end; STOPPING_UCS2BE would give a shortened expectation
// without notice.
std::string big5p_of(const std::string &ucs2be) {
    return module_reference(ICV_MODULE_PATH, 0, ucs2be).output;
}

std::string message(const std::string &text) {
    return "big5pconv: " + text + "\n";
}

// Sorted because a directory iterator promises no order, and callers compare whole lists. Names
// that begin with a dot are included, so a hidden temporary file shows up too.
std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct file_state {
    ino_t inode;
    uid_t owner;
    gid_t group;
    mode_t mode;
    nlink_t links;
};

file_state state_of(const std::string &path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type and keeps the permission, set-ID and sticky bits: 0104755
    // becomes 04755, which compares directly with the modes in the case tables.
    return {st.st_ino, st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), st.st_nlink};
}

enum class runner { root, nobody };

// Root, or nobody through setpriv; nullopt (with the reason) when the test
// cannot run that way.
std::optional<std::vector<std::string>> command_prefix(runner who, std::string &why_not) {
    if (geteuid() != 0) {
        why_not = "needs root: other users' files and setpriv";
        return std::nullopt;
    }
    // An empty prefix is a valid answer, the command runs as it is; only nullopt means that the
    // test has to be skipped.
    if (who == runner::root) {
        return std::vector<std::string>{};
    }
    std::vector<std::string> as_nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                          "--clear-groups"};
    if (access(as_nobody[0].c_str(), X_OK) != 0) {
        why_not = "setpriv is missing: cannot drop privileges";
        return std::nullopt;
    }
    // Tries the converter once as nobody. If a folder on the way to the program is closed to other
    // users, the tests are skipped here instead of failing later with a misleading exit status.
    child_request preflight;
    preflight.argv = as_nobody;
    preflight.argv.push_back(CONVERTER_PATH);
    preflight.argv.push_back("--version");
    if (run_child(preflight).exit_code != 0) {
        why_not = "the converter is not usable by an unprivileged user";
        return std::nullopt;
    }
    return as_nobody;
}

// The scratch folder holds the input, "out/" with the target, and "tmp/",
// the runner's TMPDIR, where the output may wait.
class OutputFile : public ::testing::Test {
  protected:
    // Nobody has to pass through the scratch folder and create files in tmp/, which gets the usual
    // mode of a shared temporary folder. The modes are set with chmod because the umask would trim
    // those given at creation.
    void SetUp() override {
        ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
        std::filesystem::create_directory(out_folder());
        std::filesystem::create_directory(tmp_folder());
        ASSERT_EQ(chmod(tmp_folder().c_str(), 01777), 0);
    }

    std::string out_folder() const { return dir_.file("out"); }
    std::string tmp_folder() const { return dir_.file("tmp"); }
    std::string target() const { return out_folder() + "/target"; }
    std::string link() const { return out_folder() + "/link"; }

    // The input is made readable for everyone, since the converter may run as nobody. A test with
    // two inputs must give them different names, or both would be the same path.
    std::string input(const std::string &ucs2be, const std::string &name = "input") {
        std::string path = dir_.write(name, ucs2be);
        EXPECT_EQ(chmod(path.c_str(), 0644), 0);
        return path;
    }

    child_result run(const std::vector<std::string> &prefix, const std::vector<std::string> &args,
                     child_request request = {}, const char *program = CONVERTER_PATH) {
        request.argv = prefix;
        request.argv.push_back(program);
        request.argv.insert(request.argv.end(), args.begin(), args.end());
        request.extra_env.push_back("TMPDIR=" + tmp_folder());
        return run_child(request);
    }

    // Looks in both folders because the output may wait beside the target or in TMPDIR. The list
    // for out/ must match exactly: a missing name fails as well as an extra one.
    void expect_nothing_left(const std::vector<std::string> &out_names) {
        EXPECT_EQ(names_in(out_folder()), out_names);
        EXPECT_EQ(names_in(tmp_folder()), std::vector<std::string>{});
    }

    scratch_dir dir_;
};

// An existing target and who runs the conversion onto it.
struct existing_case {
    const char *name;
    runner who;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool hard_linked;      // a second name, "link", for the same file
    mode_t folder_mode;    // of out/, owned by the runner
    bool longer;           // the output is longer than what the file held
    mode_t mode_after;     // after a successful run
    bool inode_must_stay;  // links, another's file, a read-only folder
};

void PrintTo(const existing_case &c, std::ostream *os) {
    *os << c.name;
}

const existing_case EXISTING_CASES[] = {
    {"RootOntoOwnFile", runner::root, 0, 0, 0640, false, 0755, false, 0640, false},
    {"RootOntoOwnSetuidFile", runner::root, 0, 0, 04755, false, 0755, false, 04755, false},
    // Root may write any file, as iconv(1) run by root writes it.
    {"RootOntoReadOnlyFile", runner::root, 0, 0, 0444, false, 0755, true, 0444, false},
    {"RootOntoOthersFile", runner::root, NOBODY, NOGROUP, 0644, false, 0755, true, 0644, false},
    {"RootOntoOthersSetuidFile", runner::root, NOBODY, NOGROUP, 04755, false, 0755, false, 0755,
     false},
    {"RootOntoOthersSetgidFile", runner::root, NOBODY, NOGROUP, 02775, false, 0755, true, 0775,
     false},
    {"RootOntoOthersHardLinkedFile", runner::root, NOBODY, NOGROUP, 0664, true, 0755, true, 0664,
     true},
    {"RootOntoOthersHardLinkedSetuidFile", runner::root, NOBODY, NOGROUP, 06755, true, 0755, false,
     0755, true},
    {"UserOntoOwnFileInReadOnlyFolder", runner::nobody, NOBODY, NOGROUP, 0644, false, 0555, true,
     0644, true},
    {"UserOntoOwnHardLinkedFileInReadOnlyFolder", runner::nobody, NOBODY, NOGROUP, 0600, true, 0555,
     false, 0600, true},
    {"UserOntoRootsWritableFile", runner::nobody, 0, 0, 0666, false, 0755, true, 0666, true},
    // The kernel clears the bits as a user who may not change the mode writes.
    {"UserOntoRootsSetuidFile", runner::nobody, 0, 0, 06777, false, 0755, false, 0777, true},
};

class ExistingTarget : public OutputFile, public ::testing::WithParamInterface<existing_case> {
  protected:
    void SetUp() override {
        OutputFile::SetUp();
        std::string why_not;
        prefix_ = command_prefix(GetParam().who, why_not);
        // A skip in SetUp keeps the test body from running, so the tests may dereference prefix_
        // without a check.
        if (!prefix_) {
            GTEST_SKIP() << why_not;
        }
        const existing_case &c = GetParam();
        dir_.write("out/target", OLD_CONTENT);
        if (c.hard_linked) {
            std::filesystem::create_hard_link(target(), link());
        }
        // The owner is set before the mode because Linux clears set-ID bits when the owner of an
        // executable file changes, even for root. The other way round, a 04755 target would start
        // the test as 0755.
        ASSERT_EQ(chown(target().c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(target().c_str(), c.mode), 0);
        uid_t folder_owner = c.who == runner::nobody ? NOBODY : 0;
        ASSERT_EQ(chown(out_folder().c_str(), folder_owner, folder_owner), 0);
        ASSERT_EQ(chmod(out_folder().c_str(), c.folder_mode), 0);
        // Taken last, after every change of owner, mode and links, so that both tests compare with
        // what the converter really finds.
        before_ = state_of(target());
        names_ = names_in(out_folder());
    }

    std::optional<std::vector<std::string>> prefix_;
    file_state before_{};
    std::vector<std::string> names_;
};

TEST_P(ExistingTarget, SuccessfulRunReplacesTheBytesAndKeepsTheFile) {
    const existing_case &c = GetParam();
    // The old content is 17 bytes. One line gives 4 bytes of output, so an old tail that was not
    // cut off would show; 4000 lines give 16000 bytes, so the file has to grow.
    std::string text = repeated(LINE_UCS2BE, c.longer ? 4000 : 1);
    child_result result = run(*prefix_, {"-f", "UCS-2BE", "-o", target(), input(text)});
    EXPECT_EQ(result.exit_code, 0) << result;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(same_bytes(read_file(target()), big5p_of(text)));
    // Reading through the second name shows that the bytes went into the shared file; a new file
    // put under the target's name would leave the old content here.
    if (c.hard_linked) {
        EXPECT_TRUE(same_bytes(read_file(link()), big5p_of(text)));
    }
    file_state after = state_of(target());
    EXPECT_EQ(after.owner, c.owner);
    EXPECT_EQ(after.group, c.group);
    EXPECT_EQ(after.mode, c.mode_after) << std::oct << after.mode;
    EXPECT_EQ(after.links, before_.links);
    // False means that the inode is not checked, not that it has to change.
    if (c.inode_must_stay) {
        EXPECT_EQ(after.inode, before_.inode);
    }
    if (c.hard_linked) {
        EXPECT_EQ(state_of(link()).inode, after.inode);
    }
    expect_nothing_left(names_);
}

TEST_P(ExistingTarget, FailedRunLeavesTheFileAsItWas) {
    // The first input converts completely and yields 16000 bytes before the second one stops the
    // run. A converter that wrote to the target as it went would already have changed it by then.
    child_result result =
        run(*prefix_, {"-f", "UCS-2BE", "-o", target(), input(repeated(LINE_UCS2BE, 4000)),
                       input(STOPPING_UCS2BE, "stopping")});
    EXPECT_EQ(result.exit_code, 1) << result;
    EXPECT_EQ(read_file(target()), OLD_CONTENT);
    file_state after = state_of(target());
    // Unlike after a successful run, the inode must stay in every case, and the mode is compared
    // with before_ rather than mode_after: a failed run may not even clear the set-ID bits.
    EXPECT_EQ(after.inode, before_.inode);
    EXPECT_EQ(after.owner, before_.owner);
    EXPECT_EQ(after.mode, before_.mode) << std::oct << after.mode;
    expect_nothing_left(names_);
}

INSTANTIATE_TEST_SUITE_P(Targets, ExistingTarget, ::testing::ValuesIn(EXISTING_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// What stands at the target's path before a refused run.
enum class refused_target {
    none,
    roots_linked_file,   // owned by root, mode 0644, two links
    own_read_only_file,  // nobody's, mode 0444
    link_loop,           // a symbolic link to a link back to it
    link_into_nowhere,   // a symbolic link into a folder that does not exist
};

// Runs, as nobody, that cannot write the target say why and change nothing,
// as glibc's iconv run by nobody refuses them.
struct refused_case {
    const char *name;
    refused_target target;
    mode_t folder_mode;  // of out/, owned by nobody
    const char *error;   // after "big5pconv: ", with TARGET for the path
};

void PrintTo(const refused_case &c, std::ostream *os) {
    *os << c.name;
}

const refused_case REFUSED_CASES[] = {
    {"NewFileInReadOnlyFolder", refused_target::none, 0555,
     "cannot create output file 'TARGET': Permission denied"},
    // Linked twice and not the user's: only writing into it would keep it.
    {"OthersLinkedFileWithoutWritePermission", refused_target::roots_linked_file, 0755,
     "cannot open output file 'TARGET': Permission denied"},
    // A rename in the writable folder could replace it; iconv(1) cannot open it.
    {"OwnReadOnlyFile", refused_target::own_read_only_file, 0755,
     "cannot open output file 'TARGET': Permission denied"},
    {"SymbolicLinkLoop", refused_target::link_loop, 0755,
     "cannot open output file 'TARGET': Too many levels of symbolic links"},
    {"SymbolicLinkIntoMissingFolder", refused_target::link_into_nowhere, 0755,
     "cannot create output file 'TARGET': No such file or directory"},
};

// Makes what the case has at the target's path.
void make_refused_target(refused_target kind, const std::string &target, const std::string &link) {
    switch (kind) {
        case refused_target::none:
            return;
        case refused_target::roots_linked_file:
            std::ofstream(target) << OLD_CONTENT;
            std::filesystem::create_hard_link(target, link);
            ASSERT_EQ(chmod(target.c_str(), 0644), 0);
            return;
        case refused_target::own_read_only_file:
            std::ofstream(target) << OLD_CONTENT;
            ASSERT_EQ(chown(target.c_str(), NOBODY, NOGROUP), 0);
            ASSERT_EQ(chmod(target.c_str(), 0444), 0);
            return;
        case refused_target::link_loop:
            std::filesystem::create_symlink("link", target);
            std::filesystem::create_symlink("target", link);
            return;
        case refused_target::link_into_nowhere:
            std::filesystem::create_symlink("missing/target", target);
            return;
    }
}

class RefusedTarget : public OutputFile, public ::testing::WithParamInterface<refused_case> {};

TEST_P(RefusedTarget, IsReportedAndNothingChanges) {
    std::string why_not;
    std::optional<std::vector<std::string>> prefix = command_prefix(runner::nobody, why_not);
    if (!prefix) {
        GTEST_SKIP() << why_not;
    }
    const refused_case &c = GetParam();
    make_refused_target(c.target, target(), link());
    ASSERT_EQ(chown(out_folder().c_str(), NOBODY, NOGROUP), 0);
    ASSERT_EQ(chmod(out_folder().c_str(), c.folder_mode), 0);
    std::vector<std::string> names = names_in(out_folder());
    child_result result = run(*prefix, {"-f", "UCS-2BE", "-o", target(), input(LINE_UCS2BE)});
    EXPECT_EQ(result.exit_code, 1);
    std::string expected = c.error;
    expected.replace(expected.find("TARGET"), 6, target());
    EXPECT_EQ(result.err, message(expected));
    if (c.target == refused_target::roots_linked_file ||
        c.target == refused_target::own_read_only_file) {
        EXPECT_EQ(read_file(target()), OLD_CONTENT);
    }
    expect_nothing_left(names);
    child_result iconv =
        run(*prefix, {"-f", "UCS-2BE", "-t", "UTF-8", "-o", target(), input(LINE_UCS2BE)}, {},
            ICONV_PROGRAM);
    EXPECT_EQ(iconv.exit_code, 1) << iconv;
}

// A new target named through symbolic links, relative or absolute, is made
// where the last one points, as open(2) makes it for iconv(1); the links
// stay links.
struct linked_case {
    const char *name;
    std::vector<std::string> chain;  // each link's contents, the first at the target's path
    const char *made;                // the file made, in out/
};

void PrintTo(const linked_case &c, std::ostream *os) {
    *os << c.name;
}

const linked_case LINKED_CASES[] = {
    {"DanglingLink", {"made"}, "made"},
    {"DanglingLinkIntoSubfolder", {"sub/made"}, "sub/made"},
    {"AbsoluteDanglingLink", {"@/made"}, "made"},
    {"ChainOfLinks", {"second", "made"}, "made"},
};

class LinkedTarget : public OutputFile,
                     public ::testing::WithParamInterface<std::tuple<linked_case, runner>> {};

TEST_P(LinkedTarget, IsMadeWhereTheLinkPoints) {
    const auto &[c, who] = GetParam();
    std::string why_not;
    std::optional<std::vector<std::string>> prefix = command_prefix(who, why_not);
    if (!prefix) {
        GTEST_SKIP() << why_not;
    }
    std::filesystem::create_directory(out_folder() + "/sub");
    std::string at = target();
    for (std::string pointed : c.chain) {
        if (pointed.starts_with("@")) {
            pointed = out_folder() + pointed.substr(1);
        }
        std::filesystem::create_symlink(pointed, at);
        at = out_folder() + "/" + pointed.substr(pointed.rfind('/') + 1);
    }
    uid_t owner = who == runner::nobody ? NOBODY : 0;
    ASSERT_EQ(chown(out_folder().c_str(), owner, owner), 0);
    ASSERT_EQ(chown((out_folder() + "/sub").c_str(), owner, owner), 0);
    child_result result = run(*prefix, {"-f", "UCS-2BE", "-o", target(), input(LINE_UCS2BE)});
    EXPECT_EQ(result.exit_code, 0) << result;
    EXPECT_EQ(result.err, "");
    std::string made = out_folder() + "/" + c.made;
    EXPECT_FALSE(std::filesystem::is_symlink(made));
    EXPECT_TRUE(same_bytes(read_file(made), big5p_of(LINE_UCS2BE)));
    EXPECT_TRUE(std::filesystem::is_symlink(target()));
    EXPECT_EQ(state_of(made).owner, owner);
    EXPECT_EQ(names_in(tmp_folder()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedTarget,
                         ::testing::Combine(::testing::ValuesIn(LINKED_CASES),
                                            ::testing::Values(runner::root, runner::nobody)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == runner::root ? "AsRoot"
                                                                             : "AsNobody");
                         });

INSTANTIATE_TEST_SUITE_P(Targets, RefusedTarget, ::testing::ValuesIn(REFUSED_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(OutputFile, NewFileGetsTheModeTheUmaskLeaves) {
    std::string text = input(LINE_UCS2BE);
    child_request request;
    // The shell takes the argument after the script as $0 and the rest as "$@", and exec puts the
    // converter in the shell's place, so the status is the converter's own. The umask survives the
    // exec. run() puts the converter first, so this request is built by hand, TMPDIR included.
    request.argv = {"/bin/sh",      "-c",     "umask 027 && exec \"$0\" \"$@\"",
                    CONVERTER_PATH, "-f",     "UCS-2BE",
                    "-o",           target(), text};
    request.extra_env.push_back("TMPDIR=" + tmp_folder());
    child_result result = run_child(request);
    EXPECT_EQ(result.exit_code, 0) << result;
    EXPECT_EQ(read_file(target()), big5p_of(LINE_UCS2BE));
    file_state made = state_of(target());
    // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The mode of a private
    // temporary file, such as 0600, would fail here.
    EXPECT_EQ(made.mode, 0640u) << std::oct << made.mode;
    EXPECT_EQ(made.owner, geteuid());
    expect_nothing_left({"target"});
}

// The target as a run finds it.
enum class target_kind { none, single, hard_linked };

struct interrupted_case {
    const char *name;
    target_kind target;
};

void PrintTo(const interrupted_case &c, std::ostream *os) {
    *os << c.name;
}

const interrupted_case INTERRUPTED_CASES[] = {
    {"NewFile", target_kind::none},
    {"ExistingFile", target_kind::single},
    {"HardLinkedFile", target_kind::hard_linked},
};

class InterruptedRun : public OutputFile, public ::testing::WithParamInterface<interrupted_case> {
  protected:
    void SetUp() override {
        OutputFile::SetUp();
        if (GetParam().target != target_kind::none) {
            dir_.write("out/target", OLD_CONTENT);
        }
        if (GetParam().target == target_kind::hard_linked) {
            std::filesystem::create_hard_link(target(), link());
        }
        names_ = names_in(out_folder());
    }

    // For a new file names_ is empty, so the check of the folder also proves that the interrupted
    // run left no target behind.
    void expect_target_untouched() {
        if (GetParam().target != target_kind::none) {
            EXPECT_EQ(read_file(target()), OLD_CONTENT);
        }
        expect_nothing_left(names_);
    }

    std::vector<std::string> names_;
};

// Killed while it still reads a slow standard input, after its output
// began to wait: nothing can clean up after SIGKILL.
TEST_P(InterruptedRun, SigkillLeavesNoTemporaryFile) {
    child_request request;
    // That is 18 MiB, handed over in 4608 pieces of 4096 bytes, so that the run is still reading
    // when its 700 ms are over.
    request.stdin_data = repeated(LINE_UCS2BE, size_t{3} << 20);
    request.stdin_piece = 4096;
    request.time_limit = std::chrono::milliseconds(700);
    child_result result = run({}, {"-f", "UCS-2BE", "-o", target()}, request);
    // Guards the test itself: a run that ended in time was never killed and would prove nothing
    // about leftovers.
    EXPECT_TRUE(result.timed_out) << result;
    EXPECT_EQ(result.signal, SIGKILL);
    expect_target_untouched();
}

// `ulimit -f` (in blocks of 512 or 1024 bytes) far below the output: the
// write fails with EFBIG instead of SIGXFSZ killing the run.
TEST_P(InterruptedRun, FileSizeLimitIsReportedAsFileTooLarge) {
    // 20000 lines make 80000 bytes of output, while 16 blocks allow 16384 bytes at most, so the
    // limit is reached with either block size.
    std::string text = input(repeated(LINE_UCS2BE, 20000));
    child_request request;
    request.argv = {"/bin/sh",      "-c",     "ulimit -f 16 && exec \"$0\" \"$@\"",
                    CONVERTER_PATH, "-f",     "UCS-2BE",
                    "-o",           target(), text};
    request.extra_env.push_back("TMPDIR=" + tmp_folder());
    child_result result = run_child(request);
    EXPECT_EQ(result.exit_code, 1) << result;
    // The message has to name the target the user asked for, even if the write that failed went to
    // a file waiting elsewhere.
    EXPECT_EQ(result.err, message("cannot write to '" + target() + "': File too large"));
    expect_target_untouched();
}

INSTANTIATE_TEST_SUITE_P(Targets, InterruptedRun, ::testing::ValuesIn(INTERRUPTED_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(OutputFile, FileSizeLimitOnStandardOutputIsReportedAsFileTooLarge) {
    std::string text = input(repeated(LINE_UCS2BE, 20000));
    child_request request;
    request.argv = {"/bin/sh", "-c", "ulimit -f 16 && exec \"$0\" \"$@\"", CONVERTER_PATH, "-f",
                    "UCS-2BE", text};
    // Here the limit hits the file that standard output is redirected to. Only the status and the
    // message are checked, not the bytes that fitted in before the limit.
    request.stdout_path = dir_.file("out/standard");
    child_result result = run_child(request);
    EXPECT_EQ(result.exit_code, 1) << result;
    EXPECT_EQ(result.err, message("cannot write to standard output: File too large"));
}

// A full disk, on a small tmpfs mounted in a mount namespace of the run's
// own: the output waiting in the same folder fills it, or, from a read-only
// folder, waits elsewhere and cannot be copied in. Either way the target
// keeps its bytes.
struct full_disk_case {
    const char *name;
    bool read_only_folder;  // the run, as nobody, copies into the file
};

void PrintTo(const full_disk_case &c, std::ostream *os) {
    *os << c.name;
}

const full_disk_case FULL_DISK_CASES[] = {
    {"OutputWaitsBesideTheTarget", false},
    {"OutputIsCopiedIntoTheTarget", true},
};

// Arguments are the folder, the kind of folder, the input and the converter. In the read-only case
// set appends the setpriv command after these four, so that after shift 4 "$@" holds either that
// prefix or nothing. Status 99 is kept for a setup that failed; the converter's own status is
// printed instead, because the script ends with that of ls.
constexpr const char FULL_DISK_SCRIPT[] = R"sh(
mount -t tmpfs -o size=256k,mode=0755 none "$1" || exit 99
printf 'kept from before\n' > "$1/target"
if [ "$2" = read-only ]; then
  chown 65534:65534 "$1" "$1/target" && chmod 0555 "$1" || exit 99
  set -- "$@" /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups
fi
folder=$1 input=$3 converter=$4
shift 4
"$@" "$converter" -f UCS-2BE -o "$folder/target" "$input"
echo "exit $?"
if [ "$(cat "$folder/target")" = 'kept from before' ];
then echo unchanged;
else echo changed; fi
ls -A "$folder"
)sh";

class FullDisk : public OutputFile, public ::testing::WithParamInterface<full_disk_case> {};

TEST_P(FullDisk, LeavesTheTargetAsItWas) {
    std::string why_not;
    // Both cases need this check, though only the read-only one runs as nobody: mounting takes
    // root, which command_prefix() asks for first.
    if (!command_prefix(runner::nobody, why_not)) {
        GTEST_SKIP() << why_not;
    }
    child_request probe;
    probe.argv = {"/usr/bin/unshare", "-m", "true"};
    // The program may be there and still be refused a new namespace, as in many containers, so it
    // is tried on a harmless command.
    if (access(probe.argv[0].c_str(), X_OK) != 0 || run_child(probe).exit_code != 0) {
        GTEST_SKIP() << "no mount namespace for a small filesystem";
    }
    // The 400000 bytes do not fit into the 262144 of the tmpfs. The input lies in the scratch
    // folder outside the mount and takes none of that room.
    std::string text = input(repeated(LINE_UCS2BE, 100000));  // 400 KB of BIG5+
    child_request request;
    request.argv = {"/usr/bin/unshare",
                    "-m",
                    "/bin/sh",
                    "-c",
                    FULL_DISK_SCRIPT,
                    "sh",
                    out_folder(),
                    GetParam().read_only_folder ? "read-only" : "writable",
                    text,
                    CONVERTER_PATH};
    request.extra_env.push_back("TMPDIR=" + tmp_folder());
    child_result result = run_child(request);
    if (result.exit_code == 99) {
        GTEST_SKIP() << "cannot mount a small tmpfs: " << result.err;
    }
    EXPECT_EQ(result.err, message("cannot write to '" + target() + "': No space left on device"));
    // The script has to report the folder's state, because the mount exists only in its own
    // namespace: from here out/ looks empty. The single name at the end shows that no temporary
    // file stayed beside the target.
    EXPECT_EQ(result.out, "exit 1\nunchanged\ntarget\n");
    EXPECT_EQ(names_in(tmp_folder()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Targets, FullDisk, ::testing::ValuesIn(FULL_DISK_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace converter_test
