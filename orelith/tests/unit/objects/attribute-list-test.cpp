/*
 * Checks a list that stores typed values under atoms: how values convert when read as another
 * type, what a walk over the list reports, and who holds references to stored objects. A null list
 * is the empty list, and TNAttributeListSet returns the list to use from then on, so the tests
 * assign its result back before the next call. Numbers go through set_number and get_number, walks
 * through record_visit, and a test that builds a list ends by freeing it. Counted objects make
 * retains, releases and finalization visible.
 */
#include "objects/attribute-list.h"

#include "../obrion/ob-test-support.h"

#include <Orelith/TNTransform3D.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The list does not tie an atom to a type, so these two serve for numbers, points, transforms and
// objects alike. They only have to differ from each other.
const TNAtom kAtom = 198;
const TNAtom kOtherAtom = 10;

// Reads the count directly from the object's header so that tests can compare exact values. The
// object must still be alive, so a finalized one is checked through its counter instead.
uint32_t references(OBTypeRef object)
{
    return static_cast<const OBRuntimeBase *>(object)->_references;
}

// Stores a number as the given numeric type.
TNAttributeList *set_number(TNAttributeList *list, TNAtom atom, TNAttributeType type, double value)
{
    // All members share one address, so &source is a valid pointer to whichever type the switch
    // has filled in.
    union {
        bool b;
        int8_t i8;
        uint8_t u8;
        int16_t i16;
        uint16_t u16;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
        uint64_t u64;
        float f;
        double d;
    } source;
    // Long and ULong are 32 bits wide here, whatever the platform's long is. The value must fit
    // the stored type, since converting an out-of-range double to an integer is undefined in C++;
    // narrowing is left to the list when it reads. A type not named here is filled in as a double.
    switch (type) {
    case kTNAttributeBool: source.b = value != 0; break;
    case kTNAttributeInt8: source.i8 = int8_t(value); break;
    case kTNAttributeUInt8: source.u8 = uint8_t(value); break;
    case kTNAttributeInt16: source.i16 = int16_t(value); break;
    case kTNAttributeUInt16: source.u16 = uint16_t(value); break;
    case kTNAttributeInt32:
    case kTNAttributeLong: source.i32 = int32_t(value); break;
    case kTNAttributeUInt32:
    case kTNAttributeULong: source.u32 = uint32_t(value); break;
    case kTNAttributeInt64: source.i64 = int64_t(value); break;
    case kTNAttributeUInt64: source.u64 = uint64_t(value); break;
    case kTNAttributeFloat: source.f = float(value); break;
    default: source.d = value; break;
    }
    return TNAttributeListSet(list, atom, type, &source);
}

// Reads the atom as the given numeric type and widens what it got to a double.
bool get_number(const TNAttributeList *list, TNAttributeType type, double *value)
{
    // The point member is there for size: a case may ask for a point, and the buffer must be large
    // enough for it if the list does write one.
    union {
        bool b;
        int8_t i8;
        uint8_t u8;
        int16_t i16;
        uint16_t u16;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
        uint64_t u64;
        float f;
        double d;
        DRPoint point;
    } out;
    std::memset(&out, 0, sizeof out);
    // Reads kAtom only, so numbers stored under another atom cannot be checked with this helper.
    // On failure *value keeps what the caller put there.
    if (!TNAttributeListGet(kAtom, type, list, &out))
        return false;
    switch (type) {
    case kTNAttributeBool: *value = out.b; break;
    case kTNAttributeInt8: *value = out.i8; break;
    case kTNAttributeUInt8: *value = out.u8; break;
    case kTNAttributeInt16: *value = out.i16; break;
    case kTNAttributeUInt16: *value = out.u16; break;
    case kTNAttributeInt32:
    case kTNAttributeLong: *value = out.i32; break;
    case kTNAttributeUInt32:
    case kTNAttributeULong: *value = out.u32; break;
    case kTNAttributeInt64: *value = double(out.i64); break;
    case kTNAttributeUInt64: *value = double(out.u64); break;
    case kTNAttributeFloat: *value = out.f; break;
    case kTNAttributeDouble: *value = out.d; break;
    default: *value = 0; break;
    }
    return true;
}

