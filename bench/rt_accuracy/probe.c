/* Watches a region of the X framebuffer for stimulus onsets, answers each with an XTest key press
 * a known delay later, and logs the times (CLOCK_MONOTONIC, ns) one trial per line:
 *   onset_ns press_ns poll_ns
 * onset_ns is taken right after the grab that first shows the stimulus; poll_ns is the time from
 * the start of the grab before it, so the true change lies within poll_ns before onset_ns: that is
 * the probe's own uncertainty.
 *   probe change  Y H KEYSYM TRIALS SEED IDLE_SECONDS ACCENT_RRGGBB
 *       an onset is the region (full width, rows Y..Y+H) changing from the picture without a
 *       stimulus (Spotter's arrow)
 *   probe covered Y KEYSYM TRIALS SEED IDLE_SECONDS ACCENT_RRGGBB COVER_RRGGBB
 *       an onset is a disc of the cover colour appearing on row Y, or the covered disc moving right
 *       (the next disc covered while the strip slides left; Symbol Check)
 * Both wait for the task scene's accent bar along the top edge first. The grabs use MIT-SHM when
 * the server has it. What the probe cannot see is scan-out: a virtual framebuffer has no display. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static int64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void sleep_until(int64_t ns) {
    for (;;) {
        int64_t left = ns - now_ns();
        if (left <= 0) return;
        if (left > 2000000) {
            struct timespec s = {0, (long)(left - 1000000)};
            nanosleep(&s, NULL);
        }
    }
}

static void sleep_ms(long ms) {
    struct timespec s = {ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&s, NULL);
}

/* One region of the root window, grabbed again and again into the same image. */
typedef struct {
    Display* d;
    Window root;
    int x, y, w, h;
    XImage* img;
    XShmSegmentInfo shm;
    int useShm;
} Grab;

static void region_open(Grab* r, Display* d, int x, int y, int w, int h) {
    memset(r, 0, sizeof *r);
    r->d = d, r->root = DefaultRootWindow(d), r->x = x, r->y = y, r->w = w, r->h = h;
    const int scr = DefaultScreen(d);
    if (XShmQueryExtension(d)) {
        r->img = XShmCreateImage(d, DefaultVisual(d, scr), (unsigned)DefaultDepth(d, scr), ZPixmap, NULL, &r->shm,
                                 (unsigned)w, (unsigned)h);
        if (r->img) {
            r->shm.shmid = shmget(IPC_PRIVATE, (size_t)r->img->bytes_per_line * (size_t)h, IPC_CREAT | 0600);
            r->shm.shmaddr = r->img->data = shmat(r->shm.shmid, NULL, 0);
            r->shm.readOnly = False;
            r->useShm = r->shm.shmaddr != (void*)-1 && XShmAttach(d, &r->shm);
            XSync(d, False);
            shmctl(r->shm.shmid, IPC_RMID, NULL);
        }
    }
    if (!r->useShm) r->img = NULL;
}

/* Grabs the region; the image stays valid until the next grab. */
static XImage* region_grab(Grab* r) {
    if (r->useShm) {
        XShmGetImage(r->d, r->root, r->img, r->x, r->y, AllPlanes);
        return r->img;
    }
    if (r->img) XDestroyImage(r->img);
    r->img = XGetImage(r->d, r->root, r->x, r->y, (unsigned)r->w, (unsigned)r->h, AllPlanes, ZPixmap);
    return r->img;
}

static inline uint32_t px(const XImage* im, int x, int y) {
    if (im->bits_per_pixel == 32) return *(const uint32_t*)(im->data + (size_t)y * (size_t)im->bytes_per_line + (size_t)x * 4);
    return (uint32_t)XGetPixel((XImage*)im, x, y);
}

static inline int rgb_dist(uint32_t p, uint32_t q) {
    return abs((int)(p & 0xff) - (int)(q & 0xff)) + abs((int)((p >> 8) & 0xff) - (int)((q >> 8) & 0xff)) +
           abs((int)((p >> 16) & 0xff) - (int)((q >> 16) & 0xff));
}

/* Pixels that differ clearly from the reference copy. */
static long differing(const XImage* a, const uint32_t* ref) {
    long n = 0;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
            if (rgb_dist(px(a, x, y), ref[(size_t)y * (size_t)a->width + (size_t)x]) > 60) ++n;
    return n;
}

static void copy_pixels(const XImage* a, uint32_t* out) {
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x) out[(size_t)y * (size_t)a->width + (size_t)x] = px(a, x, y);
}

/* Centre x of the widest run of cover-coloured pixels on the row, or -1. */
static int cover_x(const XImage* a, uint32_t cover) {
    int best = -1, bestLen = 0, start = -1;
    for (int x = 0; x <= a->width; ++x) {
        const int in = x < a->width && rgb_dist(px(a, x, 0), cover) < 24;
        if (in && start < 0) start = x;
        if (!in && start >= 0) {
            if (x - start > bestLen) bestLen = x - start, best = (start + x) / 2;
            start = -1;
        }
    }
    return bestLen >= 12 ? best : -1;
}

