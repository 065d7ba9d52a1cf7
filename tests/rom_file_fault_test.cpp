// The ROM file's defences against what a real disk seldom does: interrupted, short and empty
// transfers, errors half way, a put-back that fails, and the order of its syncs. The system calls are
// steered and recorded through syscall_faults.h.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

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

constexpr std::size_t half_way = 16384;

bool on_rom(const Call& call) { return call.path == rom_file_name; }
bool is_write(const Call& call) { return call.name == "pwrite" || call.name == "write"; }

// The calls the ROM file makes again when a signal interrupts them.
bool retried(const Call& call)
{
    return call.name == "open" || call.name == "read" || call.name == "pread" || call.name == "pwrite" ||
        call.name == "write" || call.name == "fallocate" || call.name == "ftruncate" || call.name == "flock";
}

// Interrupts every call the first time it is made, and every close after it has closed; then `next`
// decides.
Fault interrupting(Fault next = {})
{
    return [next](Call& call) -> std::optional<Injected> {
        if (call.name == "close")
            return Injected{.result = -1, .error = EINTR, .after_real = true};
        const auto& before = syscalls::calls();
        const bool again = !before.empty() && before.back().name == call.name && before.back().fd == call.fd &&
            before.back().error == EINTR;
        if (retried(call) && !again)
            return Injected{.result = -1, .error = EINTR};
        return next ? next(call) : std::nullopt;
    };
}

// Moves at most 1000 bytes a call, reading and writing.
Fault shortening(Fault next = {})
{
    return [next](Call& call) -> std::optional<Injected> {
        if (call.name == "read" || call.name == "pread" || is_write(call))
            call.size = std::min<std::size_t>(call.size, 1000);
        return next ? next(call) : std::nullopt;
    };
}

// The save's writes to result.rom stop at `half_way` bytes with `error` (0: a write that takes no
// byte); the writes after that, the put-back's, fail with `put_back_error` or go through.
Fault failing_half_way(int error, int put_back_error = 0)
{
    return [error, put_back_error, written = std::size_t{0},
            failed = false](Call& call) mutable -> std::optional<Injected> {
        if (!on_rom(call) || !is_write(call))
            return std::nullopt;
        if (failed)
            return put_back_error ? std::optional(Injected{.result = -1, .error = put_back_error}) : std::nullopt;
        if (written >= half_way) {
            failed = true;
            return error ? Injected{.result = -1, .error = error} : Injected{.result = 0};
        }
        call.size = std::min(call.size, half_way - written);
        written += call.size;
        return std::nullopt;
    };
}

class RomFileFaultTest : public InTempDir {
protected:
    void TearDown() override
    {
        syscalls::stop();
        InTempDir::TearDown();
    }

    // Loads `file` (none: result.rom is missing) and makes every byte of the image differ from it.
    void load(const std::optional<std::vector<unsigned char>>& file)
    {
        if (file)
            write_file(rom_file_name, *file);
        ASSERT_TRUE(editor.Form_Load());
        for (auto& byte : editor.state.rom_bytes)
            byte = static_cast<std::uint8_t>(~byte);
    }
    std::vector<unsigned char> image() const { return {editor.state.rom_bytes.begin(), editor.state.rom_bytes.end()}; }
    // Saves and returns what the save told the user, or nothing_said.
    std::string save()
    {
        const std::size_t told = window.messages.size();
        editor.cmd_save_Click();
        return window.messages.size() == told ? nothing_said : window.messages.back().text;
    }
    static constexpr const char* nothing_said = "nothing said";
    // `message` as the user sees it: a file message names the file by its full path.
    static std::string in_folder(std::string message)
    {
        const std::string name = std::string(" ") + rom_file_name + ":";
        if (const auto at = message.find(name); at != std::string::npos)
            message.replace(at + 1, name.size() - 2, (fs::current_path() / rom_file_name).string());
        return message;
    }