// One conversion: value is stored as one type and read as the wanted one. When converts is false
// the read must fail, and expected is ignored.
struct NumberCase {
    const char *name;
    TNAttributeType stored;
    double value;
    TNAttributeType wanted;
    bool converts;
    double expected;
};

// Used only as an input. It could not be an expected result, because NaN does not compare equal to
// itself.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Narrow reads keep the low bits: 300 is 0x12c, so its low byte 0x2c gives 44, and 4294967301 is
// 2^32 + 5, so its low 32 bits give 5. A stored uint32 reads as signed when widened: 4294967295
// becomes -1. Reading as bool depends on the stored type: 0.5 is true because it is not zero, but
// the integer 256 is false because its low byte is 0. Infinity read as uint8 first becomes the
// lowest integer, whose low byte is 0.
const NumberCase kNumberCases[] = {
    {"float to int32 truncates", kTNAttributeFloat, 2.9, kTNAttributeInt32, true, 2},
    {"negative float to int32 truncates toward zero", kTNAttributeFloat, -2.9, kTNAttributeInt32, true, -2},
    {"double to long", kTNAttributeDouble, -7.75, kTNAttributeLong, true, -7},
    {"float reads back as double", kTNAttributeFloat, 2.9, kTNAttributeDouble, true, double(2.9f)},
    {"double rounds to float", kTNAttributeDouble, 0.1, kTNAttributeFloat, true, double(0.1f)},
    {"uint32 with the top bit reads as a negative float", kTNAttributeUInt32, 2147483648.0, kTNAttributeFloat,
     true, -2147483648.0},
    {"uint32 sign-extends to int64", kTNAttributeUInt32, 4294967295.0, kTNAttributeInt64, true, -1},
    {"int32 to uint8 takes the low byte", kTNAttributeInt32, -1, kTNAttributeUInt8, true, 255},
    {"int32 to int8 takes the low byte", kTNAttributeInt32, 300, kTNAttributeInt8, true, 44},
    {"int32 to uint16 takes the low 16 bits", kTNAttributeInt32, 0x12345, kTNAttributeUInt16, true, 0x2345},
    {"int8 is sign-extended", kTNAttributeInt8, -5, kTNAttributeDouble, true, -5},
    {"uint8 is zero-extended", kTNAttributeUInt8, 200, kTNAttributeInt32, true, 200},
    {"int16 to uint32", kTNAttributeInt16, -2, kTNAttributeUInt32, true, 4294967294.0},
    {"int64 to int32 takes the low 32 bits", kTNAttributeInt64, 4294967301.0, kTNAttributeInt32, true, 5},
    {"int64 to double", kTNAttributeInt64, -3, kTNAttributeDouble, true, -3},
    {"uint64 to float", kTNAttributeUInt64, 1048576, kTNAttributeFloat, true, 1048576},
    {"double beyond int32 to uint32 goes through 64 bits", kTNAttributeDouble, 3e9, kTNAttributeUInt32, true,
     3e9},
    {"double beyond int32 to int32 is the lowest integer", kTNAttributeDouble, 3e9, kTNAttributeInt32, true,
     -2147483648.0},
    {"not a number to int32 is the lowest integer", kTNAttributeDouble, kNaN, kTNAttributeInt32, true,
     -2147483648.0},
    {"not a number to int64 is the lowest integer", kTNAttributeDouble, kNaN, kTNAttributeInt64, true,
     -9223372036854775808.0},
    {"infinity to uint8 is the low byte of the lowest integer", kTNAttributeDouble, HUGE_VAL, kTNAttributeUInt8,
     true, 0},
    {"zero double is false", kTNAttributeDouble, 0.0, kTNAttributeBool, true, 0},
    {"half is true", kTNAttributeFloat, 0.5, kTNAttributeBool, true, 1},
    {"true reads as 1", kTNAttributeBool, 1, kTNAttributeDouble, true, 1},
    {"256 as bool is its low byte", kTNAttributeInt32, 256, kTNAttributeBool, true, 0},
    {"a number is not a point", kTNAttributeDouble, 1, kTNAttributePoint, false, 0},
    {"a number is not an object", kTNAttributeInt32, 1, kTNAttributeObject, false, 0},
};

