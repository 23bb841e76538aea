/*
 * Tests the file helpers: splitting lines into tokens, reading records with a header, limits on
 * line length, parsing fields as integers, the buffered writer, and splitting a path into
 * directory, name, extension and prefix. The FileTest fixture gives each test an empty scratch
 * directory. Its write() puts text files there and records() collects every record a File_Reader
 * yields. A reader is used in order: Open (which also takes the header line when asked), then Read
 * for each record, then the getters on the current line. Errors are checked by their whole message
 * text.
 */
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/error_of.h"
#include "common/named_pipe.h"
#include "core/Logger.h"
#include "repository/File_Reader.h"

namespace fs = std::filesystem;
using File_IO::File_Reader;
using Tokens = std::vector<std::string>;

namespace
{
// Every expected error message starts with this text, and the tests build the full message by
// appending to it.
const std::string prefix = "An exception occurred, check your logs: ";

class FileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        velmora::Velmora_Logging_Interface::setup_test_logger();
        // The process id in the name keeps test processes running at the same time out of each
        // other's directories; remove_all clears whatever a previous run left under the same name.
        dir = fs::temp_directory_path() / ("velmora_file_reader_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path write(const std::string& name, const std::string& text)
    {
        const fs::path path = dir / name;
        // Binary mode writes "\r\n" and lone "\r" byte for byte. The temporary stream closes at
        // the end of the statement, so the file is complete before anything opens it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Every record of the file, each as its tokens.
    std::vector<Tokens> records(const std::string& text, bool header, const std::string& delimiters = ",\t")
    {
        // Each call rewrites in.txt, which is safe because the file is read to its end before
        // records() returns.
        File_Reader reader;
        reader.Open(write("in.txt", text), header, delimiters);
        std::vector<Tokens> all;
        while (reader.Read()) all.push_back(reader.Get_Tokens());
        return all;
    }

    // The text of the runtime error the call raises; empty when it returns normally.
    static std::string error_of(const std::function<void()>& call) { return velmora::test::error_text_of(call); }

    fs::path dir;
};

TEST_F(FileTest, TokenisingKeepsEmptyTokens)
{
    // The cases show that leading, trailing and doubled delimiters give empty tokens. Quotes and
    // spaces get no special treatment, an empty line gives one empty token, and an empty delimiter
    // set leaves the line whole.
    struct Case
    {
        std::string line;
        std::string delimiters;
        Tokens tokens;
    } cases[] = {
        {"a,,b", ",\t", {"a", "", "b"}},
        {"a,b,", ",\t", {"a", "b", ""}},
        {",a", ",\t", {"", "a"}},
        {"a\tb,c", ",\t", {"a", "b", "c"}},
        {" a , \"b,c\"", ",\t", {" a ", " \"b", "c\""}},
        {"", ",\t", {""}},
        {"a,b\tc", "", {"a,b\tc"}},
    };
    for (const Case& c : cases)
    {
        // Starting with a stale entry checks that split_line replaces the vector's contents
        // instead of appending to them.
        Tokens tokens{"stale"};
        File_IO::split_line(c.line, c.delimiters, tokens);
        EXPECT_EQ(tokens, c.tokens) << c.line;
    }
}

TEST_F(FileTest, WindowsLineEndsReadLikeUnix)
{
    // Only "\r" directly before "\n" is dropped, so "a\r\r\n" keeps one "\r" and a "\r" inside the
    // line stays.
    EXPECT_EQ(records("a,b\r\nc,d\r\n", false), records("a,b\nc,d\n", false));
    EXPECT_EQ(records("a\r\r\n", false), (std::vector<Tokens>{{"a\r"}}));
    EXPECT_EQ(records("a\rb\n", false), (std::vector<Tokens>{{"a\rb"}}));
}

TEST_F(FileTest, LastLineWithOrWithoutLineFeed)
{
    const std::vector<Tokens> expected{{"a"}, {"b"}};
    EXPECT_EQ(records("a\nb\n", false), expected);
    // A final line without a line feed is still a record, and an empty file yields no records.
    EXPECT_EQ(records("a\nb", false), expected);
    EXPECT_TRUE(records("", false).empty());
}

TEST_F(FileTest, ShortLinesSkippedOnlyWithHeader)
{
    // The header has five tokens, so "1,2,3" is skipped as short while the six-token line is kept.
    // Without a header, the empty line comes back as one empty token.
    EXPECT_EQ(records("h1,h2,h3,h4,h5\n1,2,3\n1,2,3,4,5,6\n", true), (std::vector<Tokens>{{"1", "2", "3", "4", "5", "6"}}));
    EXPECT_EQ(records("a\n\nb\n", false), (std::vector<Tokens>{{"a"}, {""}, {"b"}}));
    EXPECT_EQ(records("h1,h2\na,b\n\nc,d\n", true), (std::vector<Tokens>{{"a", "b"}, {"c", "d"}}));
    EXPECT_TRUE(records("h1,h2\n", true).empty());

    File_Reader reader;
    reader.Open(write("h.txt", "origin\tdestination\r\n"), true, ",\t");
    // The header's trailing "\r" is dropped before splitting, as on record lines.
    EXPECT_EQ(reader.Get_Header(), (Tokens{"origin", "destination"}));
    EXPECT_FALSE(reader.Read());
    reader.Close();
    // Read after Close returns false instead of raising.
    EXPECT_FALSE(reader.Read());
}

TEST_F(FileTest, TokenErrorsNameLineAndFile)
{
    File_Reader reader;
    const fs::path path = write("t.txt", "x,y\n");
    reader.Open(path, false, ",\t");
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.Get_Token(1), "y");
    // Tokens are indexed from 0, while lines are counted from 1. The message gives the index as
    // requested and quotes the raw line.
    const std::string expected = prefix + "requested token 2 is out of bounds for line 1 ('x,y') of file \"" + path.string() + "\"";
    EXPECT_EQ(error_of([&] { reader.Get_Token(2); }), expected);
    EXPECT_EQ(error_of([&] { reader.Get_Token(-1); }),
              prefix + "requested token -1 is out of bounds for line 1 ('x,y') of file \"" + path.string() + "\"");
}

TEST_F(FileTest, MissingFileIsAnError)
{
    File_Reader reader;
    // Quotes inside the path are escaped with a backslash in the message.
    EXPECT_EQ(error_of([&] { reader.Open(dir / "no \"such\".txt", false, ",\t"); }),
              prefix + "file \"" + dir.string() + "/no \\\"such\\\".txt\" could not be opened");
}

TEST_F(FileTest, ADirectoryIsNotAFile)
{
    File_Reader reader;
    EXPECT_EQ(error_of([&] { reader.Open(dir, true, ",\t"); }),
              prefix + "file \"" + dir.string() + "\" is a directory, not a file");
}

// What callers that must not wait for a pipe's writer, or read a device for ever, check first.
TEST_F(FileTest, WhatIsThereAndIsNotARegularFile)
{
    const velmora::test::Named_Pipe pipe(dir / "pipe");
    ASSERT_TRUE(pipe.made());
    // The result is a description of the file kind, or nullptr both for a regular file and for a
    // path that does not exist.
    EXPECT_STREQ(File_IO::not_a_regular_file(pipe.path()), "a named pipe");
    EXPECT_STREQ(File_IO::not_a_regular_file("/dev/zero"), "a character device");
    EXPECT_STREQ(File_IO::not_a_regular_file(dir), "a directory");
    EXPECT_EQ(File_IO::not_a_regular_file(write("plain.txt", "x")), nullptr);
    EXPECT_EQ(File_IO::not_a_regular_file(dir / "absent.txt"), nullptr);
}

// Lines up to the limit are read whole, whatever pieces they are read in; one character more stops the reading,
// naming the file and the line, and so does input that has no line end at all.
TEST_F(FileTest, ALineLongerThanTheLimitIsRefused)
{
    const std::size_t limit = File_IO::max_line_length;
    // The message below spells the limit out as 1048576, so this assertion keeps the message and
    // the constant in step.
    ASSERT_EQ(limit, 1u << 20);
    for (const std::size_t length : {std::size_t(4095), std::size_t(4096), std::size_t(8190), limit})
    {
        const std::string line(length, 'x');
        // The header has one token, so a one-token line is never skipped as short.
        EXPECT_EQ(records("h\n" + line + "\ny", true), (std::vector<Tokens>{{line}, {"y"}})) << length;
    }
    const std::string tail = " is longer than 1048576 characters (1 MiB), the most a line may have";
    for (const auto& [text, line] : {std::pair{"h\n1\n" + std::string(limit + 1, 'x') + "\n", 3},
                                      std::pair{std::string(3 * limit, 'x'), 1}})
    {
        File_Reader reader;
        const fs::path path = write("long.txt", text);
        EXPECT_EQ(error_of([&] {
                      reader.Open(path, true, ",");
                      while (reader.Read()) {}
                  }),
                  prefix + "line " + std::to_string(line) + " of file \"" + path.string() + "\"" + tail);
    }
    File_Reader zeros;
    // /dev/zero never yields a line end, so the limit is what makes Open stop instead of reading
    // for ever.
    EXPECT_EQ(error_of([&] { zeros.Open("/dev/zero", true, ","); }), prefix + "line 1 of file \"/dev/zero\"" + tail);
}

TEST_F(FileTest, SkippedShortLinesReachTheHandler)
{
    File_Reader reader;
    reader.Open(write("s.txt", "a,b,c\n1,2,3\n4;5;6\n\n7,8\n9,10,11\n"), true, ",");
    std::vector<std::pair<long long, std::string>> skipped;
    reader.On_Short_Line([&skipped](const File_Reader& r) { skipped.emplace_back(r.Get_Line_Number(), r.Get_Line()); });
    std::vector<Tokens> read;
    while (reader.Read()) read.push_back(reader.Get_Tokens());
    EXPECT_EQ(read, (std::vector<Tokens>{{"1", "2", "3"}, {"9", "10", "11"}}));
    EXPECT_EQ(skipped, (std::vector<std::pair<long long, std::string>>{{3, "4;5;6"}, {4, ""}, {5, "7,8"}}));
}

// Departure times like "8:00" must not silently read as 8, nor 99999999999 as the largest int: a token that is
// not wholly a number, or one outside the type's range, names the file, the line and the field.
TEST_F(FileTest, GetDataRequiresAWholeNumberInRange)
{
    const fs::path path = write("trips.txt", "id,dep\n1, 42 \n2,12abc\n3,3.9\n4,abc\n5,\n6,99999999999\n7,-2147483649\n"
                                             "8,+7\n9,8:00\n10,-2147483648\n11,123456789012345678901234567890\n");
    File_Reader reader;
    reader.Open(path, true, ",");
    const std::string int_range = " is outside the range -2147483648 to 2147483647";
    struct Expected
    {
        std::string token;
        int value;          // when the token is a number in range
        std::string error;  // else the end of the message
    } expected[] = {{" 42 ", 42, ""},
                    {"12abc", 0, " is not a number"},
                    {"3.9", 0, " is not a number"},
                    {"abc", 0, " is not a number"},
                    {"", 0, " is not a number"},
                    {"99999999999", 0, int_range},
                    {"-2147483649", 0, int_range},
                    {"+7", 7, ""},
                    {"8:00", 0, " is not a number"},
                    {"-2147483648", INT_MIN, ""},
                    {"123456789012345678901234567890", 0, int_range}};
    for (const Expected& e : expected)
    {
        ASSERT_TRUE(reader.Read());
        if (e.error.empty())
        {
            // Spaces around the digits and a leading "+" are accepted. Messages number fields from
            // 1, so index 1 is field 2.
            EXPECT_EQ(reader.Get_Data<int>(1), e.value) << e.token;
            continue;
        }
        EXPECT_EQ(error_of([&] { reader.Get_Data<int>(1); }),
                  prefix + "field 2 ('" + e.token + "') in line " + std::to_string(reader.Get_Line_Number()) +
                      " of file \"" + path.string() + "\"" + e.error);
    }
    EXPECT_EQ(reader.Get_Line_Number(), 12);
    EXPECT_FALSE(reader.Read());
    // Wider and narrower integer types keep their own ranges.
    reader.Open(write("wide.txt", "99999999999,70000,-1\n"), false, ",");
    ASSERT_TRUE(reader.Read());
    // The same token that overflows int fits long long, and each type's range appears in its own
    // message.
    EXPECT_EQ(reader.Get_Data<long long>(0), 99999999999LL);
    EXPECT_EQ(error_of([&] { reader.Get_Data<short>(1); }),
              prefix + "field 2 ('70000') in line 1 of file \"" + (dir / "wide.txt").string() +
                  "\" is outside the range -32768 to 32767");
    EXPECT_EQ(error_of([&] { reader.Get_Data<unsigned>(2); }),
              prefix + "field 3 ('-1') in line 1 of file \"" + (dir / "wide.txt").string() +
                  "\" is outside the range 0 to 4294967295");
}

TEST_F(FileTest, WriterFlushesBuffersAndEmptiesThem)
{
    const fs::path path = dir / "out.txt";
    {
        File_IO::File_Writer writer;
        ASSERT_TRUE(writer.Open(path.string()));
        writer.outfile << "header\n";
        std::stringstream first, second;
        first << "a\nb\n";
        second << "c\nd\n";
        // Write empties each stream after writing it, so the same stream can be filled again.
        writer.Write(first);
        writer.Write(second);
        EXPECT_EQ(first.str(), "");
        first << "e";
        // Write_Line adds the line feed that "e" lacks.
        writer.Write_Line(first);
        writer.Close();
        EXPECT_FALSE(writer.Is_Open());
    }
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "header\na\nb\nc\nd\ne\n");
}