    // Where the first call that `matches` was recorded, or -1.
    template <typename Match> static long first(Match matches)
    {
        const auto& calls = syscalls::calls();
        const auto found = std::find_if(calls.begin(), calls.end(), matches);
        return found == calls.end() ? -1 : found - calls.begin();
    }
    template <typename Match> static long last(Match matches)
    {
        const auto& calls = syscalls::calls();
        const auto found = std::find_if(calls.rbegin(), calls.rend(), matches);
        return found == calls.rend() ? -1 : static_cast<long>(calls.rend() - found) - 1;
    }
    static bool wrote_rom()
    {
        return first([](const Call& c) { return on_rom(c) && is_write(c); }) >= 0;
    }

    FakeWindow window;
    Editor editor{window};
};

TEST_F(RomFileFaultTest, InterruptedCallsAreMadeAgainAndAnInterruptedCloseHasClosed)
{
    // A hole at the start, so that the save has blocks to reserve.
    auto bytes = pattern(40000);
    std::fill_n(bytes.begin(), 4096, 0);
    write_file(rom_file_name, bytes);
    {
        const int fd = ::open(rom_file_name, O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 4096), 0) << std::strerror(errno);
        ::close(fd);
    }
    syscalls::record(interrupting());
    ASSERT_TRUE(editor.Form_Load()) << window.messages.back().text;
    EXPECT_EQ(image(), std::vector<unsigned char>(bytes.begin(), bytes.begin() + rom_size));

    editor.state.rom_bytes[7] ^= 0x80;
    EXPECT_EQ(save(), "Save done!");
    auto expected = bytes;
    expected[7] ^= 0x80;
    EXPECT_EQ(read_file(rom_file_name), expected);
    EXPECT_GE(first([](const Call& c) { return c.name == "fallocate" && c.error == EINTR; }), 0);
}

// The last piece of a load is a single byte: it is read too.
TEST_F(RomFileFaultTest, ALoadWhoseLastReadBringsOneByteReadsIt)
{
    auto bytes = pattern(rom_size);
    bytes.back() = 0xA5;
    write_file(rom_file_name, bytes);
    syscalls::record([](Call& call) -> std::optional<Injected> {
        if (call.name == "read" && on_rom(call))
            call.size = std::min<std::size_t>(call.size, rom_size - 1);
        return std::nullopt;
    });
    ASSERT_TRUE(editor.Form_Load());
    EXPECT_EQ(image(), bytes);
    const long one_byte = last([](const Call& c) { return c.name == "read" && on_rom(c) && c.result == 1; });
    EXPECT_GE(one_byte, 0) << "the load did not end on a one-byte read";
}

TEST_F(RomFileFaultTest, ShortReadsAndWritesAreCarriedOn)
{
    const auto bytes = pattern(40000);
    write_file(rom_file_name, bytes);
    syscalls::record(shortening());
    ASSERT_TRUE(editor.Form_Load());
    EXPECT_EQ(image(), std::vector<unsigned char>(bytes.begin(), bytes.begin() + rom_size));

    for (auto& byte : editor.state.rom_bytes)
        byte = static_cast<std::uint8_t>(~byte);
    EXPECT_EQ(save(), "Save done!");
    auto expected = bytes;
    std::copy(editor.state.rom_bytes.begin(), editor.state.rom_bytes.end(), expected.begin());
    EXPECT_EQ(read_file(rom_file_name), expected);
}

struct HalfWayCase {
    const char* name;
    std::optional<std::size_t> length; // of the file before the save; none: the save creates it
    int error;                         // 0: a write that takes no byte
    bool short_transfers;
    bool interrupted;
    const char* message;
};

void PrintTo(const HalfWayCase& test, std::ostream* out) { *out << test.name; }

class HalfWayFailure : public RomFileFaultTest, public ::testing::WithParamInterface<HalfWayCase> { };

