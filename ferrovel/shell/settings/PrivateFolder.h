#pragma once

#include <JuceHeader.h>

/** Makes sure folder is a real folder (not a link) of the running user that only this user can
    read, write or enter: creates it (and missing parents) or narrows its rights. False when that
    cannot be had, for example because another user owns it. */
bool createPrivateFolder (const File& folder);

/** A private folder of the running user below parent: parent/"ferrovel-<uid>", or a fresh
    uniquely named one when that name is taken by something that is not ours. */
File findPrivateUserFolder (const File& parent);

/** Where the application keeps its temporary files: TMPDIR when it is set, else this user's
    private folder below the system's shared temporary folder. */
File getPrivateTempRoot();
