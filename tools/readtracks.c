/* SPDX-License-Identifier: GPL-3.0-or-later
 *
 * readtracks: the floor of reading the tags of a library. It walks DIR and,
 * for each .mp3 file (any letter case, hidden names left out), opens it,
 * reads its first 64 KiB (where an ID3v2 tag and the first frame's header,
 * with its Xing or Info header, are) and its last 128 bytes (where an ID3v1
 * tag is), and closes it. Nothing is parsed and nothing is written.
 *
 *   readtracks DIR
 *
 * Prints the number of tracks read and the bytes read.
 * Build: gcc -O2 -o readtracks readtracks.c
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static long tracks;
static long long bytes;
static char head[64 * 1024];

static int is_mp3(const char *path, int base)
{
    const char *name = path + base;
    const size_t length = strlen(name);
    return name[0] != '.' && length >= 4 && strcasecmp(name + length - 4, ".mp3") == 0;
}

static int visit(const char *path, const struct stat *info, int type, struct FTW *where)
{
    /* Hidden folders are not walked, like hidden files. */
    if (type == FTW_D && where->level > 0 && path[where->base] == '.')
        return FTW_SKIP_SUBTREE;
    if (type != FTW_F || !S_ISREG(info->st_mode) || !is_mp3(path, where->base))
        return FTW_CONTINUE;

    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        perror(path);
        return FTW_CONTINUE;
    }
    ssize_t got = read(fd, head, sizeof head);
    if (got > 0)
        bytes += got;
    struct stat now;
    if (fstat(fd, &now) == 0 && now.st_size >= 128) {
        char tail[128];
        got = pread(fd, tail, sizeof tail, now.st_size - 128);
        if (got > 0)
            bytes += got;
    }
    close(fd);
    ++tracks;
    return FTW_CONTINUE;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: readtracks DIR\n");
        return 2;
    }
    if (nftw(argv[1], visit, 64, FTW_PHYS | FTW_ACTIONRETVAL) != 0) {
        perror(argv[1]);
        return 1;
    }
    printf("%ld tracks, %lld bytes\n", tracks, bytes);
    return 0;
}
