/*
 * Runs progsim as a child process and waits for it, its stdout and stderr going to files in a
 * temporary directory that are read once the child has ended. With files instead of pipes, a child
 * that prints a lot cannot stall on a full pipe while the parent sits in waitpid.
 */
#include "ProgsimProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "TempDir.h"

extern char** environ;

std::string ProgsimPath()
{
    char self[PATH_MAX] = {};
    // readlink writes no terminator, so n bounds the string. From /b/tests/x the two parent_path
    // calls lead to /b/progsim.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "progsim";
    return (std::filesystem::path(std::string(self, static_cast<size_t>(n))).parent_path().parent_path() /
            "progsim")
        .string();
}

ProgsimOutcome RunProgsim(const std::vector<std::string>& args)
{
    TempDir io;
    const std::string out = io / "out", err = io / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string path = ProgsimPath();
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn needs the closing null pointer. The others point into path and args, which must
    // stay unchanged until the call returns.
    argv.push_back(nullptr);
    pid_t pid = 0;
    ProgsimOutcome o;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Signal 9 gives 137. When the spawn fails, status stays at -1.
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto text = [](const std::string& p) {
        const auto bytes = ReadFileBytes(p);
        return std::string(bytes.begin(), bytes.end());
    };
    o.out = text(out);
    o.err = text(err);
    return o;
}

std::vector<std::string> BadBlockArguments(const std::array<std::set<uint32_t>, 4>& by_index)
{
    std::vector<std::string> args;
    for (int s = 0; s < 4; ++s) {
        std::string blocks;
        for (uint32_t b : by_index[size_t(s)])
            blocks += (blocks.empty() ? "" : ",") + std::to_string(b);
        // Index 0 with blocks 2 and 5 adds "--bad" and "4:2,5".
        if (!blocks.empty())
            args.insert(args.end(), {"--bad", std::to_string(4 - s) + ":" + blocks});
    }
    return args;
}
