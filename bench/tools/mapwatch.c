/* Runs a program on the X display and prints, once its first window of at least
 * 400 x 300 pixels is mapped, the milliseconds from just before the program was
 * started and the program's process id:  "<ms> <pid>\n".
 * It then waits for its standard input to close, ends the program (SIGTERM, then
 * SIGKILL after two seconds) and exits. Exit status 1 when no window came in time.
 *
 *   oculora_bench_mapwatch <timeout-ms> <program> [arguments...]
 *
 * Watching the root window's MapNotify events from a client of our own measures both
 * programs alike, from outside, with the dynamic loader's work on the clock. */
#define _DEFAULT_SOURCE
#include <X11/Xlib.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

static void endChild(pid_t child)
{
    int status;
    kill(child, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(child, &status, WNOHANG) == child)
            return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s <timeout-ms> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    const double timeoutMs = atof(argv[1]);
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "mapwatch: no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = nowMs();
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        execvp(argv[2], argv + 2);
        perror("mapwatch: exec");
        _exit(127);
    }

    const int fd = ConnectionNumber(display);
    double mappedAt = -1;
    while (mappedAt < 0) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify)
                continue;
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, event.xmap.window, &attributes) && attributes.width >= 400
                && attributes.height >= 300) {
                mappedAt = nowMs();
                break;
            }
        }
        if (mappedAt >= 0)
            break;
        const double left = start + timeoutMs - nowMs();
        int status;
        if (left <= 0 || waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "mapwatch: no window from %s\n", argv[2]);
            endChild(child);
            return 1;
        }
        struct pollfd pfd = {fd, POLLIN, 0};
        poll(&pfd, 1, left < 50 ? (int)left + 1 : 50);
    }
    printf("%.3f %d\n", mappedAt - start, (int)child);
    fflush(stdout);

    char buffer[256];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        break;
    }
    endChild(child);
    XCloseDisplay(display);
    return 0;
}
