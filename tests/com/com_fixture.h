// Each test gets its own folder with its own registry file and module event log.
#pragma once

#include "test_counter.h"

#include "platform/com/guid.h"
#include "platform/com/registry.h"
#include "platform/com/runtime.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The paths reach the code under test through environment variables, so they must be set before a
// test touches the registry or loads a module.
class ComTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quenlo-com-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        registry_ = (dir_ / "registry.ini").string();
        setenv("QUENLO_REGISTRY", registry_.c_str(), 1);
        setenv(kModuleLogVariable, (dir_ / "modules.log").c_str(), 1);
        // A value left over from an earlier test would make modules refuse to load.
        unsetenv(kRefuseAttachVariable);
        // Only variables that exist are saved, so a test may change them freely.
        for (const char* name : {"HOME", "XDG_DATA_HOME"})
            if (const char* value = getenv(name))
                savedEnvironment_.emplace_back(name, value);
    }

    void TearDown() override {
        // Modules may log an event when they are unloaded, so this happens while the folder with
        // the log still exists.
        CoFreeUnusedLibraries();
        std::filesystem::remove_all(dir_);
        // Both are cleared first, so that a variable which was not set before the test is not set
        // after it either.
        unsetenv("HOME");
        unsetenv("XDG_DATA_HOME");
        for (const auto& [name, value] : savedEnvironment_)
            setenv(name.c_str(), value.c_str(), 1);
    }

    // What the test modules logged since the test began.
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        // Before the first event there is no file, which gives an empty list.
        std::ifstream log(dir_ / "modules.log");
        for (std::string line; std::getline(log, line);)
            events.push_back(line);
        return events;
    }

    std::string ReadFile(const std::filesystem::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::string ServerKey(REFCLSID clsid) {
        return "CLSID\\" + com::GuidToString(clsid) + "\\InprocServer32";
    }
    static void RegisterServer(REFCLSID clsid, const std::string& path) {
        // A fatal failure only leaves this helper; the calling test goes on.
        ASSERT_TRUE(com::registry::SetValue(ServerKey(clsid), "", path));
    }

    // Whether the library is mapped into this process at all.
    static bool IsLoaded(const char* path) {
        // RTLD_NOLOAD gives a handle only if the library is already loaded and never loads it. The
        // handle counts as a reference, so it is closed again to leave the count unchanged.
        void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr)
            dlclose(handle);
        return handle != nullptr;
    }

    std::filesystem::path dir_;
    std::string registry_;

private:
    std::vector<std::pair<std::string, std::string>> savedEnvironment_;
};
