#pragma once

/** Sets up libcurl for the whole process the first time any thread asks; later calls return at
    once. Every user of libcurl calls it before its first handle. */
void initialiseCurlOnce();
