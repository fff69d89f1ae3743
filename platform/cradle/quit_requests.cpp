#include "platform/cradle/quit_requests.h"

#include "platform/cradle/cradle_log.h"

#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

struct QuitState {
    std::atomic<int> signal{0}; // written by the signal handler, read by the event pumps
};
QuitState s_quit;
static_assert(std::atomic<int>::is_always_lock_free, "read and written in a signal handler");

void OnQuitSignal(int signal)
{
    int none = 0;
    if (s_quit.signal.compare_exchange_strong(none, signal))
        alarm(QUIT_SIGNAL_WAIT_SECONDS);
}

// The program did not end in time (a loop that pumps no events, or a teardown that hangs).
void OnQuitTimeout(int)
{
    static constexpr char TEXT[] = "[brenmoriat] still running after the signal to end: ending at once\n";
    ssize_t ignored = write(2, TEXT, sizeof(TEXT) - 1);
    (void)ignored;
    _exit(128 + s_quit.signal.load());
}

// Xlib's own handler calls exit(), whose teardown would talk to the dead connection for ever.
// The log is closed (card writes are whole and done by then), and the process ends.
int OnDisplayLost(Display*)
{
    Log_Error("[brenmoriat] the display connection was lost: ending\n");
    Cradle_Log_Close();
    std::fflush(nullptr);
    _exit(1);
}

} // namespace

void Quit_InstallHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : QUIT_SIGNALS)
        sigaction(signal, &action, nullptr);
    struct sigaction timeout {};
    timeout.sa_handler = OnQuitTimeout;
    sigemptyset(&timeout.sa_mask);
    sigaction(SIGALRM, &timeout, nullptr);
    // Again: the video start may have set a handler of its own.
    XSetIOErrorHandler(OnDisplayLost);
}

void Quit_WatchDisplayLoss()
{
    XSetIOErrorHandler(OnDisplayLost);
}

bool Quit_AskedBySignal()
{
    const int signal = s_quit.signal;
    if (signal == 0)
        return false;
    std::printf("[brenmoriat] SIG%s: ending\n", sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
    return true;
}
