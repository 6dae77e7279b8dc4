#ifndef OBRION_OBRION_H
#define OBRION_OBRION_H

/* Obrion, the base-object library: everything a host includes. */

#include <Obrion/OBBase.h>
#include <Obrion/OBString.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBDictionary.h>
#include <Obrion/OBSet.h>
#include <Obrion/OBData.h>
#include <Obrion/OBURL.h>
#include <Obrion/OBError.h>

#endif
