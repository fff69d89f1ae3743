#include "platform/log_file.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

constexpr int PATH_SIZE = 1024;

struct LogFileState {
    std::mutex lock;        // the switch back is made once, whichever thread sees the failure
    int savedOut = -1;      // standard output as the program found it, while the file took it
    int savedErr = -1;      // standard error likewise
    bool open = false;      // both streams write into the file
    char path[PATH_SIZE]{}; // for the line that says it failed
};
LogFileState s_logFile;

} // namespace

bool LogFile_Open(const char* path)
{
    // Opened before either stream moves: a failed reopen of stdout would have closed it.
    const int log = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0)
        return false;
    std::lock_guard<std::mutex> hold(s_logFile.lock);
    std::snprintf(s_logFile.path, sizeof(s_logFile.path), "%s", path);
    std::fflush(stdout);
    std::fflush(stderr);
    s_logFile.savedOut = fcntl(fileno(stdout), F_DUPFD_CLOEXEC, 3);
    s_logFile.savedErr = fcntl(fileno(stderr), F_DUPFD_CLOEXEC, 3);
    dup2(log, fileno(stdout));
    dup2(log, fileno(stderr));
    close(log);
    s_logFile.open = true;
    return true;
}

bool LogFile_CheckWritten(int error)
{
    std::lock_guard<std::mutex> hold(s_logFile.lock);
    if (!s_logFile.open || (!std::ferror(stdout) && !std::ferror(stderr)))
        return false;
    s_logFile.open = false;
    std::fflush(stdout);
    std::fflush(stderr);
    // A stream that had no place of its own at the start keeps the file.
    if (s_logFile.savedOut >= 0)
        dup2(s_logFile.savedOut, fileno(stdout));
    if (s_logFile.savedErr >= 0)
        dup2(s_logFile.savedErr, fileno(stderr));
    std::clearerr(stdout);
    std::clearerr(stderr);
    std::fprintf(stderr, "[brenmoriat] cannot write the log file '%s' (%s): the log goes to the standard streams\n",
                 s_logFile.path, error ? std::strerror(error) : "write error");
    return true;
}

int LogFile_TerminalFd()
{
    std::lock_guard<std::mutex> hold(s_logFile.lock);
    return s_logFile.open ? s_logFile.savedErr : -1;
}
