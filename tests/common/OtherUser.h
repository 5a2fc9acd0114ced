#pragma once

#include <functional>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Another local user of the machine, for tests that run as root: nobody.
constexpr uid_t OtherUserId = 65534;

// Runs aWork in a child process as the other user; the child's id, or -1.
// The child only makes system calls: in a copy of a process with threads,
// a lock another thread held stays taken (no allocation, no Qt there).
inline pid_t StartAsOtherUser(const std::function<bool()>& aWork)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool ok =
            ::setgroups(0, nullptr) == 0 && ::setgid(OtherUserId) == 0 && ::setuid(OtherUserId) == 0 && aWork();
        ::_exit(ok ? 0 : 1);
    }
    return pid;
}

// Waits for a child started above; true when its work succeeded.
inline bool OtherUserSucceeded(pid_t aPid)
{
    int status = 0;
    return aPid > 0 && ::waitpid(aPid, &status, 0) == aPid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool AsOtherUser(const std::function<bool()>& aWork)
{
    return OtherUserSucceeded(StartAsOtherUser(aWork));
}
