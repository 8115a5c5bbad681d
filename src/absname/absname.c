/* The absname command: prints the canonical absolute form of one path name,
 * taken from its single argument or from the first line of standard input.
 * It uses the C library alone; the platform's realpath does the resolving. */

#define _XOPEN_SOURCE 700

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The first line of standard input: at most 4095 bytes and a NUL. */
static char inbuffer[4096];
/* The resolved path, written by realpath. */
static char buffer[4096];

#ifdef PATH_MAX
/* realpath may write up to PATH_MAX bytes into a caller-supplied buffer. */
_Static_assert(sizeof buffer >= PATH_MAX, "buffer must hold PATH_MAX bytes");
#endif

static const char USAGE[] = "Usage: absname filename";
static const char EREAD[] = "Error reading from stdin";

enum LineRead { LINE_READ, LINE_UNREADABLE, LINE_TOO_LONG, LINE_WITH_NUL };

/* Writes text as a line to standard output and flushes it at once, so that a
 * full disk or a closed pipe becomes a failure the caller sees instead of a
 * silently lost name. */
static int printLine(const char* text) {
    if (puts(text) != EOF && fflush(stdout) != EOF) return 1;
    fprintf(stderr, "absname: write error: %s\n", strerror(errno));
    return 0;
}

static int reportResolveFailure(int error) {
    fprintf(stderr, "call to readpath failed with: %s\n", strerror(error));
    return EXIT_FAILURE;
}

/* Reads the first line of standard input into inbuffer, without its
 * newline, byte by byte: its length is known, so a NUL byte in it is seen.
 * A name that holds a NUL would be cut short there and could resolve to
 * some other file, just as a name cut short by the buffer. */
static enum LineRead readFirstLine(void) {
    size_t length = 0;
    int next;
    while ((next = getchar()) != EOF && next != '\n') {
        if (length == sizeof inbuffer - 1) return LINE_TOO_LONG;
        inbuffer[length++] = (char)next;
    }
    if (ferror(stdin) || (next == EOF && length == 0)) return LINE_UNREADABLE;
    inbuffer[length] = '\0';
    return memchr(inbuffer, '\0', length) != NULL ? LINE_WITH_NUL : LINE_READ;
}

static int printCanonical(const char* name) {
    if (realpath(name, buffer) == NULL) return reportResolveFailure(errno);
    return printLine(buffer) ? EXIT_SUCCESS : EXIT_FAILURE;
}

/* A line too long for inbuffer fails as a name too long, one that holds a
 * NUL byte as an invalid name. */
static int printCanonicalOfFirstLine(void) {
    switch (readFirstLine()) {
        case LINE_UNREADABLE:
            fwrite(EREAD, 1, sizeof EREAD - 1, stderr);
            return EXIT_FAILURE;
        case LINE_TOO_LONG:
            return reportResolveFailure(ENAMETOOLONG);
        case LINE_WITH_NUL:
            return reportResolveFailure(EINVAL);
        case LINE_READ:
            break;
    }
    return printCanonical(inbuffer);
}

int main(int argc, char** argv) {
    if (argc > 2) {
        printLine(USAGE);
        exit(EXIT_FAILURE);
    }
    exit(argc == 2 ? printCanonical(argv[1]) : printCanonicalOfFirstLine());
}
