#include "platform/error_box.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int END_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
// How long the box's processes have to go after they are told to.
constexpr time_t BOX_END_SECONDS = 2;

// In the box's process and in whatever it forks (the X11 box forks once more): one signal to
// any of them ends them all.
void EndBoxGroup(int)
{
    kill(0, SIGKILL);
}

[[noreturn]] void RunBox(const char* title, const char* text, pid_t program, const sigset_t& unblocked)
{
    setpgid(0, 0);
    struct sigaction end {};
    end.sa_handler = EndBoxGroup;
    sigemptyset(&end.sa_mask);
    for (int signal : END_SIGNALS)
        sigaction(signal, &end, nullptr);
    // A program killed outright leaves no box behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != program)
        _exit(1);
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
    _exit(shown == 0 ? 0 : 1);
}

// Waits for one of the signals of set, at most for bound when there is one; 0 when none came.
int WaitForSignal(const sigset_t& set, const timespec* bound)
{
    for (;;) {
        const int signal = bound ? sigtimedwait(&set, nullptr, bound) : sigwaitinfo(&set, nullptr);
        if (signal >= 0 || errno != EINTR)
            return signal > 0 ? signal : 0;
    }
}

// True once the box's process has ended and is reaped (or was reaped already elsewhere).
bool Reaped(pid_t box)
{
    const pid_t reaped = waitpid(box, nullptr, WNOHANG);
    return reaped == box || (reaped < 0 && errno == ECHILD);
}

// The box's processes are ended and the box's own is reaped; its fork, now the init process's,
// is reaped there.
void EndBox(pid_t box, const sigset_t& childEnded)
{
    kill(-box, SIGTERM);
    const timespec bound{BOX_END_SECONDS, 0};
    if (Reaped(box) || (WaitForSignal(childEnded, &bound) && Reaped(box)))
        return;
    kill(-box, SIGKILL);
    waitpid(box, nullptr, 0);
}

} // namespace

int ErrorBox_Show(const char* title, const char* text)
{
    // The signals are taken by the wait below, never by a handler: none is missed between the
    // fork and the wait, and SDL's own handlers (which only note a quit) are passed by.
    sigset_t waited, previous;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    for (int signal : END_SIGNALS)
        sigaddset(&waited, signal);
    sigprocmask(SIG_BLOCK, &waited, &previous);
    const pid_t program = getpid();
    const pid_t box = fork();
    if (box == 0)
        RunBox(title, text, program, previous);
    int ended = 0;
    // Without a process for the box the line on standard error is all the player gets.
    if (box > 0) {
        setpgid(box, box); // also here, so that a signal right after the fork reaches the group
        sigset_t childEnded;
        sigemptyset(&childEnded);
        sigaddset(&childEnded, SIGCHLD);
        for (;;) {
            const int signal = WaitForSignal(waited, nullptr);
            if (signal == SIGCHLD) {
                if (Reaped(box))
                    break;
                continue;
            }
            // A signal to end, or a wait that cannot be made: the box goes.
            ended = signal;
            EndBox(box, childEnded);
            break;
        }
    }
    // Signals that came meanwhile are dropped with the mask put back: the program is ending.
    const timespec now{0, 0};
    while (sigtimedwait(&waited, nullptr, &now) > 0) {
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return ended;
}