TEST(AttributeList, NumbersConvertBetweenTypes)
{
    for (const NumberCase &c : kNumberCases) {
        SCOPED_TRACE(c.name);
        TNAttributeList *list = set_number(nullptr, kAtom, c.stored, c.value);
        ASSERT_NE(list, nullptr);
        // No case expects this number, so a read that fails by mistake cannot pass the comparison
        // below with a leftover value.
        double value = -12345;
        EXPECT_EQ(get_number(list, c.wanted, &value), c.converts);
        if (c.converts) {
            // Exact comparison works because the table holds already rounded values, such as
            // double(2.9f) in place of 2.9.
            EXPECT_EQ(value, c.expected);
        }
        TNAttributeListFree(list);
    }
}

TEST(AttributeList, StructuresReadOnlyAsThemselvesExceptTheAffinePartOfA3DTransform)
{
    TNAttributeList *list = nullptr;
    const DRPoint point = {3, 4};
    list = TNAttributeListSet(list, kAtom, kTNAttributePoint, &point);
    // A size has the same layout as a point, two coordinates, but the types differ. The read must
    // fail and leave the -1 in place.
    DRSize size = {-1, -1};
    EXPECT_FALSE(TNAttributeListGet(kAtom, kTNAttributeSize, list, &size));
    EXPECT_EQ(size.width, -1);
    DRPoint read = {};
    EXPECT_TRUE(TNAttributeListGet(kAtom, kTNAttributePoint, list, &read));
    EXPECT_EQ(read.x, 3);
    EXPECT_EQ(read.y, 4);

    TNTransform3D transform = TNTransform3DMakeTranslation(5, 6, 7);
    // Different values off the diagonal, so that swapping b and c would show.
    transform.m12 = 2;
    transform.m21 = 3;
    list = TNAttributeListSet(list, kOtherAtom, kTNAttributeTransform3D, &transform);
    DRAffineTransform affine = {};
    // The affine part keeps the upper left 2 by 2 block and the x and y translation, giving 1, 2,
    // 3, 1, 5, 6. The z translation of 7 is dropped.
    EXPECT_TRUE(TNAttributeListGet(kOtherAtom, kTNAttributeAffineTransform, list, &affine));
    EXPECT_EQ(affine.a, 1);
    EXPECT_EQ(affine.b, 2);
    EXPECT_EQ(affine.c, 3);
    EXPECT_EQ(affine.d, 1);
    EXPECT_EQ(affine.tx, 5);
    EXPECT_EQ(affine.ty, 6);

    // The opposite direction is refused: an affine transform does not widen to a 3D one, and the
    // output stays the identity it was set to. This call also changes the type of an existing
    // entry.
    list = TNAttributeListSet(list, kOtherAtom, kTNAttributeAffineTransform, &affine);
    TNTransform3D back = TNTransform3DIdentity;
    EXPECT_FALSE(TNAttributeListGet(kOtherAtom, kTNAttributeTransform3D, list, &back));
    EXPECT_TRUE(TNTransform3DIsIdentity(back));

    const DRRect rect = {{1, 2}, {3, 4}};
    // Replaces the point under kAtom with a rectangle, which needs twice the room, so the entry
    // cannot simply reuse a point-sized space.
    list = TNAttributeListSet(list, kAtom, kTNAttributeRect, &rect);
    DRRect rect_read = {};
    EXPECT_TRUE(TNAttributeListGet(kAtom, kTNAttributeRect, list, &rect_read));
    EXPECT_TRUE(std::memcmp(&rect, &rect_read, sizeof rect) == 0);
    double number = 0;
    EXPECT_FALSE(TNAttributeListGet(kAtom, kTNAttributeDouble, list, &number));
    TNAttributeListFree(list);
}

