// Replacement files: what lands at the target, what it never touches, and
// that no temporary file stays behind either way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/files.h"
#include "tests/support/module_harness.h"

namespace {

using dmtest::file_text;
using dmtest::files_in;

// mkdtemp fills in the XXXXXX of the buffer in place and returns null on failure, so an empty
// string means no directory was made, which each test asserts against.
std::string make_dir()
{
    char name[] = "/tmp/dualmap-files-XXXXXX";
    return mkdtemp(name) ? name : "";
}

TEST(ReplacementFile, CommitReplacesWithTheModeANewFileGets)
{
    const std::string dir = make_dir();
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir + "/t.txt") << "old";
    host::ReplacementFile f;
    std::string why;
    ASSERT_TRUE(f.open(dir + "/t.txt", &why)) << why;
    std::fputs("new", f.stream());
    // nothing reaches the target, and no name is added, before the commit
    EXPECT_EQ(file_text(dir + "/t.txt"), "old");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"t.txt"});
    ASSERT_TRUE(f.commit(&why)) << why;
    EXPECT_EQ(file_text(dir + "/t.txt"), "new");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"t.txt"});
    // The umask can only be read by setting it, so it is set to 0 and put back at once; the
    // committed file must carry 0666 less that mask, the mode a new file gets, so with a mask of
    // 022 the file has 0644.
    mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/t.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    std::filesystem::remove_all(dir);
}

TEST(ReplacementFile, DiscardAndRefusalsLeaveTheDirectoryAsItWas)
{
    const std::string dir = make_dir();
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir + "/victim") << "precious";
    std::string why;
    {
        host::ReplacementFile f;
        ASSERT_TRUE(f.open(dir + "/a.txt", &why)) << why;
        std::fputs("x", f.stream());
        // Discarding drops what was written: only victim is left, with no a.txt and no temporary
        // name.
        f.discard();
    }
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"victim"});
    {
        // a link planted after the file was opened is not replaced either
        host::ReplacementFile f;
        ASSERT_TRUE(f.open(dir + "/b.txt", &why)) << why;
        std::fputs("x", f.stream());
        // The link takes the name b.txt between open and commit, and commit refuses it instead of
        // writing through it to victim.
        ASSERT_EQ(symlink((dir + "/victim").c_str(), (dir + "/b.txt").c_str()), 0);
        EXPECT_FALSE(f.commit(&why));
        EXPECT_EQ(why, "it is a symbolic link, not a regular file");
    }
    // A named pipe already at the target is refused by open itself, before anything can be
    // written.
    ASSERT_EQ(mkfifo((dir + "/c.txt").c_str(), 0644), 0);
    host::ReplacementFile g;
    EXPECT_FALSE(g.open(dir + "/c.txt", &why));
    EXPECT_EQ(why, "it is a named pipe, not a regular file");
    // After both refusals only the planted link, the pipe and victim are there, and victim still
    // holds its text.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"b.txt", "c.txt", "victim"}));
    EXPECT_EQ(file_text(dir + "/victim"), "precious");
    struct stat st {};
    // lstat is used, not stat, so the check sees the link itself rather than the file it points
    // to.
    ASSERT_EQ(lstat((dir + "/b.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::filesystem::remove_all(dir);
}

TEST(Files, SameFileAndWhatIsWrittenThrough)
{
    const std::string dir = make_dir();
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir + "/a") << "x";
    ASSERT_EQ(symlink("a", (dir + "/l").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/p").c_str(), 0644), 0);
    // same_file follows the link l to a and ignores the "." component.
    EXPECT_TRUE(host::same_file(dir + "/a", dir + "/./l"));
    // It also holds for a path that does not exist yet, reached once directly and once through
    // ".." and the directory's own last component.
    EXPECT_TRUE(host::same_file(dir + "/new", dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/new"));
    EXPECT_FALSE(host::same_file(dir + "/a", dir + "/new"));
    // A device and a named pipe write through; a regular file, a link to one and a missing path do
    // not.
    EXPECT_TRUE(host::writes_through("/dev/stdout"));
    EXPECT_TRUE(host::writes_through(dir + "/p"));
    EXPECT_FALSE(host::writes_through(dir + "/a"));
    EXPECT_FALSE(host::writes_through(dir + "/l"));
    EXPECT_FALSE(host::writes_through(dir + "/new"));
    // a link is not followed when opened for writing
    EXPECT_LT(host::open_for_writing(dir + "/l", false), 0);
    EXPECT_EQ(file_text(dir + "/a"), "x");
    std::filesystem::remove_all(dir);
}

}  // namespace
