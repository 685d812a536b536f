// Counts the opens of one folder (the folder itself or a file in it), for
// tests that show something lists no file of a folder (header only).
#pragma once

#include <filesystem>

#include <sys/inotify.h>
#include <sys/types.h>
#include <unistd.h>

class FolderWatch
{
public:
    explicit FolderWatch(const std::filesystem::path& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0)
            watch_ = inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
    }
    ~FolderWatch()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool ok() const { return fd_ >= 0 && watch_ >= 0; }

    /// Opens seen since the last call. The kernel queues an event before
    /// the open returns, so everything done before the call is counted.
    int opens()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;)
        {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0)
                    ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int fd_;
    int watch_ = -1;
};