TEST(AttributeList, ANullOutReportsPresenceWhateverTheType)
{
    const DRPoint point = {1, 2};
    TNAttributeList *list = TNAttributeListSet(nullptr, kAtom, kTNAttributePoint, &point);
    // Without an output the call only asks whether the atom is present, so even a transform "read"
    // of a point succeeds. With an output the types would have to be compatible.
    EXPECT_TRUE(TNAttributeListGet(kAtom, kTNAttributeTransform3D, list, nullptr));
    EXPECT_FALSE(TNAttributeListGet(kOtherAtom, kTNAttributePoint, list, nullptr));
    EXPECT_FALSE(TNAttributeListGet(kAtom, kTNAttributePoint, nullptr, nullptr));
    // A null value pointer still makes an entry for this type, as the next check shows. Presence
    // does not depend on the value.
    list = TNAttributeListSet(list, kOtherAtom, kTNAttributePointer, nullptr);
    EXPECT_TRUE(TNAttributeListGet(kOtherAtom, kTNAttributeObject, list, nullptr));
    void *pointer = &list;
    // With an output the type counts again: a value stored as kTNAttributePointer cannot be read
    // as kTNAttributePlainPointer.
    EXPECT_FALSE(TNAttributeListGet(kOtherAtom, kTNAttributePlainPointer, list, &pointer));
    TNAttributeListFree(list);
}

TEST(AttributeList, AnUnknownTypeStoresNothing)
{
    const double value = 1;
    // Both type numbers are refused, and since the list passed in is null, the null result shows
    // that no list was created. There is nothing to free.
    EXPECT_EQ(TNAttributeListSet(nullptr, kAtom, 0, &value), nullptr);
    EXPECT_EQ(TNAttributeListSet(nullptr, kAtom, 23, &value), nullptr);
}

struct Visit {
    TNAtom atom;
    TNAttributeType type;
    double number;
};

// Appends one Visit to the vector passed as context. The value pointer refers to data of the
// reported type, so the type decides how it may be read. Types without a branch, such as Int64 and
// objects, are recorded as 0.
void record_visit(TNAtom atom, const void *value, TNAttributeType type, void *context)
{
    double number = 0;
    // Int8, UInt16, Bool and Float need no branches of their own, because the list reports them as
    // Long, ULong, Long and Double.
    if (type == kTNAttributeLong)
        number = *static_cast<const int32_t *>(value);
    else if (type == kTNAttributeULong)
        number = *static_cast<const uint32_t *>(value);
    else if (type == kTNAttributeDouble)
        number = *static_cast<const double *>(value);
    else if (type == kTNAttributeRect)
        number = static_cast<const float *>(value)[2];
    static_cast<std::vector<Visit> *>(context)->push_back({atom, type, number});
}

TEST(AttributeList, ApplyVisitsNewestFirstWithNormalisedTypes)
{
    TNAttributeList *list = set_number(nullptr, 1, kTNAttributeInt8, -3);
    list = set_number(list, 2, kTNAttributeUInt16, 40000);
    list = set_number(list, 3, kTNAttributeFloat, 0.25);
    const DRRect rect = {{0, 0}, {7, 8}};
    list = TNAttributeListSet(list, 4, kTNAttributeRect, &rect);
    list = set_number(list, 5, kTNAttributeInt64, 9);
    list = set_number(list, 1, kTNAttributeBool, 1);   // set again: keeps its place

    std::vector<Visit> visits;
    TNAttributeListApply(list, record_visit, &visits);
    ASSERT_EQ(visits.size(), 5u);
    // Atom 1 was set first and then changed from -3 to true, so it stays last and reads 1. Atom 5
    // keeps its type because 64-bit integers are not normalised; its 0 comes from record_visit,
    // not from the stored 9.
    const Visit expected[] = {{5, kTNAttributeInt64, 0},
                              {4, kTNAttributeRect, 7},
                              {3, kTNAttributeDouble, 0.25},
                              {2, kTNAttributeULong, 40000},
                              {1, kTNAttributeLong, 1}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(visits[i].atom, expected[i].atom);
        EXPECT_EQ(visits[i].type, expected[i].type);
        EXPECT_EQ(visits[i].number, expected[i].number);
    }
    TNAttributeListFree(list);
}