// Results must not be lost while the run goes on.
TEST_F(FileTest, WriterThatCannotOpenRaises)
{
    const fs::path path = dir / "missing" / "out.txt";
    File_IO::File_Writer writer;
    // An unopenable path raises here instead of returning false, and no file is left behind.
    EXPECT_EQ(error_of([&] { writer.Open(path.string()); }),
              prefix + "file \"" + path.string() + "\" could not be opened");
    EXPECT_FALSE(writer.Is_Open());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(FileTest, FileInfoSplitsTheFileNameOnly)
{
    struct Case
    {
        // The extension is everything after the first dot of the file name, so "model.tar.gz"
        // gives "tar.gz", and dots in directories ("run1.5") are ignored. The prefix is the
        // directory plus the name up to its last hyphen ("my-city"). "a-b.json" shows that a
        // hyphen alone does not produce a prefix.
        std::string path, directory, name, extension, prefix;
    } cases[] = {
        {"/data/run1/city-Supply.sqlite", "/data/run1", "city-Supply", "sqlite", "/data/run1/city"},
        {"/data/run-1/city-Supply.sqlite", "/data/run-1", "city-Supply", "sqlite", "/data/run-1/city"},
        {"/data/my-city-Demand.sqlite", "/data", "my-city-Demand", "sqlite", "/data/my-city"},
        {"/data/city.sqlite", "/data", "city", "sqlite", ""},
        {"/data/model.tar.gz", "/data", "model", "tar.gz", ""},
        {"/data/a-b.json", "/data", "a-b", "json", ""},
        {"/data/noext", "/data", "noext", "", ""},
        {"/data/run1.5/city.sqlite", "/data/run1.5", "city", "sqlite", ""},
    };
    for (const Case& c : cases)
    {
        const File_IO::File_Info info(c.path.c_str());
        EXPECT_EQ(info.full_path, c.path);
        EXPECT_EQ(info.directory, c.directory) << c.path;
        EXPECT_EQ(info.name, c.name) << c.path;
        EXPECT_EQ(info.extension, c.extension) << c.path;
        EXPECT_EQ(info.db_prefix, c.prefix) << c.path;
    }
}

TEST_F(FileTest, FileInfoOfRelativeNamesInADottedWorkingDirectory)
{
    const fs::path dotted = dir / "v1.2-run";
    fs::create_directories(dotted);
    const fs::path previous = fs::current_path();
    // Relative names are made full against the working directory, keeping "./" as written. The
    // dots in "v1.2-run" must not be taken for an extension.
    fs::current_path(dotted);
    const File_IO::File_Info info("./chicago-Supply.sqlite");
    const File_IO::File_Info plain("scenario.json");
    // The working directory is restored straight after construction, so later tests and TearDown's
    // remove_all do not run from inside the directory being removed.
    fs::current_path(previous);
    EXPECT_EQ(info.full_path, dotted.string() + "/./chicago-Supply.sqlite");
    EXPECT_EQ(info.directory, dotted.string() + "/.");
    EXPECT_EQ(info.name, "chicago-Supply");
    EXPECT_EQ(info.db_prefix, dotted.string() + "/./chicago");
    EXPECT_EQ(plain.directory, dotted.string());
    EXPECT_EQ(plain.extension, "json");
}

TEST_F(FileTest, FileInfoRejectsNamesThatDoNotSplit)
{
    // A name with an empty stem, a path ending in a separator, and the dot entries each raise
    // "improperly specified".
    for (const char* name : {"/data/.sqlite", "/data/", "/data/..", "."})
        EXPECT_EQ(error_of([&] { File_IO::File_Info info(name); }),
                  prefix + "ERROR: file \"" + name + "\" improperly specified.")
            << name;
}
} // namespace
