/*
 * Exercises the registry store, which keeps keys and values in one text file. Most tests write
 * through SetValue and then check GetValue, SubKeys or KeyExists, and some compare the raw text or
 * write the file by hand first. The fixture supplies the file's path in registry_, and
 * QUENLO_REGISTRY leads the store to it. Later tests cover refused input, damaged content, the
 * choice of location, symbolic links and several processes writing at once.
 */
#include "com_fixture.h"

#include "platform/com/registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <optional>

namespace reg = com::registry;
using ::testing::ElementsAre;

using RegistryTest = ComTest;

TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
    // Collects what a line-based format could lose: outer blanks, quotes, a backslash, comment and
    // section characters, a newline, a tab, a control byte and a two-byte UTF-8 letter.
    const std::string awkward = "  \"quoted\" back\\slash = ; [x]\nnew line\ttab\x01 caf\xC3\xA9 ";
    ASSERT_TRUE(reg::SetValue("CLSID\\{ABC}\\InprocServer32", "", "/lib/a.so"));
    ASSERT_TRUE(reg::SetValue("CLSID\\{ABC}\\InprocServer32", "ThreadingModel", "Both"));
    ASSERT_TRUE(reg::SetValue("CLSID\\{ABC}", "", awkward));
    // In the file a bare @ stands for the default value, so a value really named @ has to stay
    // distinct from it.
    ASSERT_TRUE(reg::SetValue("CLSID\\{ABC}", "@", "a value named @"));
    ASSERT_TRUE(reg::SetValue("CLSID\\{ABC}", "", "")); // empty, but present

    // Every call reads the file again, so these come from what was written.
    EXPECT_EQ(reg::GetValue("clsid\\{abc}\\INPROCSERVER32"), "/lib/a.so");
    // Key paths and value names are both matched without regard to case.
    EXPECT_EQ(reg::GetValue("CLSID\\{ABC}\\InprocServer32", "threadingmodel"), "Both");
    EXPECT_EQ(reg::GetValue("CLSID\\{ABC}", "@"), "a value named @");
    // An empty default value reads as an empty string, while an absent one reads as nullopt.
    EXPECT_EQ(reg::GetValue("CLSID\\{ABC}"), "");
    // The empty default replaced the awkward text above, so it is written again before being
    // compared.
    ASSERT_TRUE(reg::SetValue("CLSID\\{ABC}", "", awkward));
    EXPECT_EQ(reg::GetValue("CLSID\\{ABC}"), awkward);

    // CLSID exists only because a key was created below it.
    EXPECT_EQ(reg::GetValue("CLSID"), std::nullopt); // key without a default value
    EXPECT_EQ(reg::GetValue("CLSID\\{ABC}", "Missing"), std::nullopt);
    EXPECT_EQ(reg::GetValue("CLSID\\{DEF}"), std::nullopt);
    EXPECT_TRUE(reg::KeyExists("clsid\\{ABC}"));
    EXPECT_FALSE(reg::KeyExists("CLSID\\{ABC}\\Missing"));
}

TEST_F(RegistryTest, FileIsReadableTextInCreationOrder) {
    // Creating a deep key also creates its ancestors, parents first, which is where the two empty
    // sections in the expected text come from.
    ASSERT_TRUE(reg::SetValue("CLSID\\{B}\\InprocServer32", "", "/lib/b.so"));
    ASSERT_TRUE(reg::SetValue("CLSID\\{A}", "", "Filter \"A\""));
    // Written last and in another case, yet it must join the section that {B} already has, under
    // that section's first spelling.
    ASSERT_TRUE(reg::SetValue("clsid\\{b}\\inprocserver32", "ThreadingModel", "Both"));
    EXPECT_EQ(ReadFile(registry_), "; Quenlo component registry: keys under HKEY_CLASSES_ROOT\n"
                                   "\n[CLSID]\n"
                                   "\n[CLSID\\{B}]\n"
                                   "\n[CLSID\\{B}\\InprocServer32]\n"
                                   "@=\"/lib/b.so\"\n"
                                   "\"ThreadingModel\"=\"Both\"\n"
                                   "\n[CLSID\\{A}]\n"
                                   "@=\"Filter \\\"A\\\"\"\n");
    // Subkeys come back in creation order, so {B} precedes {A}; the empty path lists the top-level
    // keys.
    EXPECT_THAT(reg::SubKeys("CLSID"), ElementsAre("{B}", "{A}"));
    EXPECT_THAT(reg::SubKeys(""), ElementsAre("CLSID"));
}

