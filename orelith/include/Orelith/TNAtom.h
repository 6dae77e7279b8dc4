#ifndef ORELITH_TNATOM_H
#define ORELITH_TNATOM_H

/* Atoms: small numbers that each stand for one string for the life of the process. Property
   names, key-path components, filter keys and the like cross the library as atoms. 0 is no
   atom; 1 to 315 are the built-in names; 316 is never assigned; names interned at run time
   are numbered from 317 in the order they first appear and are never freed. */

#include <Orelith/TNBase.h>
#include <Obrion/OBDictionary.h>
#include <Obrion/OBString.h>
#include <stdbool.h>
#include <stdint.h>

TN_EXTERN_C_BEGIN

typedef uint32_t TNAtom;

/* The atom of the string's text; 0 for null. An unknown text gets a new atom with create and
   0 without. Safe on any thread. */
TN_EXPORT TNAtom TNInternAtom(OBStringRef string, bool create);

/* The atom of a NUL-terminated UTF-8 text, created when new; 0 for null or invalid text. */
TN_EXPORT TNAtom TNInternAtomWithCString(const char *cString);

/* The atom's string, not retained: "<nil>" for 0, null for 316 and for numbers not assigned
   yet, "<unknown>" for numbers far beyond those assigned. */
TN_EXPORT OBStringRef TNAtomGetString(TNAtom atom);

/* Key callbacks for dictionaries keyed by atoms: keys are plain values, described by their
   strings. */
TN_EXTERN const OBDictionaryKeyCallBacks kTNAtomOBDictionaryKeyCallbacks;

TN_EXTERN_C_END

#endif
