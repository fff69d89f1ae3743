/*
 * Gives tests scratch files, temporary environment changes, and child processes whose output and
 * ending they can check. The RunProgram variants share one path: fork, send the output to files in
 * a temporary folder, exec, wait, then read the files back once the child has ended.
 * RunInChildProcess forks without an exec and drains two pipes instead, so it can act on standard
 * error as it arrives. A virtual display holds its server's process id until End kills and reaps
 * it.
 */
#include "tests/support/test_files.h"

#include "platform/memory_map.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// The C library's current environment. The child's setenv and unsetenv calls change it before it
// is handed to execve.
extern char** environ;

namespace {

// Blocks until the child ends and reaps it. An exit with 3 gives exitCode 3 and signal 0; a death
// by SIGKILL gives -1 and 9.
ProcessResult WaitForChild(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    ProcessResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

} // namespace

TempFolder::TempFolder()
{
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string, and path_
    // is taken only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "brenmoriat-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    // The old value is copied before the change, since setenv may invalidate getenv's pointer.
    // had_ tells a variable that was unset from one that was set but empty.
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    old_ = had_ ? old : "";
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

TempFolder::~TempFolder()
{
    // The error_code overload reports a failed removal without throwing a filesystem error out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

namespace {

// Polls the child until it ends; with a stop, tells it to end as the stop says.
ProcessResult WaitForChildOrStop(pid_t child, const std::string& outPath, const ProgramStop* stop,
                                 const std::function<void()>* instead)
{
    if (!stop)
        return WaitForChild(child);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // The largest time point means that no SIGKILL is due yet.
    auto killAt = Clock::time_point::max();
    auto grewAt = start;
    size_t outSize = 0;
    bool terminated = false;
    for (;;) {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs; its id comes back once, when
        // it is reaped.
        if (waitpid(child, &status, WNOHANG) == child) {
            ProcessResult result;
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return result;
        }
        const auto now = Clock::now();
        // The output is read again only when it has grown.
        std::error_code ignored;
        // The child may not have created the file yet. file_size then returns the largest value
        // instead of throwing, which counts as a change, and the read that follows yields empty
        // text.
        const size_t size = std::filesystem::file_size(outPath, ignored);
        bool found = false, pastLimit = false;
        if (size != outSize) {
            outSize = size;
            grewAt = now;
            // The whole output is searched, not just the new part, so a text that arrives in two
            // writes is still found.
            const std::string out = ReadTextFile(outPath);
            found = !stop->whenOutputHas.empty() && out.find(stop->whenOutputHas) != std::string::npos;
            pastLimit = !stop->limitText.empty() && out.find(stop->limitText) != std::string::npos;
        }
        // Passing the limit text counts as a timeout, so it leads to SIGTERM even if the awaited
        // text is found in the same poll. With a timeout of 60 and a stall of 5, output that last
        // grew at 20 s ends the run at 25 s.
        const bool timedOut = now - start >= std::chrono::seconds(stop->timeoutSeconds) || pastLimit ||
                              (stop->stallSeconds > 0 && now - grewAt >= std::chrono::seconds(stop->stallSeconds));
        if (!terminated && (found || timedOut)) {
            if (instead && !timedOut)
                (*instead)();
            else
                kill(child, SIGTERM);
            terminated = true;
            // Counted from the time taken before the callback ran, so a slow callback uses up part
            // of the 10 s.
            killAt = now + std::chrono::seconds(10);
        }
        if (now >= killAt) {
            kill(child, SIGKILL);
            // Cleared so that SIGKILL goes out once; the loop then carries on until waitpid reaps
            // the child.
            killAt = Clock::time_point::max();
        }
        usleep(5000); // a stop is seen within 5 ms: the start-up bench times up to it
    }
}

ProcessResult RunProgramWith(const std::string& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment, const std::string& workingFolder,
                             const ProgramStop* stop, const std::function<void()>* instead = nullptr)
{
    // Must outlive the reads below, as its destructor deletes both files. The child leaves by
    // execve or _exit, neither of which runs destructors, so it does not remove the folder under
    // the parent.
    TempFolder capture;
    const std::string outPath = capture / "out", errPath = capture / "err";
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        for (const auto& [name, value] : environment) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        // Done before execve, so a relative program path is resolved from workingFolder. A failure
        // here shows up as exit code 127, as does a failed execve.
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0)
            _exit(127);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(program.c_str(), argv.data(), environ);
        _exit(127);
    }
    ProcessResult result = WaitForChildOrStop(child, outPath, stop, instead);
    result.out = ReadTextFile(outPath);
    result.err = ReadTextFile(errPath);
    return result;
}

} // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, const std::string& workingFolder)
{
    return RunProgramWith(program, arguments, environment, workingFolder, nullptr);
}

ProcessResult RunProgramUntil(const std::string& program, const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment, const std::string& workingFolder,
                              const ProgramStop& stop)
{
    return RunProgramWith(program, arguments, environment, workingFolder, &stop);
}

ProcessResult RunProgramUntilThen(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::map<std::string, std::string>& environment,
                                  const std::string& workingFolder, const ProgramStop& stop,
                                  const std::function<void()>& instead)
{
    return RunProgramWith(program, arguments, environment, workingFolder, &stop, &instead);
}

ProcessResult RunInChildProcess(const std::function<int()>& body, const std::string& stopWhenErrorHas,
                                int timeoutSeconds)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    // Text still buffered at the fork would be copied into the child and flushed into its captured
    // output as well.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        const int code = body();
        // _exit does not flush stdio, so body's buffered output would be lost without this. It
        // also skips the test program's exit handlers and static destructors.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(code);
    }
    // While the parent held a write end open, its reads would never reach the end of the output.
    close(out[1]);
    close(err[1]);
    ProcessResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    bool killed = false;
    // Both pipes are drained before the child is waited for: a child that fills a pipe blocks
    // until someone reads it.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!killed && left.count() <= 0) {
            kill(child, SIGKILL);
            killed = true;
        }
        poll(fds, 2, killed ? 1000 : static_cast<int>(std::max<int64_t>(left.count(), 1)));
        for (int i = 0; i < 2; ++i) {
            // A hang-up also leads to a read, which returns any remaining bytes first and then 0
            // at the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n <= 0) {
                close(fds[i].fd);
                // poll ignores negative descriptors, so a finished pipe drops out while the other
                // is still read.
                fds[i].fd = -1;
                continue;
            }
            texts[i]->append(buffer, n);
        }
        // Searches all the error text so far, so a match split between two reads counts.
        if (!killed && !stopWhenErrorHas.empty() && result.err.find(stopWhenErrorHas) != std::string::npos) {
            kill(child, SIGKILL);
            killed = true;
        }
    }
    const ProcessResult ended = WaitForChild(child);
    result.exitCode = ended.exitCode;
    result.signal = ended.signal;
    return result;
}