// Half the image reaches the file, then the disk fails: the overwritten bytes, the last one too, and
// the old length come back, made durable.
TEST_P(HalfWayFailure, PutsBackTheOverwrittenBytesAndTheLengthAndSyncsThem)
{
    const HalfWayCase& test = GetParam();
    const auto bytes = pattern(test.length.value_or(0));
    load(bytes);
    if (!test.length) {
        fs::remove(rom_file_name);
        window.question_answers = {true}; // save it again
    }
    Fault fault = failing_half_way(test.error);
    if (test.short_transfers)
        fault = shortening(fault);
    if (test.interrupted)
        fault = interrupting(fault);
    syscalls::record(fault);

    EXPECT_EQ(save(), in_folder(test.message));
    if (test.length) {
        EXPECT_EQ(read_file(rom_file_name), bytes);
        const long put_back = last([](const Call& c) { return on_rom(c) && is_write(c); });
        const long synced = last([](const Call& c) { return on_rom(c) && c.name == "fdatasync" && c.result == 0; });
        EXPECT_GT(synced, put_back) << "the put-back is not made durable";
    } else {
        EXPECT_FALSE(fs::exists(rom_file_name));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HalfWayFailure,
    ::testing::Values(
        HalfWayCase{"Short", 100, EIO, false, false, "Could not save result.rom: Input/output error"},
        HalfWayCase{"FewThousandBytes", 3000, EIO, true, false, "Could not save result.rom: Input/output error"},
        HalfWayCase{"Long", 40000, EIO, false, false, "Could not save result.rom: Input/output error"},
        HalfWayCase{"LongInShortReadsAndWrites", 40000, EIO, true, false,
                    "Could not save result.rom: Input/output error"},
        HalfWayCase{"ShortInterrupted", 100, EIO, false, true, "Could not save result.rom: Input/output error"},
        HalfWayCase{"Missing", std::nullopt, EIO, false, false, "Could not save result.rom: Input/output error"},
        HalfWayCase{"ShortTakesNoMore", 100, 0, false, false, "Could not save result.rom: No space left on device"},
        HalfWayCase{"LongTakesNoMore", 40000, 0, false, false, "Could not save result.rom: No space left on device"}),
    [](const auto& test) { return std::string(test.param.name); });

// What the file holds after a failed put-back is not known, so the next save asks before it writes.
TEST_F(RomFileFaultTest, AFailedPutBackIsReportedWithTheFailureAndTheNextSaveAsks)
{
    load(pattern(100));
    syscalls::record(failing_half_way(EIO, EIO));
    EXPECT_EQ(save(),
              in_folder("Could not save result.rom: Input/output error; the old contents could not be put "
                        "back: Input/output error"));

    syscalls::stop();
    EXPECT_EQ(save(), nothing_said); // cancelled: nothing new is said
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0].text,
              (fs::current_path() / rom_file_name).string() +
                  " may have been left half written by a save that failed part way. Save over it?");
}

// A close that fails after the write may mean the bytes never reached the disk (network file systems
// report late write errors there): no "Save done!", every edit kept, and the next save writes them.
TEST_F(RomFileFaultTest, AFailedCloseAfterTheWriteIsAFailedSave)
{
    const auto bytes = pattern(100);
    load(bytes);
    const auto edited = image();
    syscalls::record([](Call& call) -> std::optional<Injected> {
        const bool wrote = last([](const Call& c) { return on_rom(c) && is_write(c); }) >= 0;
        if (call.name == "close" && on_rom(call) && wrote)
            return Injected{.result = -1, .error = EIO, .after_real = true};
        return std::nullopt;
    });
    EXPECT_EQ(save(), in_folder("Could not save result.rom: Input/output error"));
    EXPECT_EQ(image(), edited);

    syscalls::stop();
    window.question_answers = {true}; // what the failed close left there is not known
    EXPECT_EQ(save(), "Save done!");
    EXPECT_EQ(read_file(rom_file_name), edited);
}

