// Permission cases mean nothing to root: run as root, a test runs itself
// again as user nobody in a child process (through setpriv) and takes that
// child's verdict.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

inline constexpr const char* UnprivilegedChildVariable = "KAL_TEST_AS_NOBODY";
inline constexpr int ChildTimeoutMs = 60000;

inline bool InUnprivilegedChild() {
    return std::getenv(UnprivilegedChildVariable) != nullptr;
}

// True when the named test passed in the child (and did not merely skip);
// its output goes into the failure message otherwise.
inline bool RunTestAsNobody(const std::string& testName) {
    const std::string setpriv = "/usr/bin/setpriv";
    if (access(setpriv.c_str(), X_OK) != 0) {
        ADD_FAILURE() << "setpriv is needed to run " << testName << " as nobody";
        return false;
    }
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return false;
    std::vector<std::string> arguments = {
        setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", self, "--gtest_filter=" + testName,
    };
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = {std::string(UnprivilegedChildVariable) + "=1"};
    for (char** variable = environ; *variable != nullptr; ++variable) variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int output[2];
    if (pipe(output) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, setpriv.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return false;
    }
    // A child that hangs (a test that blocks) is ended, and fails.
    std::string text;
    char buffer[4096];
    bool timedOut = false;
    for (;;) {
        pollfd readable{output[0], POLLIN, 0};
        if (poll(&readable, 1, ChildTimeoutMs) <= 0) {
            timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        const ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(output[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    if (timedOut) text += "\n(ended after " + std::to_string(ChildTimeoutMs) + " ms)";
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                        text.find("[  PASSED  ] 1 test") != std::string::npos &&
                        text.find("[  SKIPPED ]") == std::string::npos;
    if (!passed) ADD_FAILURE() << text;
    return passed;
}

// At the start of a permission test: as root, runs the test as nobody and
// answers true, and the caller returns; otherwise false and the test goes on.
inline bool RanAsNobody() {
    if (geteuid() != 0) return false;
    if (InUnprivilegedChild()) {
        ADD_FAILURE() << "setpriv left the child root";
        return true;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_TRUE(RunTestAsNobody(std::string(info->test_suite_name()) + "." + info->name()));
    return true;
}

// For a permission test in a folder that root arranges (other users' files,
// a sticky folder): as root, makes a folder from pattern in the temporary
// folder, lets arrange fill it, runs the test as nobody with the folder's
// path in the environment variable, and answers the path so that the test
// can look again from outside and remove it.
inline std::string RunAsNobodyInArrangedFolder(const char* pattern, const char* variable,
                                               const std::function<void(const std::string&)>& arrange) {
    std::string base = (std::filesystem::temp_directory_path() / pattern).string();
    if (mkdtemp(base.data()) == nullptr) {
        ADD_FAILURE() << "no folder from " << base;
        return base;
    }
    arrange(base);
    setenv(variable, base.c_str(), 1);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_TRUE(RunTestAsNobody(std::string(info->test_suite_name()) + "." + info->name()));
    unsetenv(variable);
    return base;
}
