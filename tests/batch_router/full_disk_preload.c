/* Preloaded into the batch router by the tests: a disk that fills up.
   - With FULL_DISK_BYTES set, writes (and file copies by sendfile) to files whose names end in ".dat" share a budget
     of that many bytes; the write that crosses it is cut short, later ones fail with ENOSPC.
   - With FULL_DISK_FILES set as well, the budget is that of the files whose paths contain its text instead, and
     counts what such a file held when first written to (a log moved and opened again).
   - With REFUSED_OPEN set, an open for writing or creation of a path that contains its text fails with ENOSPC (a full
     disk, or no inode left).
   - With FAILED_CLOSE set, the close of a file whose path contains its text closes it and fails with EIO.
   - With FULL_DISK_MARK set, the first write cut short or refused, or open refused, creates the file it names. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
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

/* Creates the mark file, once: the disk lost something. */
static void mark(void)
{
    static int marked;
    const char* path = getenv("FULL_DISK_MARK");
    if (!path || !*path || __atomic_exchange_n(&marked, 1, __ATOMIC_SEQ_CST)) return;
    int (*real_open)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    const int fd = real_open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

/* How much of a write of size bytes the disk takes; -1 when none. */
static ssize_t room_for(int fd, size_t size)
{
    const char* budget_text = getenv("FULL_DISK_BYTES");
    if (!budget_text || !*budget_text || !is_result_file(fd)) return (ssize_t)size;
    const long long budget = atoll(budget_text);
    /* A named file counts what it held before this process first wrote to it (a log moved and opened again). */
    static int counted;
    const char* files = getenv("FULL_DISK_FILES");
    struct stat status;
    if (files && *files && !__atomic_exchange_n(&counted, 1, __ATOMIC_SEQ_CST) && fstat(fd, &status) == 0)
        __atomic_add_fetch(&used, (long long)status.st_size, __ATOMIC_SEQ_CST);
    const long long left = __atomic_load_n(&used, __ATOMIC_SEQ_CST) >= budget ? 0 : budget - used;
    if ((long long)size > left) mark();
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

/* True when the open of the path for writing (flags) is refused. */
static int refused(const char* path, int flags)
{
    const char* text = getenv("REFUSED_OPEN");
    if (!text || !*text || !path) return 0;
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT)) == 0 || strstr(path, text) == NULL) return 0;
    mark();
    return 1;
}

static int writes(const char* mode) { return strpbrk(mode, "wa+") != NULL; }

typedef int (*Open)(const char*, int, ...);
typedef int (*Open_At)(int, const char*, int, ...);

/* The mode argument of an open that creates (read after the flags), or 0. */
#define MODE_AFTER(flags)                                                                                            \
    mode_t mode = 0;                                                                                                 \
    if ((flags) & (O_CREAT | O_TMPFILE))                                                                            \
    {                                                                                                                \
        va_list args;                                                                                                \
        va_start(args, flags);                                                                                       \
        mode = (mode_t)va_arg(args, int);                                                                            \
        va_end(args);                                                                                                \
    }

/* -1 with ENOSPC when the open is refused, else what the real open gives. */
static int open_unless_refused(Open real, int folder, Open_At real_at, const char* path, int flags, mode_t mode)
{
    if (refused(path, flags))
    {
        errno = ENOSPC;
        return -1;
    }
    return real ? real(path, flags, mode) : real_at(folder, path, flags, mode);
}

int open(const char* path, int flags, ...)
{
    MODE_AFTER(flags)
    return open_unless_refused((Open)dlsym(RTLD_NEXT, "open"), 0, NULL, path, flags, mode);
}
int open64(const char* path, int flags, ...)
{
    MODE_AFTER(flags)
    return open_unless_refused((Open)dlsym(RTLD_NEXT, "open64"), 0, NULL, path, flags, mode);
}
int openat(int folder, const char* path, int flags, ...)
{
    MODE_AFTER(flags)
    return open_unless_refused(NULL, folder, (Open_At)dlsym(RTLD_NEXT, "openat"), path, flags, mode);
}
int openat64(int folder, const char* path, int flags, ...)
{
    MODE_AFTER(flags)
    return open_unless_refused(NULL, folder, (Open_At)dlsym(RTLD_NEXT, "openat64"), path, flags, mode);
}

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

#define FOPEN_LIKE(name)                                                                                             \
    FILE* name(const char* path, const char* mode)                                                                 \
    {                                                                                                              \
        static FILE* (*real)(const char*, const char*);                                                            \
        if (!real) real = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, #name);                          \
        if (writes(mode) && refused(path, O_WRONLY))                                                               \
        {                                                                                                          \
            errno = ENOSPC;                                                                                        \
            return NULL;                                                                                           \
        }                                                                                                          \
        return real(path, mode);                                                                                   \
    }
FOPEN_LIKE(fopen)
FOPEN_LIKE(fopen64)

int close(int fd)
{
    static int (*real_close)(int);
    if (!real_close) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    const char* text = getenv("FAILED_CLOSE");
    int fails = 0;
    if (text && *text)
    {
        char link[64], path[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, path, sizeof path - 1);
        if (n > 0)
        {
            path[n] = '\0';
            fails = strstr(path, text) != NULL;
        }
    }
    const int closed = real_close(fd);
    if (closed != 0 || !fails) return closed;
    errno = EIO;
    return -1;
}
