/*
 * Talks to the Discord client over its local Unix socket, and supplies the thread, clock and sleep
 * that go with it. PresencePipe_Open tries the possible socket paths and returns the first
 * descriptor that connects. The calls that read, write and count bytes report a failure without
 * closing the descriptor, so the caller still has to hand it to PresencePipe_Close.
 */
#include "platform/api/presence_pipe.h"

#include "platform/thread_start.h"

#include <SDL.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Also gives the send timeout in whole seconds: 1000 becomes 1, but a value below 1000 would
// become 0, which SO_SNDTIMEO takes as no timeout.
constexpr int READ_WAIT_MS = 1000;
// The client's socket folder below the runtime folder: its own, then the Flatpak and Snap ones.
constexpr std::array<const char*, 3> SUB_FOLDERS = {"", "app/com.discordapp.Discord/", "snap.discord/"};

const char* RuntimeFolder()
{
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
        if (const char* value = std::getenv(name); value && *value)
            return value;
    return "/tmp";
}

int32_t Connect(const char* path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int written = std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path);
    if (written < 0 || static_cast<size_t>(written) >= sizeof(address.sun_path))
        return -1; // a cut path could name another socket
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A client that stops reading fails a write after a while instead of holding the thread.
    const timeval sendWait = {READ_WAIT_MS / 1000, 0};
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendWait, sizeof(sendWait)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// On Linux, setpriority with a thread id changes that thread alone, so the rest of the game keeps
// its priority.
constexpr int BELOW_NORMAL_NICE = 10;

// A thread body gets a single pointer, so both values travel in one heap block. RunBelowNormal
// frees it, or PresencePipe_StartThread when no thread was created.
struct ThreadStart {
    int (*body)(void*);
    void* data;
};

int RunBelowNormal(void* start)
{
    const ThreadStart what = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    // Lowered by the kernel's own call: SDL's reads its hints, which the main thread may be
    // setting meanwhile while the window opens (SDL's hints are not safe across threads).
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), BELOW_NORMAL_NICE);
    return what.body(what.data);
}

} // namespace

int32_t PresencePipe_Open()
{
    const char* folder = RuntimeFolder();
    for (const char* sub : SUB_FOLDERS)
        for (int32_t n = 0; n < PRESENCE_PIPE_COUNT; ++n) {
            // All numbers are tried in one folder before the next: with /run/user/1000 the first
            // path is /run/user/1000/discord-ipc-0. A path too long for the buffer is skipped, not
            // cut.
            char path[sizeof(sockaddr_un::sun_path) + 1];
            const int written = std::snprintf(path, sizeof(path), "%s/%sdiscord-ipc-%d", folder, sub, n);
            if (written < 0 || static_cast<size_t>(written) >= sizeof(path))
                continue;
            const int32_t fd = Connect(path);
            if (fd >= 0)
                return fd;
        }
    return -1;
}

void PresencePipe_Close(int32_t pipe)
{
    if (pipe >= 0)
        close(pipe);
}

int32_t PresencePipe_BytesWaiting(int32_t pipe)
{
    // The zero timeout makes this a look without waiting. A result of 0 means connected but idle,
    // -1 a lost connection.
    pollfd look{pipe, POLLIN, 0};
    if (poll(&look, 1, 0) < 0 || (look.revents & (POLLERR | POLLNVAL)))
        return -1;
    int waiting = 0;
    if (ioctl(pipe, FIONREAD, &waiting) != 0)
        return -1;
    // Readable with nothing to read: the client has closed its end.
    if ((look.revents & (POLLIN | POLLHUP)) && waiting == 0)
        return -1;
    return waiting;
}

int32_t PresencePipe_Read(int32_t pipe, uint8_t* destination, size_t length)
{
    size_t got = 0;
    while (got < length) {
        // The wait starts afresh for each part received, so a slow sender can hold the call longer
        // than READ_WAIT_MS in total. After a failure the bytes already received are gone from the
        // socket, and the read cannot simply be repeated.
        pollfd look{pipe, POLLIN, 0};
        if (poll(&look, 1, READ_WAIT_MS) <= 0)
            return 0;
        const ssize_t n = recv(pipe, destination + got, length - got, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return 0;
        }
        got += static_cast<size_t>(n);
    }
    return 1;
}

int32_t PresencePipe_Write(int32_t pipe, const uint8_t* bytes, size_t length)
{
    if (length == 0)
        return 0;
    size_t sent = 0;
    while (sent < length) {
        // Without MSG_NOSIGNAL, writing after the client has closed would raise SIGPIPE, which
        // ends the process by default. A send may take only part of the bytes, hence the loop.
        const ssize_t n = send(pipe, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return 0;
        }
        sent += static_cast<size_t>(n);
    }
    return 1;
}

int32_t PresencePipe_StartThread(int (*body)(void*), void* data)
{
    auto* start = new ThreadStart{body, data};
    SDL_Thread* thread = ThreadStart_Create(RunBelowNormal, "brenmoriat_presence", start);
    if (!thread) {
        delete start;
        return 0;
    }
    // Nothing joins the thread: its result is dropped, and data must stay valid for as long as
    // body uses it.
    SDL_DetachThread(thread);
    return 1;
}

uint64_t PresencePipe_Ticks()
{
    return SDL_GetTicks64();
}

void PresencePipe_Sleep(uint32_t milliseconds)
{
    SDL_Delay(milliseconds);
}
