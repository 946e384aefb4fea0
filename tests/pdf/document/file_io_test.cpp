// The portable file layer: text conversions of paths, exclusive creation,
// replacing rename, whole-file reads.
#include <filesystem>

#include <gtest/gtest.h>

#include "pdf/document/FileIo.h"
#include "tests/temp_name.h"

// Each case is checked in both directions, so every UTF-8 sample must be the exact encoding of its
// wide twin. U+1F4C4 has to round-trip whether wchar_t holds UTF-16 units or UTF-32 code points.
TEST(FileIoText, Utf8AndWide) {
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring wide;
    };
    const Case kCases[] = {
        {"ASCII", "plain.pdf", L"plain.pdf"},
        {"two- and three-byte forms", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac", L"\u00e9t\u00e9 \u20ac"},
        {"outside the BMP (a surrogate pair in UTF-16)", "\xf0\x9f\x93\x84", L"\U0001F4C4"},
        {"empty", "", L""},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.name;
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.name;
    }
    const struct {
        const char* name;
        std::string in;
    } kInvalid[] = {
        {"lone continuation byte", "a\x80z"},       {"truncated sequence at the end", "a\xe2\x82"},
        {"overlong encoding of '/'", "a\xc0\xafz"}, {"encoded surrogate", "a\xed\xa0\x80z"},
        {"above U+10FFFF", "a\xf4\x90\x80\x80z"},
    };
    // Malformed input still converts. The result keeps the leading 'a', holds at least one U+FFFD,
    // and never contains '/'. This means an overlong form cannot decode to a path separator.
    for (const auto& c : kInvalid) {
        const std::wstring wide = Utf8ToWide(c.in);
        EXPECT_NE(wide.find(L'\uFFFD'), std::wstring::npos) << c.name;
        EXPECT_EQ(wide.find(L'/'), std::wstring::npos) << c.name;
        EXPECT_EQ(wide[0], L'a') << c.name;
    }
}

TEST(FileIo, CreateReplaceRead) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / test_temp::UniqueName("kestrova-io");
    std::filesystem::create_directories(folder);
    const std::string a = (folder / "a.bin").u8string();
    // The second file gets a non-ASCII name, so that path conversion is exercised on the real file
    // system.
    const std::string b = (folder / std::filesystem::u8path("\xc3\xa9.bin")).u8string();
    IFileSystem& fs = GetDefaultFileSystem();

    // The bytes include NUL, CR LF and 0x1A, so that any text-mode translation during the write or
    // the read would show up as a mismatch.
    const std::string bytes("\x00\r\n\x1a\xff", 5);  // binary: no newline or EOF translation
    auto file = fs.CreateNew(a, "");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->Write(bytes.data(), bytes.size()));
    EXPECT_TRUE(file->Commit());
    // Asked after Commit, when the file exists on disk, so the second creation must return an
    // empty handle.
    EXPECT_FALSE(fs.CreateNew(a, "")) << "creation is exclusive";

    std::vector<unsigned char> read;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(a, read, &error));
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes);

    auto other = fs.CreateNew(b, a);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->Write("new", 3));
    EXPECT_TRUE(other->Commit());
    // The call renames b onto the existing a. Afterwards b is gone and a holds "new". The reused
    // read buffer must be replaced, not appended to, for the comparison to pass.
    EXPECT_TRUE(fs.Replace(b, a)) << "rename over an existing file";
    EXPECT_FALSE(fs.Exists(b));
    ASSERT_TRUE(ReadWholeFile(a, read, &error));
    EXPECT_EQ(std::string(read.begin(), read.end()), "new");

    // A missing file fails with a fixed message through the error out-parameter.
    EXPECT_FALSE(ReadWholeFile((folder / "missing").u8string(), read, &error));
    EXPECT_EQ(error, "Failed to open file");
    EXPECT_TRUE(fs.Remove(a));
    EXPECT_FALSE(fs.Exists(a));
    std::filesystem::remove_all(folder);
}
