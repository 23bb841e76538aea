/* Preloaded into the batch router by the tests: a disk that fills up. Writes (and file copies by sendfile) to files
   whose names end in ".dat" (or, with FULL_DISK_FILES set, whose paths contain its text) share a budget of
   FULL_DISK_BYTES bytes; the write that crosses it is cut short, later ones fail with ENOSPC. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static long long used;

static int is_result_file(int fd)
{
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 4) return 0;
    path[n] = '\0';
    const char* files = getenv("FULL_DISK_FILES");
    if (files && *files) return strstr(path, files) != NULL;
    return strcmp(path + n - 4, ".dat") == 0;
}

/* How much of a write of size bytes the disk takes; -1 when none. */
static ssize_t room_for(int fd, size_t size)
{
    if (!is_result_file(fd)) return (ssize_t)size;
    const char* budget_text = getenv("FULL_DISK_BYTES");
    const long long budget = budget_text ? atoll(budget_text) : 0;
    const long long left = __atomic_load_n(&used, __ATOMIC_SEQ_CST) >= budget ? 0 : budget - used;
    if (left == 0 && size > 0) return -1;
    const size_t taken = (long long)size > left ? (size_t)left : size;
    __atomic_add_fetch(&used, (long long)taken, __ATOMIC_SEQ_CST);
    return (ssize_t)taken;
}

ssize_t write(int fd, const void* data, size_t size)
{
    static ssize_t (*real_write)(int, const void*, size_t);
    if (!real_write) real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    const ssize_t room = room_for(fd, size);
    if (room < 0)
    {
        errno = ENOSPC;
        return -1;
    }
    return real_write(fd, data, (size_t)room);
}

ssize_t writev(int fd, const struct iovec* parts, int count)
{
    static ssize_t (*real_writev)(int, const struct iovec*, int);
    if (!real_writev) real_writev = (ssize_t(*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "writev");
    size_t size = 0;
    for (int i = 0; i < count; ++i) size += parts[i].iov_len;
    ssize_t room = room_for(fd, size);
    if (room < 0)
    {
        errno = ENOSPC;
        return -1;
    }
    /* The parts that fit, the last one cut short. */
    struct iovec taken[64];
    int n = 0;
    for (int i = 0; i < count && i < 64 && room > 0; ++i, ++n)
    {
        taken[n] = parts[i];
        if ((ssize_t)taken[n].iov_len > room) taken[n].iov_len = (size_t)room;
        room -= (ssize_t)taken[n].iov_len;
    }
    return real_writev(fd, taken, n);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
    if (!real_pwrite) real_pwrite = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    const ssize_t room = room_for(fd, size);
    if (room < 0)
    {
        errno = ENOSPC;
        return -1;
    }
    return real_pwrite(fd, data, (size_t)room, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset)
{
    static ssize_t (*real_pwrite64)(int, const void*, size_t, off64_t);
    if (!real_pwrite64) real_pwrite64 = (ssize_t(*)(int, const void*, size_t, off64_t))dlsym(RTLD_NEXT, "pwrite64");
    const ssize_t room = room_for(fd, size);
    if (room < 0)
    {
        errno = ENOSPC;
        return -1;
    }
    return real_pwrite64(fd, data, (size_t)room, offset);
}

ssize_t sendfile(int out, int in, off_t* offset, size_t size)
{
    static ssize_t (*real_sendfile)(int, int, off_t*, size_t);
    if (!real_sendfile) real_sendfile = (ssize_t(*)(int, int, off_t*, size_t))dlsym(RTLD_NEXT, "sendfile");
    const ssize_t room = room_for(out, size);
    if (room < 0)
    {
        errno = ENOSPC;
        return -1;
    }
    return real_sendfile(out, in, offset, (size_t)room);
}
