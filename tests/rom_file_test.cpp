#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "core/editor.h"
#include "fake_window.h"
#include "in_child.h"
#include "temp_dir.h"

namespace queltan::testing {
namespace {

namespace fs = std::filesystem;

class RomFileTest : public InTempDir {
protected:
    std::vector<unsigned char> image() const { return {editor.state.rom_bytes.begin(), editor.state.rom_bytes.end()}; }
    bool saved_done() const
    {
        return std::any_of(window.messages.begin(), window.messages.end(),
                           [](const FakeWindow::Message& m) { return m.text == "Save done!"; });
    }
    // What messages call the image: its full path in the folder the test works in.
    static std::string rom_path() { return (fs::current_path() / rom_file_name).string(); }
    // Flips the top bit of row `row` the way a user's click does.
    void click_top_bit(int row)
    {
        const int box = row * row_bits;
        window.boxes[box] = !window.boxes[box];
        editor.bits_Click(static_cast<std::int16_t>(box));
    }

    FakeWindow window;
    Editor editor{window};
};

TEST_F(RomFileTest, MissingFileIsCreatedEmptyAndTheFirstPageIsZero)
{
    ASSERT_TRUE(editor.Form_Load());

    ASSERT_TRUE(fs::is_regular_file(rom_file_name));
    EXPECT_EQ(fs::file_size(rom_file_name), 0u);
    EXPECT_EQ(image(), std::vector<unsigned char>(rom_size, 0));
    EXPECT_EQ(window.address_label, "8000");
    for (int row = 0; row < page_rows; ++row)
        EXPECT_EQ(window.row_labels[row], "00:") << row;
    EXPECT_TRUE(std::none_of(window.boxes.begin(), window.boxes.end(), [](bool b) { return b; }));

    editor.cmd_save_Click();
    EXPECT_EQ(fs::file_size(rom_file_name), static_cast<std::uintmax_t>(rom_size));
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Save done!");
    EXPECT_EQ(window.messages[0].icon, MessageIcon::exclamation);
    EXPECT_EQ(window.messages[0].title, "queltan");
}

TEST_F(RomFileTest, ShortFileFillsTheStartOfTheImageAndSaveMakesItFullLength)
{
    const auto bytes = pattern(100);
    write_file(rom_file_name, bytes);
    ASSERT_TRUE(editor.Form_Load());

    auto expected = bytes;
    expected.resize(rom_size, 0);
    EXPECT_EQ(image(), expected);
    for (int row = 0; row < page_rows; ++row)
        EXPECT_EQ(window.row_value(row), bytes[row]) << row;

    editor.cmd_save_Click();
    EXPECT_EQ(read_file(rom_file_name), expected);
}

TEST_F(RomFileTest, LongFileKeepsItsTailAndLengthAcrossSave)
{
    const auto bytes = pattern(40000);
    write_file(rom_file_name, bytes);
    ASSERT_TRUE(editor.Form_Load());
    EXPECT_EQ(image(), std::vector<unsigned char>(bytes.begin(), bytes.begin() + rom_size));

    click_top_bit(3);
    editor.cmd_save_Click();

    auto expected = bytes;
    expected[3] ^= 0x80;
    EXPECT_EQ(read_file(rom_file_name), expected); // the last 7232 bytes byte for byte, length 40000
    EXPECT_TRUE(saved_done());
}

TEST_F(RomFileTest, SaveWithoutEditsRewritesTheSameBytesAndStillConfirms)
{
    const auto bytes = pattern(rom_size);
    write_file(rom_file_name, bytes);
    ASSERT_TRUE(editor.Form_Load());
    make_old(rom_file_name);

    editor.cmd_save_Click();
    EXPECT_TRUE(written_since_made_old(rom_file_name));
    EXPECT_EQ(read_file(rom_file_name), bytes);
    EXPECT_TRUE(saved_done());
    EXPECT_TRUE(window.questions.empty());
}

TEST_F(RomFileTest, FailedSaveKeepsEveryEditAndALaterSaveWritesThem)
{
    const auto bytes = pattern(rom_size);
    write_file(rom_file_name, bytes);
    ASSERT_TRUE(editor.Form_Load());
    click_top_bit(0);
    click_top_bit(31);
    const auto edited = image();

    fs::rename(rom_file_name, "kept.rom");
    fs::create_symlink("/dev/full", rom_file_name);
    window.question_answers = {true}; // save over the file that took its place
    editor.cmd_save_Click();

    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Could not save " + rom_path() + ": No space left on device");
    EXPECT_EQ(window.messages[0].icon, MessageIcon::stop);
    EXPECT_EQ(window.messages[0].title, "queltan");
    EXPECT_EQ(image(), edited);
    EXPECT_EQ(window.row_value(0), edited[0]);
    EXPECT_EQ(window.address_label, "8000");
    EXPECT_EQ(read_file("kept.rom"), bytes);

    fs::remove(rom_file_name);
    fs::rename("kept.rom", rom_file_name);
    editor.cmd_save_Click();
    EXPECT_EQ(read_file(rom_file_name), edited);
    EXPECT_TRUE(saved_done());
}

TEST_F(RomFileTest, DeviceNodeIsReadAndWrittenAsItIs)
{
    fs::create_symlink("/dev/zero", rom_file_name);
    editor.state.rom_bytes.fill(0x55);
    ASSERT_TRUE(editor.Form_Load());
    EXPECT_EQ(image(), std::vector<unsigned char>(rom_size, 0));

    editor.cmd_save_Click(); // /dev/zero takes the bytes and cannot be synced, which is no failure
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Save done!");
    EXPECT_TRUE(fs::is_symlink(rom_file_name));
}

TEST_F(RomFileTest, DirectoryIsAnErrorAtSave)
{
    ASSERT_TRUE(editor.Form_Load());
    fs::remove(rom_file_name);
    fs::create_directory(rom_file_name);

    editor.cmd_save_Click();
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Could not save " + rom_path() + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(rom_file_name));
    EXPECT_TRUE(fs::is_empty(rom_file_name));
}

// What another program, or another copy of this one, may do to the file while the editor has it.
struct DiskChangeCase {
    const char* name;
    void (*change)(); // done to a 1000-byte file after the load
    const char* told; // what the question says after the file's path; none: no question
};

void PrintTo(const DiskChangeCase& test, std::ostream* out) { *out << test.name; }

void write_at(off_t offset, const std::vector<unsigned char>& bytes)
{
    const int fd = ::open(rom_file_name, O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

class DiskChangeTest : public RomFileTest, public ::testing::WithParamInterface<DiskChangeCase> {
protected:
    // The file as it is now; none when there is no file.
    static std::optional<std::vector<unsigned char>> on_disk()
    {
        if (!fs::exists(fs::symlink_status(rom_file_name)))
            return std::nullopt;
        return read_file(rom_file_name);
    }
};

// Cancel, the default answer, writes nothing and keeps the edits; Save writes as any save does, and
// then the next save has nothing to ask.
TEST_P(DiskChangeTest, IsAskedAboutBeforeSavingOverIt)
{
    write_file(rom_file_name, pattern(1000));
    ASSERT_TRUE(editor.Form_Load());
    click_top_bit(0);
    const auto edited = image();
    GetParam().change();
    const auto changed = on_disk();

    editor.cmd_save_Click();
    if (!GetParam().told) {
        EXPECT_TRUE(window.questions.empty()) << window.questions[0].text;
        EXPECT_TRUE(saved_done());
        EXPECT_EQ(on_disk(), edited);
        return;
    }
    ASSERT_EQ(window.questions.size(), 1u);
    const FakeWindow::Question& asked = window.questions[0];
    EXPECT_EQ(asked.text, rom_path() + GetParam().told);
    EXPECT_EQ(asked.icon, MessageIcon::exclamation);
    EXPECT_EQ(asked.title, "queltan");
    EXPECT_EQ(asked.go_ahead, "Save");
    EXPECT_EQ(asked.hold_back, "Cancel");
    EXPECT_TRUE(window.messages.empty()) << window.messages[0].text;
    EXPECT_EQ(on_disk(), changed);
    EXPECT_EQ(image(), edited);

    window.question_answers = {true};
    editor.cmd_save_Click();
    EXPECT_EQ(window.questions.size(), 2u);
    EXPECT_TRUE(saved_done());
    EXPECT_EQ(on_disk(), edited);

    window.messages.clear();
    editor.cmd_save_Click();
    EXPECT_EQ(window.questions.size(), 2u);
    EXPECT_TRUE(saved_done());
}

constexpr const char* changed = " has been changed on disk since it was read. Save over those changes?";

INSTANTIATE_TEST_SUITE_P(
    Kinds, DiskChangeTest,
    ::testing::Values(DiskChangeCase{"OtherBytes",
                                     [] {
                                         write_at(100, {0xAA, 0xBB});
                                     },
                                     changed},
                      DiskChangeCase{"AnotherCopySaved",
                                     [] {
                                         FakeWindow other_window;
                                         Editor other{other_window};
                                         ASSERT_TRUE(other.Form_Load());
                                         other.state.rom_bytes[1] ^= 0x40;
                                         other.cmd_save_Click();
                                     },
                                     changed},
                      DiskChangeCase{"Shorter", [] { fs::resize_file(rom_file_name, 10); }, changed},
                      DiskChangeCase{"Longer",
                                     [] {
                                         write_at(1000, {0x00, 0x01});
                                     },
                                     changed},
                      // The same bytes in another file: the name now means another file, which a save would change.
                      DiskChangeCase{"ReplacedByRename",
                                     [] {
                                         fs::copy_file(rom_file_name, "new.rom");
                                         fs::rename("new.rom", rom_file_name);
                                     },
                                     " has been replaced by another file since it was read. Save over that file?"},
                      DiskChangeCase{"Removed", [] { fs::remove(rom_file_name); },
                                     " has been removed since it was read. Save it again?"},
                      DiskChangeCase{"TimeOnly",
                                     [] {
                                         const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
                                         ASSERT_EQ(::utimensat(AT_FDCWD, rom_file_name, long_ago, 0), 0);
                                     },
                                     nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

// The answer covers what the user was told of: what changes while the question is open is asked about too.
TEST_F(RomFileTest, AChangeWhileTheQuestionIsOpenIsAskedAboutAgain)
{
    write_file(rom_file_name, pattern(1000));
    ASSERT_TRUE(editor.Form_Load());
    click_top_bit(0);
    write_at(100, {0xAA});
    window.on_question = [&] {
        if (window.questions.size() == 1)
            write_at(200, {0xBB});
    };
    window.question_answers = {true}; // then the default, Cancel
    const auto before_second = [] {
        auto bytes = pattern(1000);
        bytes[100] = 0xAA;
        bytes[200] = 0xBB;
        return bytes;
    }();

    editor.cmd_save_Click();
    EXPECT_EQ(window.questions.size(), 2u);
    EXPECT_EQ(read_file(rom_file_name), before_second);
    EXPECT_FALSE(saved_done());
}

// Another copy of the program holds the lock while it saves: this save leaves the file to it.
TEST_F(RomFileTest, AFileLockedByAnotherCopyIsNotWritten)
{
    const auto bytes = pattern(1000);
    write_file(rom_file_name, bytes);
    ASSERT_TRUE(editor.Form_Load());
    click_top_bit(0);
    make_old(rom_file_name);
    const int other = ::open(rom_file_name, O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    editor.cmd_save_Click();
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Could not save " + rom_path() + ": another program has it locked");
    EXPECT_EQ(read_file(rom_file_name), bytes);
    EXPECT_FALSE(written_since_made_old(rom_file_name));

    ::close(other);
    editor.cmd_save_Click();
    EXPECT_TRUE(saved_done());
    EXPECT_EQ(read_file(rom_file_name), image());
}

struct LoadFault {
    const char* name;
    void (*make)();
    const char* reason;
    const char* action = "load"; // "create" where the name leads to no file, so the load makes one
};

class LoadFaultTest : public RomFileTest, public ::testing::WithParamInterface<LoadFault> { };

TEST_P(LoadFaultTest, EndsStartUpWithTheReasonAndLeavesTheFileAlone)
{
    GetParam().make();
    // In a child with a deadline of its own: a FIFO must not block here, and if it does, this says so.
    const std::string result = in_child([&] {
        const bool loaded = editor.Form_Load();
        std::string seen = loaded ? "loaded" : "refused";
        for (const auto& message : window.messages)
            seen += "; " + message.text + (message.icon == MessageIcon::stop ? " (stop)" : " (exclamation)");
        return seen + "; address label \"" + window.address_label + "\"";
    });

    // Refused with one stop message, and no page was drawn.
    EXPECT_EQ(result,
              std::string("refused; Could not ") + GetParam().action + " " + rom_path() + ": " + GetParam().reason +
                  " (stop); address label \"\"");
    EXPECT_TRUE(fs::exists(fs::symlink_status(rom_file_name)));
    EXPECT_FALSE(fs::is_regular_file(rom_file_name));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadFaultTest,
    ::testing::Values(
        LoadFault{"Directory", [] { fs::create_directory(rom_file_name); }, "Is a directory"},
        LoadFault{"Fifo", [] { ASSERT_EQ(::mkfifo(rom_file_name, 0644), 0); }, "it is a pipe or socket, not a file"},
        LoadFault{"DanglingLinkIntoNowhere", [] { fs::create_symlink("no-such-dir/result.rom", rom_file_name); },
                  "No such file or directory", "create"}),
    [](const auto& test) { return test.param.name; });

void PrintTo(const LoadFault& fault, std::ostream* out) { *out << fault.name; }

struct LimitCase {
    const char* name;
    std::size_t length;
    rlim_t limit;
    bool refused; // with "File too large"; otherwise saved
};

void PrintTo(const LimitCase& test, std::ostream* out) { *out << test.name; }

class FileSizeLimitTest : public RomFileTest, public ::testing::WithParamInterface<LimitCase> { };

// A limit below the image refuses before any byte is written (the modification time stays); a limit of
// exactly the image lets the save through.
TEST_P(FileSizeLimitTest, RefusesBeforeAnyByteOrTheLengthChanges)
{
    const auto bytes = pattern(GetParam().length);
    write_file(rom_file_name, bytes);
    ASSERT_TRUE(editor.Form_Load());
    click_top_bit(0);
    editor.state.view_offset = max_view_offset;
    editor.refresh_page();
    click_top_bit(31);
    const auto edited = image();
    make_old(rom_file_name);

    const std::string result = in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN); // as the program's entry sets it
        const rlimit limit{GetParam().limit, GetParam().limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        editor.cmd_save_Click();
        return window.messages.empty() ? std::string("no message") : window.messages.back().text;
    });

    const std::string refused = "Could not save " + rom_path() + ": File too large";
    EXPECT_EQ(result, GetParam().refused ? refused : "Save done!");
    if (!GetParam().refused) {
        auto expected = bytes;
        expected.resize(std::max(bytes.size(), static_cast<std::size_t>(rom_size)));
        std::copy(edited.begin(), edited.end(), expected.begin());
        EXPECT_EQ(read_file(rom_file_name), expected);
    } else {
        EXPECT_EQ(read_file(rom_file_name), bytes);
        EXPECT_FALSE(written_since_made_old(rom_file_name));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FileSizeLimitTest,
                         ::testing::Values(LimitCase{"LongerThanTheImage", 40000, 16384, true},
                                           LimitCase{"Short", 100, 16384, true},
                                           LimitCase{"ShortUnderALimitOfOneByteLess", 100, rom_size - 1, true},
                                           LimitCase{"ShortUnderALimitOfExactlyTheImage", 100, rom_size, false},
                                           LimitCase{"LongerUnderALimitOfExactlyTheImage", 40000, rom_size, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RomFileTest, TerminalIsRefusedAtStartUpInsteadOfWaitedOn)
{
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    fs::create_symlink(::ptsname(terminal), rom_file_name);

    const std::string result = in_child([&] {
        const bool loaded = editor.Form_Load();
        return (loaded ? "loaded: " : "refused: ") + (window.messages.empty() ? "" : window.messages[0].text);
    });
    ::close(terminal);

    EXPECT_EQ(result, "refused: Could not load " + rom_path() + ": it is a terminal, not a file");
}

// Started from a menu in a folder the user may not write to: the message says which folder, and that
// it was the create that failed when there was no file; a file there that may be read but not written
// is refused as well, since a load opens it for writing too.
TEST_F(RomFileTest, LoadInAFolderThatCannotBeWrittenNamesTheFolderAndWhatFailed)
{
    const fs::path folder = dir_ / "not writable";
    fs::create_directory(folder);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const auto load_there = [&] {
        fs::permissions(folder,
                        fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
        return in_child([&] {
            // Root may write anywhere; the check runs as nobody then.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                return std::string("cannot become nobody");
            if (::chdir(folder.c_str()) != 0)
                return std::string("cannot enter ") + folder.string();
            const bool loaded = editor.Form_Load();
            return (loaded ? "loaded: " : "refused: ") + (window.messages.empty() ? "" : window.messages[0].text);
        });
    };

    EXPECT_EQ(load_there(), "refused: Could not create " + folder.string() + "/result.rom: Permission denied");

    fs::permissions(folder, fs::perms::owner_all);
    write_file((folder / "result.rom").string(), std::vector<unsigned char>(100, 0x5a));
    fs::permissions(folder / "result.rom", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(load_there(), "refused: Could not load " + folder.string() + "/result.rom: Permission denied");
}

TEST_F(RomFileTest, SaveAfterTheWorkingFolderWasDeletedAndMadeAgainLandsInTheNewFolder)
{
    write_file(rom_file_name, pattern(rom_size));
    ASSERT_TRUE(editor.Form_Load());
    click_top_bit(5);
    const auto edited = image();

    fs::remove_all(dir_);
    fs::create_directory(dir_);
    window.question_answers = {true, true}; // the file has gone, twice: save it again
    editor.cmd_save_Click();

    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Save done!");
    EXPECT_EQ(read_file((dir_ / rom_file_name).string()), edited);

    fs::remove_all(dir_); // gone for good: the message names where the save went
    editor.cmd_save_Click();
    ASSERT_EQ(window.messages.size(), 2u);
    EXPECT_EQ(window.messages[1].text,
              "Could not save " + (dir_ / rom_file_name).string() + ": No such file or directory");
}

// A small file system of the given kind, mounted for one test in a mount namespace of the test's own,
// on a folder the test makes. Nothing needs "/" to be a mount point, so it runs in a chroot too.
struct FileSystemKind {
    const char* name;
    const char* mount; // a shell command; $DIR is where to mount, $IMG a scratch file for a disk image
    // A save that cannot fit writes nothing and leaves even the modification time: blocks are reserved
    // ahead, and a refused reservation does not mark the file modified (ext4's does).
    bool keeps_time_when_full;
};

void PrintTo(const FileSystemKind& kind, std::ostream* out) { *out << kind.name; }

class FullFileSystemTest : public RomFileTest, public ::testing::WithParamInterface<FileSystemKind> {
protected:
    void SetUp() override
    {
        RomFileTest::SetUp();
        const std::string why = mount_small_file_system();
        if (why.empty())
            return;
        if (std::getenv("CI"))
            FAIL() << "cannot set up a small file system: " << why;
        GTEST_SKIP() << "cannot set up a small file system: " << why;
    }
    void TearDown() override
    {
        fs::current_path(dir_.parent_path());
        if (mounted_)
            ::umount2(mount_point().c_str(), MNT_DETACH);
        if (bound_)
            ::umount2(dir_.c_str(), MNT_DETACH);
        RomFileTest::TearDown();
    }

    fs::path mount_point() const { return dir_ / "fs"; }

    // Writes a filler file until the file system has no block left.
    static void fill()
    {
        const int fd = ::open("filler", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(1024, 'x');
        for (std::size_t chunk : {std::size_t{1024}, std::size_t{1}}) {
            for (int round = 0; round < 2; ++round) { // delayed allocation may free some up at fsync
                while (::write(fd, block.data(), chunk) > 0) { }
                ::fsync(fd);
            }
        }
        ::close(fd);
    }
    static void free_space() { fs::remove("filler"); }

private:
    std::string mount_small_file_system()
    {
        if (::geteuid() != 0)
            return "needs root";
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("unshare: ") + std::strerror(errno);
        // The test's own folder becomes a mount point whose mounts stay in this namespace. Binding it
        // onto itself is the one mount that may also show outside, where a shared folder's mounts do,
        // and its unmount goes there too.
        if (::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("binding the test's folder onto itself: ") + std::strerror(errno);
        bound_ = true;
        if (::mount("none", dir_.c_str(), nullptr, MS_PRIVATE, nullptr) != 0)
            return std::string("private mounts: ") + std::strerror(errno);
        fs::create_directory(mount_point());
        const std::string command = "DIR='" + mount_point().string() + "' IMG='" + (dir_ / "disk.img").string() +
            "'; " + GetParam().mount + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return std::string("mounting failed: ") + GetParam().mount;
        mounted_ = true;
        fs::current_path(mount_point());
        return {};
    }

    bool bound_ = false;
    bool mounted_ = false;
};

TEST_P(FullFileSystemTest, FileWithHolesIsLeftAsItWasAndALaterSaveLandsEveryEdit)
{
    // Real bytes at the start, holes after: writing the start needs no new block, the end does.
    auto bytes = pattern(4096);
    write_file(rom_file_name, bytes);
    fs::resize_file(rom_file_name, rom_size);
    bytes.resize(rom_size, 0);
    ASSERT_TRUE(editor.Form_Load());
    click_top_bit(0);
    editor.state.view_offset = max_view_offset;
    editor.refresh_page();
    click_top_bit(31);
    const auto edited = image();
    fill();
    make_old(rom_file_name);

    editor.cmd_save_Click();
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Could not save " + rom_path() + ": No space left on device");
    EXPECT_EQ(read_file(rom_file_name), bytes);
    if (GetParam().keeps_time_when_full) {
        EXPECT_FALSE(written_since_made_old(rom_file_name));
    }

    free_space();
    editor.cmd_save_Click();
    EXPECT_TRUE(saved_done());
    EXPECT_EQ(read_file(rom_file_name), edited);
}

// Where blocks cannot be reserved, 100 bytes let no byte in (their page needs new blocks), while 4000
// bytes already own the blocks of their whole page, so 4096 bytes go in, past the old end, before the
// disk is full: that length must be cut back.
TEST_P(FullFileSystemTest, ShortFileKeepsItsBytesAndLength)
{
    for (const std::size_t length : {100, 4000}) {
        const auto bytes = pattern(length);
        write_file(rom_file_name, bytes);
        window.messages.clear();
        ASSERT_TRUE(editor.Form_Load());
        for (auto& byte : editor.state.rom_bytes)
            byte = static_cast<std::uint8_t>(~byte);
        fill();
        make_old(rom_file_name);

        editor.cmd_save_Click();
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].text, "Could not save " + rom_path() + ": No space left on device");
        EXPECT_EQ(read_file(rom_file_name), bytes) << length;
        if (GetParam().keeps_time_when_full) {
            EXPECT_FALSE(written_since_made_old(rom_file_name)) << length;
        }
        free_space();
    }
}

TEST_P(FullFileSystemTest, MissingFileIsNotLeftBehindEmpty)
{
    ASSERT_TRUE(editor.Form_Load());
    fs::remove(rom_file_name);
    fill();

    window.question_answers = {true}; // save it again
    editor.cmd_save_Click();
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Could not save " + rom_path() + ": No space left on device");
    EXPECT_FALSE(fs::exists(rom_file_name));
}

// ext2 cannot reserve blocks ahead, so there a failed write is undone instead.
INSTANTIATE_TEST_SUITE_P(Kinds, FullFileSystemTest,
                         ::testing::Values(FileSystemKind{"Tmpfs", "mount -t tmpfs -o size=128k tmpfs \"$DIR\"", true},
                                           FileSystemKind{"Ext4",
                                                          "truncate -s 2M \"$IMG\" && mkfs.ext4 -q -F -m 0 \"$IMG\" && "
                                                          "mount -o loop \"$IMG\" \"$DIR\"",
                                                          false},
                                           FileSystemKind{"Ext2",
                                                          "truncate -s 2M \"$IMG\" && mkfs.ext2 -q -F -m 0 \"$IMG\" && "
                                                          "mount -o loop \"$IMG\" \"$DIR\"",
                                                          false}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace queltan::testing
