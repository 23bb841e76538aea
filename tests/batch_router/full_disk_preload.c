/* Preloaded into the batch router by the tests: a disk that fills up.
   - With FULL_DISK_BYTES set, writes (and file copies by sendfile) to files whose names end in ".dat" share a budget
     of that many bytes; the write that crosses it is cut short, later ones fail with ENOSPC.
   - With FULL_DISK_FILES set as well, the budget is that of the files whose paths contain its text instead, and
     counts what such a file held when first written to (a log moved and opened again).
   - With FULL_DISK_LINES set instead of FULL_DISK_BYTES, the budget of those files ends just before the line feed
     that ends their line of that number (counted from 1, what the file held included): the file is cut inside that
     line, wherever the run's timings put it.
   - With REFUSED_OPEN set, an open for writing or creation of a path that contains its text fails with ENOSPC (a full
     disk, or no inode left).
   - With FAILED_CLOSE set, the close (close or fclose) of a file whose path contains its text closes it and fails
     with EIO, as a network file system reports a lost write-back.
   - With SLOW_CLOSE set, the close of a file whose path contains its text takes three seconds.
   - With FULL_DISK_MARK set, the first write cut short or refused, open refused or close failed creates the file it
     names. */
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

/* The path of the open file into path (4096 bytes); its length, 0 when there is none. */
static size_t path_of(int fd, char* path)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, 4095);
    path[n > 0 ? n : 0] = '\0';
    return n > 0 ? (size_t)n : 0;
}

/* Whether the path of the open file contains the text of the environment variable. */
static int path_names(int fd, const char* variable)
{
    const char* text = getenv(variable);
    char path[4096];
    return text && *text && path_of(fd, path) > 0 && strstr(path, text) != NULL;
}

static int is_result_file(int fd)
{
    const char* files = getenv("FULL_DISK_FILES");
    if (files && *files) return path_names(fd, "FULL_DISK_FILES");
    char path[4096];
    const size_t n = path_of(fd, path);
    return n >= 4 && strcmp(path + n - 4, ".dat") == 0;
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

/* Counts the line feeds of size bytes; returns how many bytes come before the one that ends line `last` (counted
   on from *feeds), or size when none does. */
static size_t before_line_end(const char* data, size_t size, long long* feeds, long long last)
{
    for (size_t i = 0; i < size; ++i)
        if (data[i] == '\n' && ++*feeds == last) return i;
    return size;
}

/* What the file of fd held before this process first wrote to it: its size, and with FULL_DISK_LINES its lines,
   added once to the budget's counts. */
static void count_what_was_there(int fd, long long* feeds)
{
    static int counted;
    const char* files = getenv("FULL_DISK_FILES");
    if (!files || !*files || __atomic_exchange_n(&counted, 1, __ATOMIC_SEQ_CST)) return;
    struct stat status;
    if (fstat(fd, &status) != 0) return;
    __atomic_add_fetch(&used, (long long)status.st_size, __ATOMIC_SEQ_CST);
    /* The file opened again, for reading, even where fd only writes. */
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    int (*real_open)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    const int in = real_open(link, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char chunk[65536];
    ssize_t got;
    while ((got = read(in, chunk, sizeof chunk)) > 0) before_line_end(chunk, (size_t)got, feeds, -1);
    close(in);
}

/* How much of a write of size bytes the disk takes; -1 when none. `data` is null where the bytes are not at hand (a
   copy), `source` then the file they come from at `offset` (-1: its own position). */
static ssize_t room_for(int fd, const void* data, size_t size, int source, off_t offset)
{
    const char* budget_text = getenv("FULL_DISK_BYTES");
    const char* lines_text = getenv("FULL_DISK_LINES");
    const int by_lines = lines_text && *lines_text;
    if (((!budget_text || !*budget_text) && !by_lines) || !is_result_file(fd)) return (ssize_t)size;
    static long long feeds;
    static int full;
    count_what_was_there(fd, &feeds);
    if (by_lines)
    {
        if (__atomic_load_n(&full, __ATOMIC_SEQ_CST)) return size > 0 ? -1 : 0;
        size_t taken = size;
        if (data)
            taken = before_line_end((const char*)data, size, &feeds, atoll(lines_text));
        else
        {
            char* bytes = malloc(size > 0 ? size : 1);
            const ssize_t got = offset >= 0 ? pread(source, bytes, size, offset)
                                            : pread(source, bytes, size, lseek(source, 0, SEEK_CUR));
            if (got > 0) taken = before_line_end(bytes, (size_t)got, &feeds, atoll(lines_text));
            free(bytes);
        }
        if (taken == size) return (ssize_t)size;
        __atomic_store_n(&full, 1, __ATOMIC_SEQ_CST);
        mark();
        return taken > 0 ? (ssize_t)taken : -1;
    }
    const long long budget = atoll(budget_text);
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
    const ssize_t room = room_for(fd, data, size, -1, -1);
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
    /* A budget of lines reads the bytes in one piece. */
    char* joined = NULL;
    const char* lines_text = getenv("FULL_DISK_LINES");
    if (lines_text && *lines_text && (joined = malloc(size > 0 ? size : 1)) != NULL)
    {
        size_t at = 0;
        for (int i = 0; i < count; ++i)
        {
            memcpy(joined + at, parts[i].iov_base, parts[i].iov_len);
            at += parts[i].iov_len;
        }
    }
    ssize_t room = room_for(fd, joined, size, -1, -1);
    free(joined);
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
    const ssize_t room = room_for(fd, data, size, -1, -1);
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
    const ssize_t room = room_for(fd, data, size, -1, -1);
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
    const ssize_t room = room_for(out, NULL, size, in, offset ? *offset : -1);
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

/* Whether the close of fd fails (FAILED_CLOSE); waits first when it is slow (SLOW_CLOSE). */
static int close_fails(int fd)
{
    if (path_names(fd, "SLOW_CLOSE")) sleep(3);
    return path_names(fd, "FAILED_CLOSE");
}

int close(int fd)
{
    static int (*real_close)(int);
    if (!real_close) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
    const int fails = close_fails(fd);
    const int closed = real_close(fd);
    if (closed != 0 || !fails) return closed;
    mark();
    errno = EIO;
    return -1;
}

/* A stream's close goes through fclose, which closes its file inside the C library. */
int fclose(FILE* stream)
{
    static int (*real_fclose)(FILE*);
    if (!real_fclose) real_fclose = (int (*)(FILE*))dlsym(RTLD_NEXT, "fclose");
    const int fd = stream ? fileno(stream) : -1;
    const int fails = fd >= 0 && close_fails(fd);
    const int closed = real_fclose(stream);
    if (closed != 0 || !fails) return closed;
    mark();
    errno = EIO;
    return EOF;
}
