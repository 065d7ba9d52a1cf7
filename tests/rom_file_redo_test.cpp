// The save's record: what a crash or a power cut at any moment of a save leaves on disk, and what the
// next start-up makes of it. The system calls are recorded and steered through syscall_faults.h.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "core/editor.h"
#include "fake_window.h"
#include "in_child.h"
#include "syscall_faults.h"
#include "temp_dir.h"

namespace queltan::testing {
namespace {

namespace fs = std::filesystem;
using syscalls::Call;
using syscalls::Fault;
using syscalls::Injected;
using Bytes = std::vector<unsigned char>;

const std::string record_name = RomFile::record_name_for(rom_file_name);

bool on_rom(const Call& call) { return call.path == rom_file_name; }
bool on_record(const Call& call) { return call.path == record_name; }

// What the program writes to standard error while `work` runs.
std::string stderr_of(const std::function<void()>& work)
{
    std::fflush(stderr);
    FILE* captured = std::tmpfile();
    const int saved = ::dup(2);
    ::dup2(::fileno(captured), 2);
    work();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::rewind(captured);
    std::string text;
    for (int c; (c = std::fgetc(captured)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(captured);
    return text;
}

// The image a load of `file` gives.
Bytes image_of(const Bytes& file)
{
    Bytes image(file.begin(), file.begin() + std::min<std::ptrdiff_t>(file.size(), rom_size));
    image.resize(rom_size, 0);
    return image;
}

// What the tests save over `file`: its image with every byte flipped.
Bytes edit_of(const Bytes& file)
{
    Bytes image = image_of(file);
    for (auto& byte : image)
        byte = static_cast<unsigned char>(~byte);
    return image;
}

// The file once `image` is saved over `file`: the image, then the old tail.
Bytes saved_over(const Bytes& file, const Bytes& image)
{
    Bytes result = file;
    result.resize(std::max<std::size_t>(file.size(), rom_size));
    std::copy(image.begin(), image.end(), result.begin());
    return result;
}

// The save's writes to result.rom go in 4 KB pieces, so that a crash can come between them.
Fault in_blocks(Fault next = {})
{
    return [next](Call& call) -> std::optional<Injected> {
        if (call.name == "pwrite")
            call.size = std::min<std::size_t>(call.size, 4096);
        return next ? next(call) : std::nullopt;
    };
}

// The save's writes to result.rom fail once half the image is in; the put-back's then go through.
Fault failing_half_way(Fault next = {})
{
    return [next, written = std::size_t{0}](Call& call) mutable -> std::optional<Injected> {
        if (call.name == "pwrite" && on_rom(call) && written < rom_size) {
            if (written >= rom_size / 2) {
                written = rom_size;
                return Injected{.result = -1, .error = EIO};
            }
            call.size = std::min(call.size, rom_size / 2 - written);
            written += call.size;
        }
        return next ? next(call) : std::nullopt;
    };
}

// Ends the process, as a crash does, right before call number `step` (from 0) is made.
Fault ending_before(std::size_t step, Fault next)
{
    return [step, next](Call& call) -> std::optional<Injected> {
        if (syscalls::calls().size() == step)
            ::raise(SIGKILL);
        return next ? next(call) : std::nullopt;
    };
}

// Ends the process right before the save's first write into result.rom: its record is then durable.
Fault ending_at_the_first_write_into_the_file()
{
    return [](Call& call) -> std::optional<Injected> {
        if (call.name == "pwrite" && on_rom(call))
            ::raise(SIGKILL);
        return std::nullopt;
    };
}

std::size_t lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A window that notes whether the save's record is there when a message shows.
class RecordWatchingWindow : public FakeWindow {
public:
    void message_box(std::string_view text, MessageIcon icon, std::string_view title) override
    {
        record_there_at_message = record_there_at_message || fs::exists(fs::symlink_status(record_name));
        FakeWindow::message_box(text, icon, title);
    }
    bool record_there_at_message = false;
};

class SaveRecordTest : public InTempDir {
protected:
    void TearDown() override
    {
        syscalls::stop();
        InTempDir::TearDown();
    }

    static std::string rom_path() { return (fs::current_path() / rom_file_name).string(); }
    static std::string record_path() { return (fs::current_path() / record_name).string(); }
    static bool record_there() { return fs::exists(fs::symlink_status(record_name)); }

    // A start-up in the folder: whether it loaded, the image it shows, what it wrote to stderr.
    struct StartUp {
        bool loaded = false;
        Bytes image;
        std::string said;
    };
    static StartUp start_up()
    {
        FakeWindow window;
        Editor editor{window};
        StartUp result;
        result.said = stderr_of([&] { result.loaded = editor.Form_Load(); });
        result.image.assign(editor.state.rom_bytes.begin(), editor.state.rom_bytes.end());
        return result;
    }

    // In a child: loads, flips every byte, saves with `fault` in force. Returns the names of the calls
    // the save made, one a line, and the message it showed last; or how the child ended.
    static std::string save_in_child(const Fault& fault)
    {
        return in_child([&] {
            FakeWindow window;
            Editor editor{window};
            if (!editor.Form_Load())
                return std::string("not loaded");
            for (auto& byte : editor.state.rom_bytes)
                byte = static_cast<std::uint8_t>(~byte);
            syscalls::record(fault);
            editor.cmd_save_Click();
            syscalls::stop();
            std::string told;
            for (const Call& call : syscalls::calls())
                told += call.name + " " + call.path + "\n";
            return told + (window.messages.empty() ? "nothing said" : window.messages.back().text);
        });
    }
};

struct CrashCase {
    const char* name;
    std::size_t length;
    bool write_fails; // half way, so that the save puts the old bytes back
};

void PrintTo(const CrashCase& test, std::ostream* out) { *out << test.name; }

class CrashAtEveryStep : public SaveRecordTest, public ::testing::WithParamInterface<CrashCase> { };

// The process ends before each system call of a save in turn; the next start-up finds the old file or
// the new one, byte for byte and in length, never a mix.
TEST_P(CrashAtEveryStep, LeavesTheOldFileOrTheNewOne)
{
    const CrashCase& test = GetParam();
    const Bytes old = pattern(test.length);
    const Bytes saved = saved_over(old, edit_of(old));
    const Fault fault = test.write_fails ? in_blocks(failing_half_way()) : in_blocks();
    write_file(rom_file_name, old);
    std::vector<std::string> steps;
    {
        std::istringstream told(save_in_child(fault));
        for (std::string line; std::getline(told, line);)
            steps.push_back(line);
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), test.write_fails ? "Could not save " + rom_path() + ": Input/output error" : "Save done!");
    steps.pop_back();
    ASSERT_GT(steps.size(), 10u);

    for (std::size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE("ended before call " + std::to_string(step) + ": " + steps[step]);
        write_file(rom_file_name, old); // the same file, as it was
        fs::remove(record_name);
        ASSERT_EQ(save_in_child(ending_before(step, fault)), "killed by signal 9");
        const bool record_left = record_there();

        const StartUp after = start_up();
        ASSERT_TRUE(after.loaded) << after.said;
        const Bytes on_disk = read_file(rom_file_name);
        EXPECT_TRUE(on_disk == old || on_disk == saved) << "a mix of " << on_disk.size() << " bytes";
        EXPECT_EQ(after.image, image_of(on_disk));
        EXPECT_LE(lines(after.said), 1u) << after.said;
        if (record_there()) { // cut short before it was written whole: the file was not touched yet
            EXPECT_EQ(on_disk, old);
            EXPECT_NE(after.said.find(" was not used: it is cut short"), std::string::npos) << after.said;
        } else if (record_left) {
            EXPECT_EQ(on_disk, saved);
            EXPECT_NE(after.said.find(" that was cut off earlier has been finished"), std::string::npos) << after.said;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CrashAtEveryStep,
                         ::testing::Values(CrashCase{"Empty", 0, false}, CrashCase{"Short", 100, false},
                                           CrashCase{"FullLength", rom_size, false}, CrashCase{"Long", 40000, false},
                                           CrashCase{"ShortPutBack", 100, true}, CrashCase{"LongPutBack", 40000, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// One file as a disk may hold it after a power cut: its name and bytes as of the last sync, and as
// the program left them since.
struct FileOnDisk {
    bool named = false;
    bool named_now = false;
    Bytes durable;
    Bytes now;
    std::set<std::size_t> unsynced_blocks; // 4 KB blocks written since the last sync

    // Every state the disk may hold: each name, each length, each choice of the unsynced blocks
    // (all of them for up to 8 blocks; otherwise none, all, each one alone, all but each one, and
    // each run from the start or to the end). Nothing: no file.
    std::vector<std::optional<Bytes>> states() const
    {
        const std::vector<std::size_t> blocks(unsynced_blocks.begin(), unsynced_blocks.end());
        const std::size_t n = blocks.size();
        std::set<std::vector<bool>> choices;
        if (n <= 8) {
            for (std::size_t mask = 0; mask < (std::size_t{1} << n); ++mask) {
                std::vector<bool> chosen(n);
                for (std::size_t i = 0; i < n; ++i)
                    chosen[i] = (mask >> i) & 1;
                choices.insert(chosen);
            }
        } else {
            for (std::size_t i = 0; i <= n; ++i) {
                std::vector<bool> prefix(n), suffix(n), alone(n), all_but(n, true);
                for (std::size_t j = 0; j < n; ++j) {
                    prefix[j] = j < i;
                    suffix[j] = j >= i;
                }
                if (i < n) {
                    alone[i] = true;
                    all_but[i] = false;
                }
                choices.insert({prefix, suffix, alone, all_but});
            }
        }
        std::vector<std::optional<Bytes>> result;
        for (const bool name : std::set<bool>{named, named_now}) {
            if (!name) {
                result.emplace_back();
                continue;
            }
            for (const std::size_t length : std::set<std::size_t>{durable.size(), now.size()})
                for (const auto& chosen : choices) {
                    Bytes bytes(length, 0);
                    std::copy_n(durable.begin(), std::min(length, durable.size()), bytes.begin());
                    for (std::size_t i = 0; i < n; ++i) {
                        const std::size_t from = blocks[i] * 4096;
                        const std::size_t to = std::min({from + 4096, now.size(), length});
                        if (chosen[i] && from < to)
                            std::copy(now.begin() + from, now.begin() + to, bytes.begin() + from);
                    }
                    result.push_back(bytes);
                }
        }
        return result;
    }
};

// The disk as the recorded calls of a save leave it after `count` of them.
struct Disk {
    FileOnDisk rom, record;

    Disk(const Bytes& old, const std::vector<Call>& calls, std::size_t count)
    {
        rom = {true, true, old, old, {}};
        std::map<int, FileOnDisk*> files; // by descriptor
        std::set<int> folders;
        for (std::size_t i = 0; i < count; ++i) {
            const Call& call = calls[i];
            FileOnDisk* file = call.path == rom_file_name ? &rom : call.path == record_name ? &record : nullptr;
            if (call.result < 0)
                continue;
            if (call.name == "open" || call.name == "openat") {
                if (file == &record && !record.named_now)
                    record = {record.named, true, {}, {}, {}}; // a new file under the name
                if (file)
                    files[static_cast<int>(call.result)] = file;
                if (call.path == ".")
                    folders.insert(static_cast<int>(call.result));
            } else if (call.name == "pwrite" && files.count(call.fd)) {
                FileOnDisk& written = *files[call.fd];
                const auto end = static_cast<std::size_t>(call.offset) + call.data.size();
                written.now.resize(std::max(written.now.size(), end));
                std::copy(call.data.begin(), call.data.end(), written.now.begin() + call.offset);
                for (std::size_t block = static_cast<std::size_t>(call.offset) / 4096; block * 4096 < end; ++block)
                    written.unsynced_blocks.insert(block);
            } else if ((call.name == "fsync" || call.name == "fdatasync") && files.count(call.fd)) {
                files[call.fd]->durable = files[call.fd]->now;
                files[call.fd]->unsynced_blocks.clear();
            } else if (call.name == "fsync" && folders.count(call.fd)) {
                record.named = record.named_now;
            } else if ((call.name == "unlink" || call.name == "unlinkat") && file == &record) {
                record.named_now = false;
            } else if (call.name == "ftruncate") {
                ADD_FAILURE() << "a save that truncates is not modelled";
            }
        }
    }
};

class PowerCut : public SaveRecordTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    // Puts `rom` into result.rom in place (the same file: the record names it) and `record` under the
    // record's name, or no record.
    static void apply(const Bytes& rom, const std::optional<Bytes>& record)
    {
        const int fd = ::open(rom_file_name, O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, rom.data(), rom.size(), 0), static_cast<ssize_t>(rom.size()));
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(rom.size())), 0);
        ::close(fd);
        if (record)
            write_file(record_name, *record);
        else
            fs::remove(record_name);
    }
};

// The power goes after any call of a save, with any of the blocks written since the last sync on the
// disk or not: start-up then finds the old file or the new one.
TEST_P(PowerCut, LeavesTheOldFileOrTheNewOne)
{
    const Bytes old = pattern(GetParam());
    write_file(rom_file_name, old);
    FakeWindow window;
    Editor editor{window};
    ASSERT_TRUE(editor.Form_Load());
    for (auto& byte : editor.state.rom_bytes)
        byte = static_cast<std::uint8_t>(~byte);
    const Bytes saved = saved_over(old, edit_of(old));
    syscalls::record();
    editor.cmd_save_Click();
    syscalls::stop();
    ASSERT_EQ(window.messages.back().text, "Save done!");
    const std::vector<Call> calls = syscalls::calls();

    std::size_t states = 0;
    for (std::size_t count = 0; count <= calls.size(); ++count) {
        const Disk disk(old, calls, count);
        for (const auto& rom : disk.rom.states())
            for (const auto& record : disk.record.states()) {
                SCOPED_TRACE("power cut after " + std::to_string(count) + " calls, result.rom " +
                             std::to_string(rom->size()) + " bytes, " +
                             (record ? "a record of " + std::to_string(record->size()) + " bytes" : "no record"));
                apply(*rom, record);
                const StartUp after = start_up();
                ASSERT_TRUE(after.loaded) << after.said;
                const Bytes on_disk = read_file(rom_file_name);
                ASSERT_TRUE(on_disk == old || on_disk == saved) << "a mix of " << on_disk.size() << " bytes";
                EXPECT_EQ(after.image, image_of(on_disk));
                EXPECT_LE(lines(after.said), 1u) << after.said;
                ++states;
            }
    }
    EXPECT_GT(states, 300u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PowerCut, ::testing::Values(0, 100, rom_size, 40000),
                         [](const auto& test) { return "Bytes" + std::to_string(test.param); });

// A record that start-up cannot trust, or must not touch, is not used: the file loads as it is, the
// record stays for the user to look at, and one line says why.
struct BadRecordCase {
    const char* name;
    void (*spoil)();
    const char* why; // after the record's path; none: another copy is still saving
};

void PrintTo(const BadRecordCase& test, std::ostream* out) { *out << test.name; }

int other_copy = -1; // the descriptor through which another copy holds result.rom's lock

class BadRecord : public SaveRecordTest, public ::testing::WithParamInterface<BadRecordCase> {
protected:
    void TearDown() override
    {
        if (other_copy >= 0)
            ::close(std::exchange(other_copy, -1));
        SaveRecordTest::TearDown();
    }
};

TEST_P(BadRecord, IsNotUsedAndStays)
{
    const Bytes old = pattern(1000);
    write_file(rom_file_name, old);
    ASSERT_EQ(save_in_child(ending_at_the_first_write_into_the_file()), "killed by signal 9");
    ASSERT_TRUE(record_there());
    GetParam().spoil();
    const auto record = fs::is_symlink(record_name) ? Bytes() : read_file(record_name);

    const StartUp after = start_up();
    ASSERT_TRUE(after.loaded);
    EXPECT_EQ(read_file(rom_file_name), old);
    EXPECT_EQ(after.image, image_of(old));
    ASSERT_TRUE(record_there());
    if (!fs::is_symlink(record_name)) {
        EXPECT_EQ(read_file(record_name), record);
    }
    const std::string said = GetParam().why
        ? record_path() + " was not used: " + GetParam().why + "; " + rom_path() +
            " is loaded as it is, and the record kept"
        : record_path() + " was left alone: another copy is saving " + rom_path() + " now";
    EXPECT_EQ(after.said, "queltan: " + said + "\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, BadRecord,
                         ::testing::Values(BadRecordCase{"BadChecksum",
                                                         [] {
                                                             const int fd =
                                                                 ::open(record_name.c_str(), O_RDWR | O_CLOEXEC);
                                                             unsigned char byte = 0;
                                                             ASSERT_EQ(::pread(fd, &byte, 1, 5000), 1);
                                                             byte ^= 0x01;
                                                             ASSERT_EQ(::pwrite(fd, &byte, 1, 5000), 1);
                                                             ::close(fd);
                                                         },
                                                         "its checksum does not hold"},
                                           BadRecordCase{"CutShort", [] { fs::resize_file(record_name, 20000); },
                                                         "it is cut short (20000 of 32816 bytes)"},
                                           BadRecordCase{"MadeForAnotherFile",
                                                         [] {
                                                             fs::copy_file(rom_file_name, "copy.rom");
                                                             fs::rename("copy.rom", rom_file_name);
                                                         },
                                                         "it was made for another file"},
                                           BadRecordCase{"PlantedLink",
                                                         [] {
                                                             fs::rename(record_name, "elsewhere");
                                                             fs::create_symlink("elsewhere", record_name);
                                                         },
                                                         "it is a symbolic link"},
                                           BadRecordCase{"SaveStillRunning",
                                                         [] {
                                                             other_copy = ::open(rom_file_name, O_RDONLY | O_CLOEXEC);
                                                             ASSERT_EQ(::flock(other_copy, LOCK_EX), 0);
                                                         },
                                                         nullptr}),
                         [](const auto& test) { return std::string(test.param.name); });

// What a save costs once the file's blocks are there: the record and the image written once each, the
// record and its folder synced, then the image; no blocks reserved again.
TEST_F(SaveRecordTest, ASaveWritesTwiceAndSyncsThrice)
{
    write_file(rom_file_name, pattern(40000));
    FakeWindow window;
    Editor editor{window};
    ASSERT_TRUE(editor.Form_Load());
    syscalls::record();
    editor.cmd_save_Click();
    syscalls::stop();
    ASSERT_EQ(window.messages.back().text, "Save done!");

    std::map<std::string, std::size_t> count;
    std::size_t into_rom = 0, into_record = 0;
    for (const Call& call : syscalls::calls()) {
        ++count[call.name];
        if (call.name == "pwrite")
            (on_rom(call) ? into_rom : into_record) += call.data.size();
    }
    EXPECT_EQ(count["pwrite"], 2u);
    EXPECT_EQ(into_rom, static_cast<std::size_t>(rom_size));
    EXPECT_EQ(into_record, rom_size + 48u);
    EXPECT_EQ(count["fsync"] + count["fdatasync"], 3u);
    EXPECT_EQ(count["fallocate"], 0u);
}

// A save cut off after its record was durable is finished at the next start, and said so; the save
// after that makes a record of its own and leaves none behind.
TEST_F(SaveRecordTest, ACutOffSaveIsFinishedAtStartUp)
{
    const Bytes old = pattern(40000);
    write_file(rom_file_name, old);
    ASSERT_EQ(save_in_child(ending_at_the_first_write_into_the_file()), "killed by signal 9");
    ASSERT_EQ(read_file(rom_file_name), old);

    RecordWatchingWindow window;
    Editor editor{window};
    bool loaded = false;
    EXPECT_EQ(stderr_of([&] { loaded = editor.Form_Load(); }),
              "queltan: a save of " + rom_path() + " that was cut off earlier has been finished from " + record_path() +
                  "\n");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(read_file(rom_file_name), saved_over(old, edit_of(old)));
    EXPECT_FALSE(record_there());

    editor.state.rom_bytes[0] ^= 0x01;
    syscalls::record();
    EXPECT_EQ(stderr_of([&] { editor.cmd_save_Click(); }), "");
    syscalls::stop();
    EXPECT_EQ(window.messages.back().text, "Save done!");
    EXPECT_FALSE(window.record_there_at_message);
    const auto& calls = syscalls::calls();
    EXPECT_TRUE(
        std::any_of(calls.begin(), calls.end(), [](const Call& c) { return c.name == "pwrite" && on_record(c); }));
    EXPECT_FALSE(record_there());
}

// A record that cannot be carried out leaves the file perhaps half written: it is not loaded, and the
// record stays for the next start, which finishes the save.
TEST_F(SaveRecordTest, ARecordThatCannotBeCarriedOutEndsStartUpAndStays)
{
    const Bytes old = pattern(100);
    write_file(rom_file_name, old);
    ASSERT_EQ(save_in_child(ending_at_the_first_write_into_the_file()), "killed by signal 9");

    FakeWindow window;
    Editor editor{window};
    syscalls::record([](Call& call) {
        return call.name == "pwrite" && on_rom(call) ? std::optional(Injected{.result = -1, .error = EIO})
                                                     : std::nullopt;
    });
    bool loaded = true;
    stderr_of([&] { loaded = editor.Form_Load(); });
    syscalls::stop();
    EXPECT_FALSE(loaded);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text,
              "Could not load " + rom_path() + ": a save cut off earlier could not be finished from " + record_path() +
                  " (Input/output error), which is kept");
    EXPECT_TRUE(record_there());

    const StartUp after = start_up();
    EXPECT_TRUE(after.loaded);
    EXPECT_EQ(after.image, edit_of(old));
    EXPECT_FALSE(record_there());
}

// Another copy's save was cut off while this copy ran: its record is out of date once this copy saves
// over the file, and is replaced, so that it cannot bring back the older image at the next start.
TEST_F(SaveRecordTest, ARecordLeftByAnotherCopyIsReplacedBySave)
{
    write_file(rom_file_name, pattern(1000));
    RecordWatchingWindow window;
    Editor editor{window};
    ASSERT_TRUE(editor.Form_Load());
    ASSERT_EQ(save_in_child(ending_at_the_first_write_into_the_file()), "killed by signal 9");
    ASSERT_TRUE(record_there());

    editor.state.rom_bytes[0] = 0x42;
    const Bytes image(editor.state.rom_bytes.begin(), editor.state.rom_bytes.end());
    EXPECT_EQ(stderr_of([&] { editor.cmd_save_Click(); }), "");
    EXPECT_EQ(window.messages.back().text, "Save done!");
    EXPECT_FALSE(window.record_there_at_message);

    const StartUp after = start_up();
    EXPECT_EQ(after.said, "");
    EXPECT_EQ(after.image, image);
}

// Where the record cannot be made, the save writes in place all the same and says that it was not
// protected; a file in the record's place is left as it is.
TEST_F(SaveRecordTest, WithoutARecordTheSaveGoesAheadAndSaysItWasNotProtected)
{
    const Bytes old = pattern(1000);
    write_file(rom_file_name, old);
    const fs::path folder = fs::current_path();
    fs::permissions(rom_file_name, fs::perms::all);
    const std::string not_protected = "queltan: this save of " + rom_path() + " was not protected against a crash: ";

    // The folder may not be written to, the file may: as nobody, since root may write anywhere.
    fs::permissions(folder,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    const std::string as_nobody = in_child([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("cannot become nobody");
        FakeWindow window;
        Editor editor{window};
        if (!editor.Form_Load())
            return std::string("not loaded");
        editor.state.rom_bytes[0] ^= 0xFF;
        const std::string said = stderr_of([&] { editor.cmd_save_Click(); });
        return said + window.messages.back().text;
    });
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(as_nobody, not_protected + "Permission denied\nSave done!");
    Bytes expected = saved_over(old, image_of(old));
    expected[0] ^= 0xFF;
    EXPECT_EQ(read_file(rom_file_name), expected);
    EXPECT_FALSE(record_there());

    // A link planted in the record's place: the save neither follows nor removes it.
    write_file("elsewhere", {1, 2, 3});
    fs::create_symlink("elsewhere", record_name);
    FakeWindow window;
    Editor editor{window};
    std::string said = stderr_of([&] { ASSERT_TRUE(editor.Form_Load()); });
    EXPECT_NE(said.find(" was not used: it is a symbolic link"), std::string::npos) << said;
    said = stderr_of([&] { editor.cmd_save_Click(); });
    EXPECT_EQ(said, not_protected + record_path() + " is in the way (it is a symbolic link), and it is kept\n");
    EXPECT_EQ(window.messages.back().text, "Save done!");
    EXPECT_EQ(read_file(rom_file_name), saved_over(expected, image_of(expected)));
    EXPECT_EQ(read_file("elsewhere"), Bytes({1, 2, 3}));
    EXPECT_TRUE(fs::is_symlink(record_name));
}

} // namespace
} // namespace queltan::testing