TEST_F(RegistryTest, HandEditedFileIsRead) {
    {
        // The inner block closes the stream, so the text is in the file before the first lookup.
        std::ofstream out(registry_);
        // Mixes what a person's editor may leave: both line endings, indentation, trailing blanks,
        // blanks around the equals sign, and one value name given twice in different case.
        out << "# comment\r\n"
               "  [Media Type\\{X}]  \r\n"
               "\r\n"
               "  @ =  \"default\"\r\n"
               "\"Name\"=\"one\"\n"
               "\"name\"=\"two\"\n"
               "[media type\\{x}\\Sub]\n";
    }
    EXPECT_EQ(reg::GetValue("Media Type\\{X}"), "default");
    // Of two lines for the same name the later one wins.
    EXPECT_EQ(reg::GetValue("Media Type\\{X}", "NAME"), "two");
    // The subkey's header spells its parent in another case and still counts as a child of it.
    EXPECT_THAT(reg::SubKeys("MEDIA TYPE\\{X}"), ElementsAre("Sub"));
}

TEST_F(RegistryTest, SubKeysKeepTheirFirstSpelling) {
    ASSERT_TRUE(reg::SetValue("Root\\Zeta", "", "z"));
    ASSERT_TRUE(reg::SetValue("ROOT\\alpha", "", "a"));
    // Matches the existing Zeta, so the value changes but neither the spelling nor the position
    // does.
    ASSERT_TRUE(reg::SetValue("root\\ZETA", "", "z2"));
    EXPECT_THAT(reg::SubKeys("root"), ElementsAre("Zeta", "alpha"));
    EXPECT_THAT(reg::SubKeys(""), ElementsAre("Root"));
    EXPECT_TRUE(reg::SubKeys("Nothing").empty());
    EXPECT_EQ(reg::GetValue("Root\\Zeta"), "z2");
}

TEST_F(RegistryTest, DeleteKeyTakesItsSubkeysAndNothingElse) {
    ASSERT_TRUE(reg::SetValue("CLSID\\{A}\\InprocServer32\\Deep", "", "x"));
    ASSERT_TRUE(reg::SetValue("CLSID\\{A}", "", "A"));
    // The name differs from the deleted key's by a single letter, which would expose a match that
    // is too loose.
    ASSERT_TRUE(reg::SetValue("CLSID\\{AB}", "", "neighbour"));
    ASSERT_TRUE(reg::SetValue("Other", "", "other"));

    EXPECT_TRUE(reg::DeleteKey("clsid\\{a}"));
    EXPECT_FALSE(reg::KeyExists("CLSID\\{A}"));
    EXPECT_FALSE(reg::KeyExists("CLSID\\{A}\\InprocServer32\\Deep"));
    EXPECT_EQ(reg::GetValue("CLSID\\{AB}"), "neighbour");
    EXPECT_EQ(reg::GetValue("Other"), "other");
    // Deleting what is no longer there, or never was, reports false.
    EXPECT_FALSE(reg::DeleteKey("CLSID\\{A}"));
    EXPECT_FALSE(reg::DeleteKey("Missing\\Key"));

    // Removing a named value must leave the default value and the key itself in place.
    ASSERT_TRUE(reg::SetValue("Other", "Named", "n"));
    EXPECT_TRUE(reg::DeleteValue("Other", "NAMED"));
    EXPECT_FALSE(reg::DeleteValue("Other", "Named"));
    EXPECT_FALSE(reg::DeleteValue("Missing", "Named"));
    EXPECT_EQ(reg::GetValue("Other"), "other");
    EXPECT_TRUE(reg::KeyExists("Other"));
}

