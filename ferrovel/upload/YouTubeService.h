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
    String siteUrl;         // scheme and host of the pages opened in the browser (account creation, own videos)
    InternetRequest::Timeouts timeouts;
    int categoriesTotalMs = 20000;  // the whole category document, however slowly it comes

    /** The page where a new account is made, and the page listing the user's own videos. */
    String getAccountCreationUrl() const { return siteUrl + "/create_account?next=%2F"; }
    String getMyVideosUrl() const { return siteUrl + "/my_videos"; }

    /** The service as shipped. */
    static YouTubeService makeDefault();

    /** The service the client talks to now. */
    static YouTubeService current();

    /** Replaces the service the client talks to (tests use loopback servers). */
    static void setCurrent (const YouTubeService&);
};
