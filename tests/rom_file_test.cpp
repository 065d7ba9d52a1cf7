#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "fake_window.h"
#include "temp_dir.h"
#include "rom/editor.h"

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
    // Flips the top bit of row `row` the way a user's click does.
    void click_top_bit(int row)
    {
        const int box = row * row_bits;
        window.boxes[static_cast<std::size_t>(box)] = !window.boxes[static_cast<std::size_t>(box)];
        editor.page.bits_Click(static_cast<std::int16_t>(box));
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
        EXPECT_EQ(window.row_labels[static_cast<std::size_t>(row)], "00:") << row;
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
        EXPECT_EQ(window.row_value(row), bytes[static_cast<std::size_t>(row)]) << row;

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
    fs::remove(rom_file_name); // Save reopens by name, so it must create the file again

    editor.cmd_save_Click();
    EXPECT_EQ(read_file(rom_file_name), bytes);
    EXPECT_TRUE(saved_done());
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
    editor.cmd_save_Click();

    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Could not save result.rom: No space left on device");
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
    EXPECT_EQ(window.messages[0].text, "Could not save result.rom: Is a directory");
    EXPECT_TRUE(fs::is_directory(rom_file_name));
    EXPECT_TRUE(fs::is_empty(rom_file_name));
}

struct LoadFault {
    const char* name;
    void (*make)();
    const char* message;
};

class LoadFaultTest : public RomFileTest, public ::testing::WithParamInterface<LoadFault> {};

TEST_P(LoadFaultTest, EndsStartUpWithTheReasonAndLeavesTheFileAlone)
{
    GetParam().make();
    EXPECT_FALSE(editor.Form_Load()); // a FIFO must not block here

    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, GetParam().message);
    EXPECT_EQ(window.messages[0].icon, MessageIcon::stop);
    EXPECT_EQ(window.address_label, ""); // no page was drawn
    EXPECT_TRUE(fs::exists(fs::symlink_status(rom_file_name)));
    EXPECT_FALSE(fs::is_regular_file(rom_file_name));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadFaultTest,
    ::testing::Values(LoadFault{"Directory", [] { fs::create_directory(rom_file_name); },
                                "Could not load result.rom: Is a directory"},
                      LoadFault{"Fifo", [] { ASSERT_EQ(::mkfifo(rom_file_name, 0644), 0); },
                                "Could not load result.rom: it is a pipe or socket, not a file"},
                      LoadFault{"DanglingLinkIntoNowhere",
                                [] { fs::create_symlink("no-such-dir/result.rom", rom_file_name); },
                                "Could not load result.rom: No such file or directory"}),
    [](const auto& test) { return test.param.name; });

// Saves `image` in a child process whose file-size limit is `limit` bytes, and returns the error the
// save reported, or "saved". A child killed by SIGXFSZ reports "killed".
std::string save_under_file_size_limit(rlim_t limit, const std::vector<unsigned char>& image)
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::array<std::uint8_t, rom_size> bytes{};
        std::copy(image.begin(), image.end(), bytes.begin());
        const auto error = save_rom(rom_file_name, bytes);
        const std::string text = error ? error->message() : "saved";
        [[maybe_unused]] auto written = ::write(pipe_fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? text : "killed";
}

TEST_F(RomFileTest, FileSizeLimitOnAFullLengthFileIsReportedAfterTheShortWrite)
{
    const auto bytes = pattern(40000);
    write_file(rom_file_name, bytes);
    const std::vector<unsigned char> image(rom_size, 0xA5);

    EXPECT_EQ(save_under_file_size_limit(1000, image), "Could not save result.rom: File too large");

    // The first write stopped short at the limit, the next one hit it; nothing else changed.
    const auto on_disk = read_file(rom_file_name);
    ASSERT_EQ(on_disk.size(), bytes.size());
    EXPECT_TRUE(std::all_of(on_disk.begin(), on_disk.begin() + 1000, [](unsigned char b) { return b == 0xA5; }));
    EXPECT_TRUE(std::equal(on_disk.begin() + 1000, on_disk.end(), bytes.begin() + 1000));
}

TEST_F(RomFileTest, FileSizeLimitOnAShortFileFailsBeforeAnyByteChanges)
{
    const auto bytes = pattern(100);
    write_file(rom_file_name, bytes);

    EXPECT_EQ(save_under_file_size_limit(1000, std::vector<unsigned char>(rom_size, 0xA5)),
              "Could not save result.rom: File too large");
    EXPECT_EQ(read_file(rom_file_name), bytes);
}

} // namespace
} // namespace queltan::testing