std::string CopyProgramInto(const std::string& program, const std::string& folder)
{
    // Keeps only the last path component: "/build/game" copied into "/tmp/a" becomes
    // "/tmp/a/game".
    const std::string copy = folder + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

// Set by the linker at the end of the static data; its address is what matters, not its contents.
extern "C" char _end[];

uint32_t Test_UnmappedLink()
{
    constexpr uint32_t LINK_END = 0xFFFFFF;
    // Moves up to the next 64 KiB boundary, even from an exact one: 0x4A3210 and 0x4A0000 both
    // give 0x4B0000.
    const uint32_t past = (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(_end)) + 0x10000) & ~0xFFFFu;
    if (past >= LINK_END) {
        std::fprintf(stderr, "the program's static data reaches past 24-bit packet links\n");
        std::abort();
    }
    return past;
}

void Test_MapConsoleMemory()
{
    // A function-local static is initialised once, so later calls do not map again; the comma
    // expression supplies its value.
    static const bool mapped = (MemMap_MapConsoleMemory(), true);
    (void)mapped;
}

VirtualDisplay::VirtualDisplay(const std::string& screen)
{
    int ready[2];
    if (pipe(ready) != 0)
        return;
    const pid_t server = fork();
    if (server == 0) {
        close(ready[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this end closed, a server that exits early causes a hang-up and ends the wait below at
    // once.
    close(ready[1]);
    if (server < 0) {
        close(ready[0]);
        return;
    }
    server_ = server;
    // The server writes its display number once it takes connections.
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline && poll(&wait, 1, 100) >= 0) {
        if (!(wait.revents & (POLLIN | POLLHUP)))
            continue;
        if (read(ready[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(ready[0]);
    // The newline proves the number is complete: "99" and a newline give ":99", while a number cut
    // short leaves the name empty.
    if (c == '\n' && !number.empty())
        name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    End();
}

void VirtualDisplay::End()
{
    // Makes a second End, or the destructor after End, do nothing, and keeps 0 and -1 from kill,
    // which would signal whole groups of processes.
    if (server_ <= 0)
        return;
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
}