TEST(AttributeList, ObjectsAreRetainedOnceAndReleasedWhenReplacedOrFreed)
{
    std::atomic<int> finalized{0};
    ObTest::Counted *first = ObTest::make_counted(&finalized);
    ObTest::Counted *second = ObTest::make_counted(&finalized);
    // The list takes the address of a variable holding the reference, not the reference itself, so
    // object is reassigned before each change.
    OBTypeRef object = first;
    TNAttributeList *list = TNAttributeListSet(nullptr, kAtom, kTNAttributeObject, &object);
    // One reference belongs to the test and one to the list.
    EXPECT_EQ(references(first), 2u);
    list = TNAttributeListSet(list, kAtom, kTNAttributeObject, &object);
    EXPECT_EQ(references(first), 2u) << "the object the entry already holds gains no reference";

    object = second;
    list = TNAttributeListSet(list, kAtom, kTNAttributeObject, &object);
    EXPECT_EQ(references(first), 1u);
    EXPECT_EQ(references(second), 2u);
    // The list let go of this object when it was replaced, so the test's reference is the last and
    // releasing it finalizes the object.
    OBRelease(first);
    EXPECT_EQ(finalized.load(), 1);

    const double number = 4;
    list = TNAttributeListSet(list, kAtom, kTNAttributeDouble, &number);   // a type change releases
    EXPECT_EQ(references(second), 1u);
    object = second;
    // For this object, copying yields the object itself with one more reference. Had a new object
    // been made, the release on the next line would have finalized second and the count would
    // already be 2.
    list = TNAttributeListSet(list, kAtom, kTNAttributeCopiedObject, &object);
    OBRelease(second);
    EXPECT_EQ(finalized.load(), 1);
    TNAttributeListFree(list);
    EXPECT_EQ(finalized.load(), 2);
}

TEST(AttributeList, StoringWhatAGetterReturnedUnderAnotherTypeKeepsItAlive)
{
    std::atomic<int> finalized{0};
    OBTypeRef object = ObTest::make_counted(&finalized);
    TNAttributeList *list = TNAttributeListSet(nullptr, kAtom, kTNAttributeObject, &object);
    OBRelease(object);   // the list holds the only reference

    // The getter lends its reference without retaining, so got is valid only as long as the list
    // keeps the object.
    OBTypeRef got = nullptr;
    ASSERT_TRUE(TNAttributeListGet(kAtom, kTNAttributeObject, list, &got));
    // The new value is the very object the entry holds, and the entry has its only reference.
    // Under a new type the entry is replaced, so the new value must be taken before the old one is
    // released; the other order would finalize the object while it is being stored.
    list = TNAttributeListSet(list, kAtom, kTNAttributeCopiedObject, &got);
    EXPECT_EQ(finalized.load(), 0);
    OBTypeRef again = nullptr;
    ASSERT_TRUE(TNAttributeListGet(kAtom, kTNAttributeObject, list, &again));
    EXPECT_EQ(again, got);
    // Still exactly one reference: the replacement neither leaked one nor lost one.
    EXPECT_EQ(references(got), 1u);
    TNAttributeListFree(list);
    EXPECT_EQ(finalized.load(), 1);
}

TEST(AttributeList, CopiedValuesDoNotFollowTheHostsMutableString)
{
    OBMutableStringRef text = OBStringCreateMutable(nullptr, 0);
    OBStringAppend(text, OBSTR("both"));
    OBTypeRef source = text;
    TNAttributeList *list = TNAttributeListSet(nullptr, kAtom, kTNAttributeCopiedObject, &source);
    // Changes the original after it was stored. The list must still hold "both", in an object of
    // its own.
    OBStringAppend(text, OBSTR("!"));
    OBTypeRef stored = nullptr;
    ASSERT_TRUE(TNAttributeListGet(kAtom, kTNAttributeCopiedObject, list, &stored));
    EXPECT_NE(stored, source);
    EXPECT_TRUE(OBEqual(stored, OBSTR("both")));
    OBRelease(text);
    TNAttributeListFree(list);
}