TEST_F(RegistryTest, InvalidKeyPathsAreRefused) {
    // Refused are the empty path, empty components at the start, end or middle, and a line break,
    // which would split the section header.
    for (const char* key : {"", "\\CLSID", "CLSID\\", "CLSID\\\\{A}", "CLSID\n{A}"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(reg::SetValue(key, "", "x"));
        EXPECT_FALSE(reg::DeleteKey(key));
        EXPECT_EQ(reg::GetValue(key), std::nullopt);
    }
    // A refused call must not even create the file.
    EXPECT_FALSE(std::filesystem::exists(registry_));
}

// A file that cannot be read is left as it is rather than replaced by what could be read.
TEST_F(RegistryTest, DamagedFileIsNeverOverwritten) {
    // Only the last line is malformed, but it makes the whole file unreadable: even the
    // well-formed {A} before it is reported as absent, and both writes fail.
    const std::string damaged = "[CLSID\\{A}]\n@=\"/lib/a.so\"\n\"Name\"=unquoted\n";
    { std::ofstream(registry_) << damaged; }
    EXPECT_FALSE(reg::SetValue("CLSID\\{B}", "", "b"));
    EXPECT_FALSE(reg::DeleteKey("CLSID\\{A}"));
    EXPECT_EQ(reg::GetValue("CLSID\\{A}"), std::nullopt);
    EXPECT_EQ(ReadFile(registry_), damaged);
}

TEST_F(RegistryTest, FileLocationFollowsTheEnvironment) {
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    // QUENLO_REGISTRY takes precedence over the other two variables.
    EXPECT_EQ(reg::FilePath(), registry_);
    unsetenv("QUENLO_REGISTRY");
    EXPECT_EQ(reg::FilePath(), "/data/quenlo/registry.ini");
    // A relative XDG_DATA_HOME is ignored, with the same result as when it is unset: the path is
    // built from HOME.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(reg::FilePath(), "/home/someone/.local/share/quenlo/registry.ini");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(reg::FilePath(), "/home/someone/.local/share/quenlo/registry.ini");

    // The default folder is created on the first write.
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    ASSERT_TRUE(reg::SetValue("CLSID\\{A}", "", "a"));
    EXPECT_NE(ReadFile(dir_ / "quenlo" / "registry.ini").find("[CLSID\\{A}]"), std::string::npos);
}

TEST_F(RegistryTest, SymbolicLinkToTheFileIsKept) {
    const auto real = dir_ / "real.ini";
    const auto link = dir_ / "link.ini";
    // The target does not exist yet, so the first write has to create it through a dangling link.
    std::filesystem::create_symlink(real, link);
    setenv("QUENLO_REGISTRY", link.c_str(), 1);
    ASSERT_TRUE(reg::SetValue("CLSID\\{A}", "", "a"));
    ASSERT_TRUE(reg::SetValue("CLSID\\{B}", "", "b"));
    // Replacing the file at the link's own path would have left a regular file here.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(ReadFile(real).find("[CLSID\\{B}]"), std::string::npos);
    EXPECT_EQ(reg::GetValue("CLSID\\{A}"), "a");
}

// Processes registering at the same time must not lose each other's keys.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kKeysEach = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int k = 0; k < kKeysEach; ++k)
                ok &= reg::SetValue("Writer" + std::to_string(w) + "\\Key" + std::to_string(k), "",
                                    std::to_string(k));
            // Leaves the child without running the test program's exit handlers or the rest of the
            // test, and passes the result to the parent.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // All writers must have finished before the keys are counted.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Each of the 4 writers adds 25 keys under its own parent; an update lost between reading and
    // rewriting the file would leave fewer than 25.
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(reg::SubKeys("Writer" + std::to_string(w)).size(), size_t{kKeysEach}) << w;
    // Nothing but the registry and its lock file is left behind.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        files.push_back(entry.path().filename().string());
    // Directory iteration has no defined order.
    std::sort(files.begin(), files.end());
    EXPECT_THAT(files, ElementsAre("registry.ini", "registry.ini.lock"));
}