// Another copy that checks and writes at the same moment cannot come in between: the file is locked
// before it is read for the check and stays locked, on the same descriptor, until the written file is
// closed. The check reads no more than the save overwrites.
TEST_F(RomFileFaultTest, TheLockIsHeldFromTheCheckToTheEndOfTheWrite)
{
    load(pattern(40000));
    syscalls::record();
    ASSERT_EQ(save(), "Save done!");

    const long locked = first([](const Call& c) { return c.name == "flock" && on_rom(c); });
    ASSERT_GE(locked, 0) << "no lock";
    const auto& calls = syscalls::calls();
    const int fd = calls[locked].fd;
    EXPECT_EQ(calls[locked].operation & (LOCK_EX | LOCK_SH | LOCK_UN), LOCK_EX);
    EXPECT_EQ(calls[locked].result, 0);
    const long checked = first([fd](const Call& c) { return c.name == "pread" && c.fd == fd; });
    const long first_write = first([](const Call& c) { return on_rom(c) && is_write(c); });
    const long last_write = last([](const Call& c) { return on_rom(c) && is_write(c); });
    const long closed = first([fd](const Call& c) { return c.name == "close" && c.fd == fd; });
    EXPECT_LT(locked, checked);
    EXPECT_LT(checked, first_write);
    EXPECT_EQ(calls[first_write].fd, fd);
    EXPECT_EQ(calls[last_write].fd, fd);
    EXPECT_GT(closed, last_write);
    std::size_t read_for_check = 0;
    for (long i = locked; i < closed; ++i) {
        EXPECT_FALSE(calls[i].name == "flock" && (calls[i].operation & LOCK_UN)) << "unlocked at call " << i;
        EXPECT_FALSE(calls[i].name == "open" && on_rom(calls[i]) && i > locked) << "opened again at call " << i;
        if (calls[i].name == "pread" && calls[i].result > 0)
            read_for_check += static_cast<std::size_t>(calls[i].result);
    }
    EXPECT_EQ(read_for_check, static_cast<std::size_t>(rom_size));
}

struct RefusalCase {
    const char* name;
    Fault fault;
    const char* message;
};

void PrintTo(const RefusalCase& test, std::ostream* out) { *out << test.name; }

class RefusedBeforeWriting : public RomFileFaultTest, public ::testing::WithParamInterface<RefusalCase> { };

// What would make the save fail part way is found before any byte is written: the file is not touched.
TEST_P(RefusedBeforeWriting, LeavesTheFileUntouched)
{
    const auto bytes = pattern(100);
    load(bytes);
    make_old(rom_file_name);
    syscalls::record(GetParam().fault);

    EXPECT_EQ(save(), in_folder(GetParam().message));
    EXPECT_FALSE(wrote_rom());
    EXPECT_FALSE(written_since_made_old(rom_file_name));
    EXPECT_EQ(read_file(rom_file_name), bytes);
}

Fault size_limit(unsigned long long bytes)
{
    return [bytes](Call& call) {
        return call.name == "getrlimit" ? std::optional(Injected{.size_limit = bytes}) : std::nullopt;
    };
}
Fault reserving_fails(int error)
{
    return [error](Call& call) {
        return call.name == "fallocate" ? std::optional(Injected{.result = -1, .error = error}) : std::nullopt;
    };
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedBeforeWriting,
                         ::testing::Values(RefusalCase{"SizeLimitBelowTheImage", size_limit(rom_size - 1),
                                                       "Could not save result.rom: File too large"},
                                           RefusalCase{"NoBlocksToReserve", reserving_fails(ENOSPC),
                                                       "Could not save result.rom: No space left on device"},
                                           RefusalCase{"OverQuota", reserving_fails(EDQUOT),
                                                       "Could not save result.rom: Disk quota exceeded"}),
                         [](const auto& test) { return std::string(test.param.name); });

struct GoAheadCase {
    const char* name;
    Fault fault;
};