TEST(AttributeList, SettingAnAtomAgainReplacesItsValueInPlace)
{
    TNTransform3D transform = TNTransform3DMakeScale(2, 2, 2);
    TNAttributeList *list = TNAttributeListSet(nullptr, kAtom, kTNAttributeTransform3D, &transform);
    transform = TNTransform3DMakeScale(3, 3, 3);
    list = TNAttributeListSet(list, kAtom, kTNAttributeTransform3D, &transform);
    std::vector<Visit> visits;
    TNAttributeListApply(list, record_visit, &visits);
    // One visit shows that the second set changed the existing entry. A hidden older entry would
    // appear here even though a read returned the new value.
    EXPECT_EQ(visits.size(), 1u);
    TNTransform3D read = TNTransform3DIdentity;
    ASSERT_TRUE(TNAttributeListGet(kAtom, kTNAttributeTransform3D, list, &read));
    EXPECT_EQ(read.m11, 3);
    TNAttributeListFree(list);
}

// Lists of many atoms: every value, its reference and its block survive the list's growth, setting
// an atom again keeps its place, and walks still run from the newest atom to the oldest.
TEST(AttributeList, ManyAtomsKeepTheirValuesOrderAndReferences)
{
    std::atomic<int> finalized{0};
    ObTest::Counted *object = ObTest::make_counted(&finalized);
    const TNAtom kAtoms = 40;
    TNAttributeList *list = nullptr;
    for (TNAtom atom = 1; atom <= kAtoms; ++atom) {
        // Mixes three kinds of value so that growth has to carry all of them: objects under
        // multiples of 3, rectangles under 1, 4, 7 and so on, and plain integers under the rest.
        if (atom % 3 == 0) {
            const OBTypeRef value = object;
            list = TNAttributeListSet(list, atom, kTNAttributeObject, &value);
        } else if (atom % 3 == 1) {
            const DRRect rect = {{0, 0}, {DRFloat(atom), 1}};
            list = TNAttributeListSet(list, atom, kTNAttributeRect, &rect);
        } else {
            list = set_number(list, atom, kTNAttributeInt32, atom);
        }
        ASSERT_NE(list, nullptr);
        // Atom 2 is first added here in round 1, right after atom 1, so the order of first
        // insertion is still 1, 2, 3 and so on. The last round leaves it at 1040.
        list = set_number(list, 2, kTNAttributeInt32, 1000 + atom);   // set again: keeps its place
    }
    // The test's own reference plus one for each multiple of 3 up to 40, which is 1 + 13 = 14.
    EXPECT_EQ(references(object), 1u + kAtoms / 3);

    std::vector<Visit> visits;
    TNAttributeListApply(list, record_visit, &visits);
    ASSERT_EQ(visits.size(), size_t(kAtoms));
    for (TNAtom atom = 1; atom <= kAtoms; ++atom) {
        SCOPED_TRACE(atom);
        // Walks run from newest to oldest, so atom 40 is at index 0 and atom 1 at index 39.
        const Visit &visit = visits[kAtoms - atom];
        EXPECT_EQ(visit.atom, atom);
        if (atom == 2) {
            EXPECT_EQ(visit.number, 1000 + kAtoms);
        } else if (atom % 3 == 0) {
            // record_visit stores 0 for objects, so the object itself is checked with a read.
            OBTypeRef read = nullptr;
            EXPECT_TRUE(TNAttributeListGet(atom, kTNAttributeObject, list, &read));
            EXPECT_EQ(read, object);
        } else if (atom % 3 == 1) {
            EXPECT_EQ(visit.type, kTNAttributeRect);
            EXPECT_EQ(visit.number, atom);
        } else {
            EXPECT_EQ(visit.number, atom);
        }
    }
    EXPECT_FALSE(TNAttributeListGet(kAtoms + 1, kTNAttributeInt32, list, nullptr));
    TNAttributeListFree(list);
    // Freeing gave back all 13 list references, leaving the test's own.
    EXPECT_EQ(references(object), 1u);
    OBRelease(object);
    EXPECT_EQ(finalized.load(), 1);
}

} // namespace
