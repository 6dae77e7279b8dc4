/*
 * Joins the fields of a Time; getMonth counts from 0, hence the added 1.
 */
#include "shell/util/DateTimeText.h"

String formatDateTime (const Time& time)
{
    return String (time.getYear()) + "/" + String (time.getMonth() + 1) + "/" + String (time.getDayOfMonth())
         + " " + String (time.getHours()) + ":" + String (time.getMinutes()).paddedLeft ('0', 2);
}