void PrintTo(const GoAheadCase& test, std::ostream* out) { *out << test.name; }

class GoesAhead : public RomFileFaultTest, public ::testing::WithParamInterface<GoAheadCase> { };

TEST_P(GoesAhead, AndSaves)
{
    load(pattern(100));
    syscalls::record(GetParam().fault);
    EXPECT_EQ(save(), "Save done!");
    auto expected = image();
    EXPECT_EQ(read_file(rom_file_name), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GoesAhead,
                         ::testing::Values(GoAheadCase{"SizeLimitOfExactlyTheImage", size_limit(rom_size)},
                                           GoAheadCase{"FileSystemCannotReserve", reserving_fails(EOPNOTSUPP)}),
                         [](const auto& test) { return std::string(test.param.name); });

struct SyncCase {
    const char* name;
    bool missing_at_load; // else it is removed after the load, so the save creates it
    bool missing_at_save;
};

void PrintTo(const SyncCase& test, std::ostream* out) { *out << test.name; }

class SyncOrder : public RomFileFaultTest, public ::testing::WithParamInterface<SyncCase> { };

// The save's record, and a file this program created, are named durably in their folder before the
// file's bytes go in, by one sync of the folder; the bytes are durable before the save reports done.
TEST_P(SyncOrder, FolderThenBytes)
{
    const SyncCase& test = GetParam();
    load(test.missing_at_load ? std::nullopt : std::optional(pattern(100)));
    if (test.missing_at_save) {
        fs::remove(rom_file_name);
        window.question_answers = {true}; // save it again
    }
    syscalls::record();
    ASSERT_EQ(save(), "Save done!");

    const long folder_opened = first([](const Call& c) { return c.name == "open" && c.path == "." && c.result >= 0; });
    const int folder = folder_opened < 0 ? -1 : static_cast<int>(syscalls::calls()[folder_opened].result);
    const long folder_synced =
        first([folder](const Call& c) { return c.name == "fsync" && c.fd == folder && c.result == 0; });
    const long first_write = first([](const Call& c) { return on_rom(c) && is_write(c); });
    const long last_write = last([](const Call& c) { return on_rom(c) && is_write(c); });
    const long bytes_synced = last([](const Call& c) { return on_rom(c) && c.name == "fdatasync" && c.result == 0; });
    const long closed = last([](const Call& c) { return on_rom(c) && c.name == "close"; });

    ASSERT_GE(first_write, 0);
    ASSERT_GE(folder_synced, 0) << "the folder is not synced";
    EXPECT_LT(folder_synced, first_write);
    const auto& calls = syscalls::calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.name == "fsync"; }), 2)
        << "the record and the folder, once each";
    EXPECT_GT(bytes_synced, last_write);
    EXPECT_GT(closed, bytes_synced);
}

INSTANTIATE_TEST_SUITE_P(Files, SyncOrder,
                         ::testing::Values(SyncCase{"CreatedAtLoad", true, false},
                                           SyncCase{"CreatedAtSave", false, true}, SyncCase{"There", false, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// A device that has nothing to read, played by a FIFO that fstat calls a character device: the load
// must not wait for it.
TEST_F(RomFileFaultTest, DeviceWithNothingToReadIsRefusedInsteadOfWaitedOn)
{
    ASSERT_EQ(::mkfifo(rom_file_name, 0644), 0);
    const std::string result = in_child([&] {
        syscalls::record([](Call& call) {
            return call.name == "fstat" && on_rom(call) ? std::optional(Injected{.file_type = S_IFCHR}) : std::nullopt;
        });
        const bool loaded = editor.Form_Load();
        return (loaded ? "loaded: " : "refused: ") + (window.messages.empty() ? "" : window.messages[0].text);
    });
    EXPECT_EQ(result, in_folder("refused: Could not load result.rom: it is a device that waits for input, not a file"));
}

} // namespace
} // namespace queltan::testing
