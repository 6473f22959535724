// Shared by the core tests: a scratch folder, host paths as specs, and
// compiling resource text into a file.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "tools/rtxt.h"
#include "kit/file.h"

// Gives each test an empty folder of its own, in which the helpers resolve their leaf names.
class ScratchDir : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        // The counter is shared by all tests in the process, so equal test names in different
        // suites still get different folders, such as kitcore-1-Same and kitcore-2-Same. Numbering
        // restarts with each run, which is why SetUp clears the folder before creating it.
        static int n = 0;
        dir =
            std::filesystem::temp_directory_path() /
            ("kitcore-" + std::to_string(++n) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        // A test may stop while a file is still locked, so owner permissions are added back before
        // the removal, which could otherwise fail.
        for (auto &e : std::filesystem::recursive_directory_iterator(dir, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string &leaf) const { return (dir / leaf).string(); }
    FSSpec spec(const std::string &leaf) const {
        FSSpec s;
        std::memset(&s, 0, sizeof s);
        OSErr e = ASI_PathToFSSpec(path(leaf).c_str(), &s);
        // A missing file is fine here, since tests also need specs for files they are about to
        // create.
        EXPECT_TRUE(e == noErr || e == fnfErr) << e;
        return s;
    }
    void writeBytes(const std::string &leaf, const std::vector<uint8_t> &b) const {
        std::ofstream f(path(leaf), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    }
    std::vector<uint8_t> readBytes(const std::string &leaf) const {
        std::ifstream f(path(leaf), std::ios::binary);
        // A file that cannot be opened reads as an empty vector, without a test failure.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    static std::vector<uint8_t> compile(const std::string &text) {
        RsrcFileImage img;
        std::string err;
        // These checks do not stop the test: after a failed compile the bytes are still written
        // from whatever img holds.
        EXPECT_TRUE(rtxtCompile(text, "test", &img, &err)) << err;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(rsrcWriteFile(img, &bytes, &err)) << err;
        return bytes;
    }
};

// Pascal string literal.
struct PStr {
    unsigned char s[256];
    explicit PStr(const char *c) {
        size_t n = std::strlen(c);
        // The length must fit one byte, so c may have at most 255 characters. PStr("ab") stores 2,
        // 'a', 'b', with no terminator.
        s[0] = uint8_t(n);
        std::memcpy(s + 1, c, n);
    }
    // The pointer is good only while the PStr lives; a temporary in a call's argument list lasts
    // until that call returns.
    operator const unsigned char *() const { return s; }
};
