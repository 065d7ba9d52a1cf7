#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace queltan::testing {

// Runs each test in an empty directory of its own, since the editor always works on ./result.rom.
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "queltan-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    static void write_file(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<unsigned char> read_file(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Sets a file's modification time far into the past, so that any write since shows; `written_since`
    // tells.
    static void make_old(const std::string& name)
    {
        const timespec times[2] = {{0, UTIME_OMIT}, long_ago};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0) << name;
    }
    static bool written_since_made_old(const std::string& name)
    {
        struct stat info { };
        return ::stat(name.c_str(), &info) != 0 || info.st_mtim.tv_sec != long_ago.tv_sec ||
            info.st_mtim.tv_nsec != long_ago.tv_nsec;
    }
    static constexpr timespec long_ago{1'000'000'000, 0};

    // A recognisable pattern: byte i is (i * 7 + i / 256) mod 256.
    static std::vector<unsigned char> pattern(std::size_t size)
    {
        std::vector<unsigned char> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>(i * 7 + i / 256);
        return bytes;
    }

    std::filesystem::path dir_;

private:
    std::filesystem::path previous_;
};

} // namespace queltan::testing
