// Scratch folders and files for tests, and running a program of ours as a child process.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// An environment variable set (or, with a null value, removed) for a scope, then as it was.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_;
};

void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);
bool FileExists(const std::string& path);

struct ProcessResult {
    int exitCode = -1; // -1 when the child did not exit normally
    int signal = 0;    // the signal that ended it, else 0
    std::string out;
    std::string err;
};

// Runs program with arguments, in folder workingFolder when it is not empty, with the
// environment changed as given (an empty value removes the variable). Waits for it to end.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {},
                         const std::string& workingFolder = "");

// When a program that does not end by itself is told to stop: SIGTERM (which the program takes
// as a window close) once its standard output holds the text, or after the timeout; with
// stallSeconds also once its standard output has not grown for that long, and with limitText once
// the output holds that (a run that went past where it should have stopped); SIGKILL when it is
// still running 10 s later.
struct ProgramStop {
    std::string whenOutputHas;
    int timeoutSeconds = 60;
    int stallSeconds = 0;
    std::string limitText = {};
};
ProcessResult RunProgramUntil(const std::string& program, const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment, const std::string& workingFolder,
                              const ProgramStop& stop);
// The same, but once the output holds the text, instead is called in place of the SIGTERM; the
// program is killed when it is still running 10 s later.
ProcessResult RunProgramUntilThen(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::map<std::string, std::string>& environment,
                                  const std::string& workingFolder, const ProgramStop& stop,
                                  const std::function<void()>& instead);

// Runs body in a forked child of this test program, with its standard output and error
// captured; the child exits with body's result. With stopWhenErrorHas, the child is killed as
// soon as its standard error holds that text (for children that never end by themselves); any
// child is killed after timeoutSeconds.
ProcessResult RunInChildProcess(const std::function<int()>& body, const std::string& stopWhenErrorHas = "",
                                int timeoutSeconds = 60);

// An X server of the test's own (Xvfb on a free display number, its screen "WxHxDepth"): for
// tests that end it under a program, and for programs whose window must keep the keyboard's focus
// and its pixels while other tests' windows come and go. Waits at most 10 s for it to be ready;
// name() is empty when it did not start.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "1024x768x24");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return name_; } // ":N"
    // Kills the server and waits for it.
    void End();

private:
    int server_ = -1;
    std::string name_;
};

// Copies our built program into folder (the program looks for its files next to itself) and
// returns the copy's path.
std::string CopyProgramInto(const std::string& program, const std::string& folder);

// Maps the console's memory once for this test process (the tests of many modules need it).
void Test_MapConsoleMemory();

// A 24-bit packet link (an address of its own, not main RAM) that no mapping covers: past the
// end of this program's static data, which grows with the modules a test program links.
uint32_t Test_UnmappedLink();
