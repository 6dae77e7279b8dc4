#pragma once

#include <JuceHeader.h>

#include "platform/http/InternetRequest.h"

/** Where the video service lives and how long the client waits for it: one place for the endpoints,
    the namespaces of the upload entry and the network time-outs. Tests point it at loopback. */
struct YouTubeService
{
    String loginUrl;        // the account-login exchange (HTTPS)
    String uploadUrlBase;   // scheme, host and port of the upload endpoint
    String uploadHost;      // the value of the upload request's "Host:" header
    String categoriesUrl;   // the category document; also the entry's category scheme
    String atomNamespace, mediaNamespace, schemaNamespace;
    InternetRequest::Timeouts timeouts;

    /** The service as shipped. */
    static YouTubeService makeDefault();

    /** The service the client talks to now. */
    static YouTubeService current();

    /** Replaces the service the client talks to (tests use loopback servers). */
    static void setCurrent (const YouTubeService&);
};
