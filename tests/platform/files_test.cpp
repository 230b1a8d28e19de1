// The file layer: the two path conversions and opening regular files only.

#include "files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(Files, Utf8ToUtf16) {
    struct Case {
        const char *what;
        std::string in;
        // A positive count is in bytes, not characters, and may stop before the end of the string.
        int count;  // -1: up to and including the NUL
        int room;
        // An expected empty string stands for a return value of 0, so failure needs no field of
        // its own.
        std::u16string out;  // empty: the conversion fails
    };
    // The length 3 in the first row keeps the terminating NUL in the expected string, which a
    // plain literal would drop. The four-byte form, U+1F600, becomes the two units D83D DE00, so
    // after an "a" it needs three units of room and fails with two.
    const Case cases[] = {
        {"ASCII with its NUL", "ab", -1, 8, std::u16string(u"ab", 3)},
        {"counted, no NUL", "abc", 2, 8, u"ab"},
        {"two-byte form", "\xc3\xa9", 2, 8, u"\u00e9"},
        {"three-byte form", "\xe2\x80\x94", 3, 8, u"\u2014"},
        {"four-byte form becomes a surrogate pair", "\xf0\x9f\x98\x80", 4, 8, u"\U0001F600"},
        {"exactly the room", "abcd", 4, 4, u"abcd"},
        {"one unit short of room", "abcd", 4, 3, u""},
        {"a pair needs two units of room", "a\xf0\x9f\x98\x80", 5, 2, u""},
        {"the NUL needs room too", "ab", -1, 2, u""},
        {"overlong slash", "\xc0\xaf", 2, 8, u""},
        {"overlong three-byte form", "\xe0\x80\xaf", 3, 8, u""},
        {"encoded surrogate", "\xed\xa0\x80", 3, 8, u""},
        {"above U+10FFFF", "\xf4\x90\x80\x80", 4, 8, u""},
        {"lone continuation byte", "\x80", 1, 8, u""},
        {"cut sequence", "a\xe2\x80", 3, 8, u""},
        {"0xFF", "\xff", 1, 8, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char16_t out[8] = {};
        int n = files::utf8_to_utf16(c.in.c_str(), c.count, out, c.room);
        // The result counts UTF-16 units, including the NUL when count is -1: "ab" gives 3.
        EXPECT_EQ(n, static_cast<int>(c.out.size()));
        EXPECT_EQ(std::u16string(out, out + n), c.out);
    }
}

TEST(Files, Utf16ToNative) {
    struct Case {
        const char *what;
        std::u16string in;
        int room;
        std::string out;
    };
    // U+00E9 takes two bytes, so two of them need four. With room for three the call returns 0
    // rather than a shortened text.
    const Case cases[] = {
        {"ASCII", u"a/b", 8, "a/b"},
        {"two and three bytes", u"\u00e9\u2014", 8, "\xc3\xa9\xe2\x80\x94"},
        {"a pair is four bytes", u"\U0001F600", 8, "\xf0\x9f\x98\x80"},
        {"bytes, not units, count against the room", u"\u00e9\u00e9", 3, ""},
        {"unpaired high surrogate", std::u16string(1, u'\xd800') + u"a", 8, ""},
        {"unpaired low surrogate", std::u16string(1, u'\xdc00'), 8, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char out[8] = {};
        int n = files::utf16_to_native(c.in.data(), static_cast<int>(c.in.size()), out, c.room);
        EXPECT_EQ(n, static_cast<int>(c.out.size()));
        EXPECT_EQ(std::string(out, out + n), c.out);
    }
    // Left uninitialised on purpose of the check below: the NUL at index 2 has to come from the
    // call, and it is counted in the 3.
    char out[8];
    EXPECT_EQ(files::utf16_to_native(u"ab", -1, out, 8), 3);
    EXPECT_EQ(out[2], '\0');
}

TEST(Files, OpensRegularFilesOnly) {
    namespace fs = std::filesystem;
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/files-tests-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    // The temporary stream is closed at the end of this statement, so the full 70000 bytes are in
    // the file before it is opened. The size is also more than 16 bits can hold.
    std::ofstream(dir / "f.bin", std::ios::binary) << std::string(70000, 'z');
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "f.bin", dir / "link");

    EXPECT_EQ(files::open_read(dir.c_str()), files::kInvalidHandle);
    // A plain blocking open of a FIFO for reading waits for a writer. There is none here, so the
    // refusal must come without that wait.
    EXPECT_EQ(files::open_read((dir / "pipe").c_str()), files::kInvalidHandle);
    EXPECT_EQ(files::open_read((dir / "missing").c_str()), files::kInvalidHandle);
    EXPECT_EQ(files::open_read(""), files::kInvalidHandle);
    EXPECT_EQ(files::open_read(nullptr), files::kInvalidHandle);

    // A symbolic link to a regular file is accepted and reads as its target.
    for (const char *name : {"f.bin", "link"}) {
        files::FileHandle f = files::open_read((dir / name).c_str());
        ASSERT_NE(f, files::kInvalidHandle);
        uint64_t size = 0;
        EXPECT_TRUE(files::file_size(f, &size));
        EXPECT_EQ(size, 70000u);
        // Larger than the file, so that the read meets the end: it still succeeds and reports the
        // 70000 bytes it got.
        std::string buffer(80000, '\0');
        uint32_t done = 0;
        EXPECT_TRUE(files::read(f, buffer.data(), 80000, &done));
        EXPECT_EQ(done, 70000u);
        EXPECT_EQ(buffer.substr(0, 70000), std::string(70000, 'z'));
        files::close(f);
    }
    // Closing the invalid handle must be harmless, since a caller may pass on the result of a
    // failed open.
    files::close(files::kInvalidHandle);
    uint64_t size = 0;
    EXPECT_FALSE(files::file_size(files::kInvalidHandle, &size));
    fs::remove_all(dir);
}

}  // namespace
