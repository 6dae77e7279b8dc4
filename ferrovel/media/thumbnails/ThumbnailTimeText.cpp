/*
 * Builds the text from a time's local fields and a fixed table of month names, so the system
 * language has no effect on it.
 */
#include "media/thumbnails/ThumbnailTimeText.h"

String formatThumbnailTimeText (const Time& time)
{
    static const char* const monthNames[12] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    const int hour = time.getHours();
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;

    // getMonth() counts from 0, so it indexes the table directly.
    return String (time.getDayOfMonth()) + " " + monthNames[time.getMonth()] + " " + String (time.getYear())
           + " " + String (hour12) + ":" + String (time.getMinutes()).paddedLeft ('0', 2)
           + ":" + String (time.getSeconds()).paddedLeft ('0', 2) + (hour < 12 ? " am" : " pm");
}
