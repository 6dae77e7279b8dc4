/* The render C interface as a host sees it: public header, liborelith, plain C. */
#define _GNU_SOURCE
#include <Orelith/TNRender.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "host-check.h"

/* Runs fn with the standard error stream going into memory; returns what it wrote. */
static char *captured(void (*fn)(void))
{
    /* One static buffer serves every call, so the returned text lasts only until the next call; a
       caller must finish comparing before capturing again. Output beyond 4095 bytes is cut off. */
    static char text[4096];
    /* Text already buffered for stderr must reach the real stream before descriptor 2 is switched,
       or it would end up in the capture. */
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int memory = memfd_create("stderr", 0);
    dup2(memory, STDERR_FILENO);
    fn();
    /* Flushed again while descriptor 2 still points at the memory file; otherwise buffered output
       of fn would go to the restored stream and be missing here. */
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    /* Writing left the file offset at the end, and the duplicate descriptor shares it, so without
       the rewind the read would return nothing. */
    lseek(memory, 0, SEEK_SET);
    ssize_t n = read(memory, text, sizeof text - 1);
    /* A failed read gives -1 and no output gives 0; both become the empty string. */
    text[n > 0 ? n : 0] = '\0';
    close(memory);
    return text;
}

static void show_null(void)
{
    TNRenderShow(NULL);
}

static void show_statistics(void)
{
    TNRenderShowStatistics();
}

static char journal[256];

static void observe(void *object, void *context, void *value)
{
    char item[64];
    /* Pointers are printed as plain numbers, so object 7 and value 1 under the context "second"
       become "second:7:1 ", and a null object becomes 0. */
    snprintf(item, sizeof item, "%s:%lu:%lu ", (const char *)context, (unsigned long)(size_t)object,
             (unsigned long)(size_t)value);
    /* The bound of strncat does not count the terminator, hence the extra -1. */
    strncat(journal, item, sizeof journal - strlen(journal) - 1);
}

int main(void)
{
    CHECK(TNRenderRetain(NULL) == NULL);
    TNRenderRelease(NULL);

    CHECK(strcmp(captured(show_null), "()\n") == 0);
    const char *statistics = captured(show_statistics);
    /* The prefix is 27 characters long; the time printed after it varies, so the comparison stops
       there. */
    CHECK(strncmp(statistics, "\n** Render objects at time ", 27) == 0);
    CHECK(strstr(statistics, " **\n\n                TYPE COUNT\n") != NULL);

    /* Observers: oldest first, kind 11 from collect, kind 12 ignored. */
    TNRenderNotificationAddObserver(11, NULL, observe, "first");
    TNRenderNotificationAddObserver(11, NULL, observe, "second");
    TNRenderNotificationAddObserver(12, NULL, observe, "never");
    TNRenderCollect(-1);
    TNRenderCollect(2);
    /* Kind 12 has an observer and is posted here, yet "never" must not show up in the journal. Nor
       does the collect with -1 leave an entry: both expected entries carry the value 2. */
    TNRenderNotificationPostNotification(12, NULL, NULL, false);
    CHECK(strcmp(journal, "first:0:2 second:0:2 ") == 0);
    TNRenderNotificationRemoveObserver(11, NULL, observe, "first");
    journal[0] = '\0';
    TNRenderNotificationPostNotification(11, (void *)7, (void *)1, false);
    CHECK(strcmp(journal, "second:7:1 ") == 0);
    TNRenderNotificationRemoveEveryObserver("second");
    journal[0] = '\0';
    TNRenderCollect(0);
    CHECK(journal[0] == '\0');

    TNRenderSetGlobalFeatureFlags(0x30);
    CHECK(TNRenderGetGlobalFeatureFlags() == 0x30);

    CHECK(strcmp(TNRenderImageFormatName(1), "BGRA8888") == 0);
    CHECK(strcmp(TNRenderImageFormatName(14), "UNKNOWN") == 0);
    CHECK(TNRenderImageBitsPerPixel(11) == 128);
    CHECK(TNRenderImageBitsPerComponent(4) == 5);
    CHECK(!TNRenderImageIsNative(0));
    CHECK(!TNRenderImageHasAlpha(14));
    CHECK(TNRenderImageDRBitmapInfo(5) == 0x1006);
    CHECK(TNRenderImageRowbytes(0, 5) == 32);
    CHECK(TNRenderImageRowbytes(0, 9) == 64);

    return host_check_status();
}
