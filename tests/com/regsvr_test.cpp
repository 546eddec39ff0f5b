/*
 * Runs the registration tool as a separate process and checks its exit status, its output and what
 * it leaves in the registry. The Regsvr helper starts the tool with both output streams sent to
 * files and gathers the outcome in a ToolRun. The child inherits the environment, so tool and test
 * use the same registry file and module event log. That lets a test register through the tool and
 * then create the object in its own process.
 */
#include "com_fixture.h"

#include "platform/com/runtime.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

struct ToolRun {
    int status = -1; // exit status, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

} // namespace

class RegsvrTest : public ComTest {
protected:
    // Runs quenlo-regsvr with the arguments, from the folder `cwd` when given.
    ToolRun Regsvr(std::vector<std::string> args, const std::string& cwd = "") {
        const std::string outFile = (dir_ / "stdout").string();
        const std::string errFile = (dir_ / "stderr").string();
        // The tool's path becomes argv[0] and is also what execv starts. It is inserted before the
        // pointers are taken, because changing args afterwards could invalidate them.
        args.insert(args.begin(), QUENLO_REGSVR);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);

        const pid_t pid = fork();
        if (pid == 0) {
            // Truncating drops the output of an earlier run in the same test.
            const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Any failure before the tool starts ends the child with 127, which differs from the
            // statuses 0, 1 and 2 the tests expect of the tool.
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
                (!cwd.empty() && chdir(cwd.c_str()) != 0))
                _exit(127);
            execv(argv[0], argv.data());
            // Reached only when execv fails.
            _exit(127);
        }
        ToolRun run;
        int status = 0;
        // A failed fork or a tool ended by a signal leaves the status at -1.
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
        // Read after the wait, when the tool has finished writing.
        run.out = ReadFile(outFile);
        run.err = ReadFile(errFile);
        return run;
    }

    const std::string classKey_ = "CLSID\\" + com::GuidToString(CLSID_TestCounter);
};

TEST_F(RegsvrTest, RegistersAndUnregistersAModule) {
    // An unrelated class that must survive the unregistration below.
    ASSERT_TRUE(com::registry::SetValue("CLSID\\{OTHER}", "", "left alone"));

    ToolRun run = Regsvr({COM_TEST_MODULE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "DllRegisterServer in " + std::string(COM_TEST_MODULE) + ": 0x00000000 (S_OK)\n");
    // The events were logged in the tool's process: loading the module, calling its
    // DllRegisterServer and letting the module go.
    EXPECT_THAT(Events(), ElementsAre("attach", "register", "detach"));
    EXPECT_EQ(com::registry::GetValue(classKey_), "Test Counter");
    EXPECT_EQ(com::registry::GetValue(classKey_ + "\\InprocServer32"), COM_TEST_MODULE);
    EXPECT_EQ(com::registry::GetValue(classKey_ + "\\InprocServer32", "ThreadingModel"), "Both");

    // What the tool registered is what the runtime creates objects from.
    void* counter = nullptr;
    ASSERT_EQ(
        CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &counter),
        S_OK);
    EXPECT_EQ(static_cast<ICounter*>(counter)->Increment(), 1u);
    static_cast<ICounter*>(counter)->Release();

    run = Regsvr({"-u", COM_TEST_MODULE});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("DllUnregisterServer in "));
    EXPECT_FALSE(com::registry::KeyExists(classKey_));
    EXPECT_EQ(com::registry::GetValue("CLSID\\{OTHER}"), "left alone");

    // Unregistering what is not registered succeeds.
    EXPECT_EQ(Regsvr({"-u", COM_TEST_MODULE}).status, 0);
}

TEST_F(RegsvrTest, ModuleGivenByRelativeNameIsRegisteredByFullPath) {
    const auto module = std::filesystem::path(COM_TEST_MODULE);
    // The tool runs in the module's own folder and is given just the file name. The registry must
    // still hold the full path, since programs that look it up later run from other folders.
    const ToolRun run = Regsvr({module.filename().string()}, module.parent_path().string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(com::registry::GetValue(classKey_ + "\\InprocServer32"), COM_TEST_MODULE);
}

TEST_F(RegsvrTest, FailuresExitNonZeroWithAMessage) {
    // A registry that cannot be written: its folder would be a regular file.
    const std::string blocked = (dir_ / "file" / "registry.ini").string();
    std::ofstream(dir_ / "file") << "x";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* registry; // null: the test's own
        int status;
        const char* message;
    };
    // Status 1 means that work on the module failed, and status 2 that the command line was wrong.
    const std::vector<Case> cases = {
        {"missing module",
         {"/nonexistent/libnothing.so"},
         nullptr,
         1,
         "/nonexistent/libnothing.so"},
        {"no DllRegisterServer", {COM_BARE_MODULE}, nullptr, 1, "exports no DllRegisterServer"},
        {"no DllUnregisterServer",
         {"-u", COM_BARE_MODULE},
         nullptr,
         1,
         "exports no DllUnregisterServer"},
        {"registration fails",
         {COM_TEST_MODULE},
         blocked.c_str(),
         1,
         "DllRegisterServer in " COM_TEST_MODULE " failed: 0x80040201 (SELFREG_E_CLASS)"},
        {"no module named", {}, nullptr, 2, "usage: quenlo-regsvr [-u] MODULE"},
        {"two modules", {COM_TEST_MODULE, COM_BARE_MODULE}, nullptr, 2, "usage:"},
        {"unknown option", {"-x", COM_TEST_MODULE}, nullptr, 2, "unknown option '-x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set here for the tool to inherit; a case without its own registry gets the test's path
        // back.
        setenv("QUENLO_REGISTRY", c.registry ? c.registry : registry_.c_str(), 1);
        const ToolRun run = Regsvr(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_EQ(run.out, "");
    }
    // Back to the test's own registry, to check that none of the failed runs left the class there.
    setenv("QUENLO_REGISTRY", registry_.c_str(), 1);
    EXPECT_FALSE(com::registry::KeyExists(classKey_));
}
