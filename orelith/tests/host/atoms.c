/* Atoms as a host sees them: public headers, liborelith and libobrion, plain C. */
#include <Orelith/TNAtom.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host-check.h"

/* A NULL string, or one that cannot be converted into the buffer, counts as a mismatch, so a
   failed lookup fails the check. */
static int has_text(OBStringRef string, const char *expected)
{
    char buffer[128];
    return string && OBStringGetCString(string, buffer, sizeof buffer, kOBStringEncodingUTF8) &&
           strcmp(buffer, expected) == 0;
}

int main(void)
{
    CHECK(TNInternAtomWithCString("opacity") == 198);
    CHECK(TNInternAtomWithCString("DODFunction") == 1);
    CHECK(TNInternAtomWithCString("zPosition") == 315);
    CHECK(has_text(TNAtomGetString(198), "opacity"));
    CHECK(has_text(TNAtomGetString(0), "<nil>"));
    CHECK(TNAtomGetString(316) == NULL);

    OBStringRef name = OBStringCreateWithCString(NULL, "hostProperty", kOBStringEncodingUTF8);
    /* With false an unknown name is only looked up and gives 0. This must come before the call
       with true, which registers the name. */
    CHECK(TNInternAtom(name, false) == 0);
    TNAtom atom = TNInternAtom(name, true);
    /* 316 has no string even before this registration, and the first new name gets 317. */
    CHECK(atom == 317);
    CHECK(TNInternAtomWithCString("hostProperty") == atom);
    CHECK(has_text(TNAtomGetString(atom), "hostProperty"));
    OBRelease(name);

    /* The callback takes the atom's number itself cast to a pointer, not the address of a
       variable. */
    OBStringRef description = kTNAtomOBDictionaryKeyCallbacks.copyDescription((const void *)(size_t)atom);
    CHECK(has_text(description, "hostProperty"));
    OBRelease(description);

    return host_check_status();
}