static void press(Display* d, KeyCode key) {
    XTestFakeKeyEvent(d, key, True, CurrentTime);
    XFlush(d);
    XTestFakeKeyEvent(d, key, False, CurrentTime);
    XFlush(d);
}

/* 200-800 ms in microsteps, so that the stored whole milliseconds do not line up with the delays. */
static int64_t answer_delay(void) { return 200000000 + (int64_t)(rand() % 600001) * 1000; }

int main(int argc, char** argv) {
    const int covered = argc > 1 && strcmp(argv[1], "covered") == 0;
    if (argc < (covered ? 9 : 9) || (!covered && strcmp(argv[1], "change") != 0)) {
        fprintf(stderr,
                "usage: probe change Y H KEYSYM TRIALS SEED IDLE_SECONDS ACCENT_RRGGBB\n"
                "       probe covered Y KEYSYM TRIALS SEED IDLE_SECONDS ACCENT_RRGGBB COVER_RRGGBB\n");
        return 2;
    }
    int a = 2;
    const int rowY = atoi(argv[a++]);
    const int rowH = covered ? 1 : atoi(argv[a++]);
    const KeySym sym = XStringToKeysym(argv[a++]);
    const int trials = atoi(argv[a++]);
    srand((unsigned)atoi(argv[a++]));
    const int64_t idle = (int64_t)(atof(argv[a++]) * 1e9);
    const uint32_t gate = (uint32_t)strtoul(argv[a++], NULL, 16);
    const uint32_t cover = covered ? (uint32_t)strtoul(argv[a++], NULL, 16) : 0;

    Display* d = XOpenDisplay(NULL);
    if (!d) return fprintf(stderr, "probe: no X display\n"), 1;
    const int width = DisplayWidth(d, DefaultScreen(d));
    const KeyCode key = XKeysymToKeycode(d, sym);
    XTestFakeMotionEvent(d, -1, width / 2, rowY + 200, CurrentTime);  // focus follows the pointer
    XFlush(d);

    Grab bar, row;
    region_open(&bar, d, width / 2 - 4, 2, 8, 1);
    region_open(&row, d, 0, rowY, width, rowH);
    fprintf(stderr, "probe: %s grabs\n", row.useShm ? "MIT-SHM" : "XGetImage");
    while (rgb_dist(px(region_grab(&bar), 4, 0), gate) >= 40) sleep_ms(5);
    sleep_ms(1500);  // the scene settles

    const size_t n = (size_t)width * (size_t)rowH;
    uint32_t* ref = malloc(n * sizeof *ref);
    uint32_t* prev = malloc(n * sizeof *prev);
    copy_pixels(region_grab(&row), ref);
    int done = 0, lastX = -1;
    int64_t lastChange = now_ns(), pollStart = now_ns();
    while (done < trials) {
        const int64_t before = now_ns();
        XImage* im = region_grab(&row);
        const int64_t seen = now_ns();
        const int64_t window = seen - pollStart;
        pollStart = before;
        int onset;
        if (covered) {
            const int x = cover_x(im, cover);
            /* The strip only moves left, a few pixels a frame: a cover to the right is a new one. */
            onset = x >= 0 && (lastX < 0 || x > lastX + 8);
            lastX = x;
        } else {
            onset = differing(im, ref) >= 40;
        }
        if (!onset) {
            if (seen - lastChange > idle) break;
            continue;
        }
        const int64_t due = seen + answer_delay();
        sleep_until(due);
        /* Where the cover is just before the answer, which can move it on as soon as it lands. */
        if (covered) lastX = cover_x(region_grab(&row), cover);
        const int64_t pressed = now_ns();
        press(d, key);
        printf("%lld %lld %lld\n", (long long)seen, (long long)pressed, (long long)window);
        fflush(stdout);
        ++done;
        lastChange = now_ns();
        if (covered) {
            pollStart = now_ns();
            continue;
        }
        /* Wait until the stimulus has gone and the region has settled, then take it as the new
         * picture without a stimulus. */
        int64_t quietSince = 0;
        copy_pixels(region_grab(&row), prev);
        for (;;) {
            sleep_ms(20);
            XImage* again = region_grab(&row);
            const long moving = differing(again, prev);
            const long fromRef = differing(again, ref);
            copy_pixels(again, prev);
            if (moving < 5 && fromRef < 40) {
                if (!quietSince) quietSince = now_ns();
                if (now_ns() - quietSince > 150000000) {
                    memcpy(ref, prev, n * sizeof *ref);
                    break;
                }
            } else {
                quietSince = 0;
            }
            if (now_ns() - pressed > idle) break;
        }
        lastChange = now_ns();
        pollStart = now_ns();
    }
    XCloseDisplay(d);
    return 0;
}
