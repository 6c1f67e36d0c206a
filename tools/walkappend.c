/* SPDX-License-Identifier: GPL-3.0-or-later
 *
 * walkappend: the bare cost of writing a list the way quillorn-list does, one
 * open(O_APPEND), write and close per entry, with no formatting beyond a line
 * break. It walks DIR depth-first: a folder's .mp3 files first, then each
 * sub-folder's name followed by that sub-folder's own walk, names in byte
 * order, hidden names left out.
 *
 *   walkappend [-b] [-s] [-m] DIR LIST   walk DIR into LIST
 *   walkappend [-b] [-s] -n N LIST       N appends of one fixed entry, no walk
 *
 *   -b  one buffered stream for the whole run (the walk's own cost)
 *   -s  stat() LIST before each append, as a check of its length would
 *   -m  the .mp3 entries only, no folder entries
 *
 * It descends by chdir, so that neither PATH_MAX nor the limit of open files
 * bounds the depth. Prints the number of entries written.
 * Build: gcc -O2 -o walkappend walkappend.c
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

struct options
{
    int buffered;
    int stat_first;
    int mp3_only;
};

struct sink
{
    struct options options;
    char path[PATH_MAX];
    FILE *stream; /* only with -b */
    long entries;
};

struct entry
{
    int is_folder;
    size_t length;
    char *name;
};

struct listing
{
    struct entry *items;
    size_t count;
    size_t capacity;
};

static void die(const char *what)
{
    perror(what);
    exit(1);
}

/* One entry: the prefix and the name in one write, as the list tool does. */
static void append(struct sink *sink, const char *prefix, const char *name, size_t length)
{
    char line[NAME_MAX + 16];
    const size_t prefixLength = strlen(prefix);
    memcpy(line, prefix, prefixLength);
    memcpy(line + prefixLength, name, length);
    const size_t total = prefixLength + length;
    ++sink->entries;

    if (sink->options.buffered) {
        if (fwrite(line, 1, total, sink->stream) != total)
            die(sink->path);
        return;
    }
    if (sink->options.stat_first) {
        struct stat info;
        (void)stat(sink->path, &info);
    }
    const int fd = open(sink->path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || write(fd, line, total) != (ssize_t)total)
        die(sink->path);
    close(fd);
}

static int has_mp3_suffix(const char *name, size_t length)
{
    return length >= 4 && strcasecmp(name + length - 4, ".mp3") == 0;
}

static int by_name(const void *a, const void *b)
{
    return strcmp(((const struct entry *)a)->name, ((const struct entry *)b)->name);
}

/* The current folder's visible .mp3 files and sub-folders, sorted. */
static struct listing read_current(void)
{
    struct listing list = {NULL, 0, 0};
    DIR *folder = opendir(".");
    if (!folder) {
        perror("opendir");
        return list;
    }
    struct dirent *d;
    while ((d = readdir(folder)) != NULL) {
        if (d->d_name[0] == '.')
            continue;
        int is_folder = d->d_type == DT_DIR;
        if (d->d_type == DT_UNKNOWN) {
            struct stat info;
            is_folder = fstatat(dirfd(folder), d->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                        && S_ISDIR(info.st_mode);
        }
        const size_t length = strlen(d->d_name);
        if (!is_folder && !has_mp3_suffix(d->d_name, length))
            continue;
        if (list.count == list.capacity) {
            list.capacity = list.capacity ? list.capacity * 2 : 32;
            list.items = realloc(list.items, list.capacity * sizeof *list.items);
            if (!list.items)
                die("realloc");
        }
        char *name = strdup(d->d_name);
        if (!name)
            die("strdup");
        list.items[list.count++] = (struct entry){is_folder, length, name};
    }
    closedir(folder);
    qsort(list.items, list.count, sizeof *list.items, by_name);
    return list;
}

static void walk(struct sink *sink)
{
    struct listing list = read_current();
    for (size_t i = 0; i < list.count; ++i) {
        const struct entry *e = &list.items[i];
        if (!e->is_folder)
            append(sink, "\r\n", e->name, e->length - 4);
    }
    for (size_t i = 0; i < list.count; ++i) {
        const struct entry *e = &list.items[i];
        if (!e->is_folder)
            continue;
        if (!sink->options.mp3_only)
            append(sink, "\r\n\r\n\t", e->name, e->length);
        if (chdir(e->name) != 0)
            continue; /* unreadable: its name is listed, its contents not */
        walk(sink);
        if (chdir("..") != 0)
            die("..");
    }
    for (size_t i = 0; i < list.count; ++i)
        free(list.items[i].name);
    free(list.items);
}

static int usage(void)
{
    fprintf(stderr, "usage: walkappend [-b] [-s] [-m] DIR LIST | [-b] [-s] -n N LIST\n");
    return 2;
}

int main(int argc, char **argv)
{
    struct sink sink = {{0, 0, 0}, "", NULL, 0};
    long appends = -1;
    int option;
    while ((option = getopt(argc, argv, "bsmn:")) != -1) {
        switch (option) {
        case 'b': sink.options.buffered = 1; break;
        case 's': sink.options.stat_first = 1; break;
        case 'm': sink.options.mp3_only = 1; break;
        case 'n': appends = atol(optarg); break;
        default: return usage();
        }
    }
    if (argc - optind != (appends < 0 ? 2 : 1))
        return usage();

    /* The list's path is made absolute first: the walk changes folders. */
    const char *list = argv[argc - 1];
    if (list[0] == '/') {
        if (snprintf(sink.path, sizeof sink.path, "%s", list) >= (int)sizeof sink.path)
            return usage();
    } else {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here))
            die("getcwd");
        if (snprintf(sink.path, sizeof sink.path, "%s/%s", here, list) >= (int)sizeof sink.path)
            return usage();
    }
    /* A fresh list, as the list tool removes the old one first. */
    if (unlink(sink.path) != 0 && errno != ENOENT)
        die(sink.path);
    if (sink.options.buffered && !(sink.stream = fopen(sink.path, "w")))
        die(sink.path);

    if (appends >= 0) {
        static const char track[] = "01 Some Track Title of average len";
        for (long i = 0; i < appends; ++i)
            append(&sink, "\r\n", track, sizeof track - 1);
    } else {
        if (chdir(argv[optind]) != 0)
            die(argv[optind]);
        walk(&sink);
    }
    if (sink.stream && fclose(sink.stream) != 0)
        die(sink.path);
    printf("%ld entries\n", sink.entries);
    return 0;
}
