#include "platform/timer.h"

#include <SDL.h>
#include <sys/prctl.h>

#include <ctime>

namespace {

constexpr double TIMER_WAKE_MARGIN_SECONDS = 0.0002; // the first sleep ends this far before due
constexpr int TIMER_FINISH_SLEEPS = 4;               // then at most so many sleeps of what is left

void SleepSeconds(double seconds)
{
    const time_t whole = static_cast<time_t>(seconds);
    const timespec pause{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
    nanosleep(&pause, nullptr);
}

} // namespace

void Timer_Start(uint64_t* timer)
{
    *timer = SDL_GetPerformanceCounter();
}

double Timer_ElapsedSeconds(uint64_t* timer, int restart)
{
    const uint64_t now = SDL_GetPerformanceCounter();
    const double seconds = static_cast<double>(now - *timer) / static_cast<double>(SDL_GetPerformanceFrequency());
    if (restart)
        *timer = now;
    return seconds;
}

void Timer_WaitUntil(uint64_t due)
{
    // The kernel's default slack of 50 microseconds would make every wake-up that late.
    thread_local bool s_slackSet = false;
    if (!s_slackSet) {
        prctl(PR_SET_TIMERSLACK, 1);
        s_slackSet = true;
    }
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    for (int sleep = 0; sleep <= TIMER_FINISH_SLEEPS; ++sleep) {
        const uint64_t now = SDL_GetPerformanceCounter();
        if (now >= due)
            return;
        const double left = static_cast<double>(due - now) / frequency;
        SleepSeconds(sleep == 0 && left > TIMER_WAKE_MARGIN_SECONDS ? left - TIMER_WAKE_MARGIN_SECONDS : left);
    }
}

void Timer_WaitUntilOrWoken(uint64_t due, SDL_semaphore* wake)
{
    const uint64_t now = SDL_GetPerformanceCounter();
    if (now < due) {
        const uint64_t milliseconds = (due - now) * 1000 / SDL_GetPerformanceFrequency();
        if (milliseconds > 1 && SDL_SemWaitTimeout(wake, static_cast<uint32_t>(milliseconds - 1)) == 0)
            return;
    }
    Timer_WaitUntil(due);
    SDL_SemTryWait(wake); // a post during the last short sleeps is taken as well
}
