// Containers nested deep inside one another: their release costs no stack and keeps the order a
// recursive release gives.

#include "ob-test-support.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

using namespace ObTest;

namespace
{

constexpr size_t kSmallStack = size_t(256) << 10;

// Runs work on a thread of its own with a stack of stackBytes; false when no thread could be made.
bool run_on_stack(size_t stackBytes, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    auto start = [](void* context) -> void* {
        (*static_cast<const std::function<void()>*>(context))();
        return nullptr;
    };
    const bool started = pthread_create(&thread, &attributes, start, const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_join(thread, nullptr);
    return started;
}

enum class Kind { Array, Dictionary, Set };

// A container of the kind holding inner (retained through the type callbacks); one reference.
OBTypeRef wrap(Kind kind, OBTypeRef inner, OBTypeRef key)
{
    switch (kind)
    {
    case Kind::Array: return OBArrayCreate(nullptr, &inner, 1, &kOBTypeArrayCallBacks);
    case Kind::Dictionary:
        return OBDictionaryCreate(nullptr, &key, &inner, 1, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks);
    case Kind::Set:
    {
        OBMutableSetRef set = OBSetCreateMutable(nullptr, 0, &kOBTypeSetCallBacks);
        OBSetAddValue(set, inner);
        return set;
    }
    }
    return nullptr;
}

// Objects that log their finalization, to see the order of a release from outside.
struct Traced
{
    OBRuntimeBase base;
    std::vector<std::string>* log;
    const char* name;
    OBTypeRef parent;   // a container that holds this object, not retained
};

void traced_finalize(OBTypeRef object)
{
    auto* traced = static_cast<const Traced*>(object);
    std::string line = traced->name;
    if (traced->parent)
        line += " sees " + std::to_string(OBGetTypeID(traced->parent) == OBArrayGetTypeID()
                                              ? OBArrayGetCount(static_cast<OBArrayRef>(traced->parent))
                                              : OBDictionaryGetCount(static_cast<OBDictionaryRef>(traced->parent)));
    traced->log->push_back(line);
}

OBTypeRef make_traced(std::vector<std::string>* log, const char* name, OBTypeRef parent = nullptr)
{
    static const OBRuntimeClassRecord record = {0, "Traced", nullptr, nullptr, traced_finalize, nullptr, nullptr, nullptr, nullptr};
    static const OBTypeID type = _OBRuntimeRegisterClass(&record);
    auto* traced = const_cast<Traced*>(static_cast<const Traced*>(
        _OBRuntimeCreateInstance(nullptr, type, sizeof(Traced) - sizeof(OBRuntimeBase))));
    traced->log = log;
    traced->name = name;
    traced->parent = parent;
    return traced;
}

std::vector<std::string>* gCallbackLog = nullptr;

const void* retaining(OBAllocatorRef, const void* value)
{
    return OBRetain(value);
}

// A release callback of the host's own: logs, then releases.
void logging_release(OBAllocatorRef, const void* value)
{
    gCallbackLog->push_back(std::string("callback for ") + static_cast<const Traced*>(value)->name);
    OBRelease(value);
}

} // namespace

// A million nested containers on a 256 KB stack: a recursive release took a few hundred bytes of
// stack per level and crashed within the first thousand levels.
TEST(ObNesting, AMillionNestedContainersReleaseOnASmallStack)
{
    struct Case
    {
        const char* name;
        std::vector<Kind> cycle;
    };
    const Case cases[] = {
        {"arrays", {Kind::Array}},
        {"dictionaries and sets among arrays", {Kind::Array, Kind::Dictionary, Kind::Set, Kind::Dictionary}},
    };
    constexpr int kDepth = 1000000;
    for (const Case& c : cases)
    {
        std::atomic<int> finalized{0};
        bool built = true;
        ASSERT_TRUE(run_on_stack(kSmallStack, [&] {
            OBStringRef key = str("key");
            OBTypeRef nested = make_counted(&finalized);
            for (int level = 0; level < kDepth && built; ++level)
            {
                OBTypeRef outer = wrap(c.cycle[size_t(level) % c.cycle.size()], nested, key);
                OBRelease(nested);
                nested = outer;
                built = outer != nullptr;
            }
            EXPECT_EQ(finalized, 0);
            OBRelease(nested);
            OBRelease(key);
        })) << c.name;
        EXPECT_TRUE(built) << c.name;
        EXPECT_EQ(finalized, 1) << c.name << ": the innermost value is released once";
    }
}

// Values are finalized as a recursive release would: in their container's order, a value's own
// values before the next value, while the container they lie in is still there and already empty;
// a host's own release callback runs at its value's turn.
TEST(ObNesting, ReleaseKeepsTheOrderOfARecursiveRelease)
{
    std::vector<std::string> log;
    gCallbackLog = &log;
    OBMutableArrayRef outer = OBArrayCreateMutable(nullptr, 0, &kOBTypeArrayCallBacks);
    OBMutableArrayRef inner = OBArrayCreateMutable(nullptr, 0, &kOBTypeArrayCallBacks);
    OBMutableDictionaryRef dictionary =
        OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks);
    OBMutableSetRef set = OBSetCreateMutable(nullptr, 0, &kOBTypeSetCallBacks);
    const OBArrayCallBacks logging = {0, retaining, logging_release, nullptr, nullptr};
    OBMutableArrayRef hosts = OBArrayCreateMutable(nullptr, 0, &logging);

    auto add = [](OBMutableArrayRef array, OBTypeRef value) {
        OBArrayAppendValue(array, value);
        OBRelease(value);
    };
    add(outer, make_traced(&log, "first"));
    add(inner, make_traced(&log, "inner's first", inner));
    OBTypeRef key = make_traced(&log, "key");
    OBTypeRef value = make_traced(&log, "value", dictionary);
    OBDictionarySetValue(dictionary, key, value);
    OBRelease(key);
    OBRelease(value);
    add(inner, dictionary);
    add(inner, make_traced(&log, "inner's last", inner));
    add(outer, inner);
    add(hosts, make_traced(&log, "host's"));
    add(outer, hosts);
    OBTypeRef member = make_traced(&log, "member");
    OBSetAddValue(set, member);
    OBRelease(member);
    add(outer, set);
    add(outer, make_traced(&log, "last", outer));

    OBRelease(outer);
    const std::vector<std::string> expected = {
        "first", "inner's first sees 0", "key", "value sees 0", "inner's last sees 0",
        "callback for host's", "host's", "member", "last sees 0"};
    EXPECT_EQ(log, expected);
    gCallbackLog = nullptr;
}

namespace
{

// A chain of containers of the kinds in turn, depth levels deep, around a string of the given text.
OBTypeRef chain(const std::vector<Kind>& kinds, int depth, const char* innermost)
{
    OBStringRef key = str("key");
    OBTypeRef nested = str(innermost);
    for (int level = 0; level < depth && nested; ++level)
    {
        OBTypeRef outer = wrap(kinds[size_t(level) % kinds.size()], nested, key);
        OBRelease(nested);
        nested = outer;
    }
    OBRelease(key);
    return nested;
}

std::string description(OBTypeRef object)
{
    auto text = own(OBCopyDescription(object));
    const char* bytes = OBStringGetCStringPtr(text, kOBStringEncodingUTF8);
    return bytes ? bytes : "";
}

} // namespace

// Describing nested containers looks a bounded number of levels deep: recursing through every level
// crashed a 256 KB thread within the first thousand levels. Within the bound the values are
// described; deeper containers read "(...)". Equality stays exact at every depth.
TEST(ObNesting, DeepContainersAreDescribedOnASmallStackAndCompareExactly)
{
    struct Case
    {
        const char* name;
        std::vector<Kind> kinds;
    };
    const Case cases[] = {
        {"arrays", {Kind::Array}},
        {"dictionaries and sets among arrays", {Kind::Array, Kind::Dictionary, Kind::Set}},
    };
    constexpr int kShallow = 60, kDeep = 200000;
    constexpr size_t kLevelsLookedInto = 100;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(run_on_stack(kSmallStack, [&] {
            auto one = own(chain(c.kinds, kShallow, "inside"));
            auto same = own(chain(c.kinds, kShallow, "inside"));
            auto other = own(chain(c.kinds, kShallow, "elsewhere"));
            EXPECT_TRUE(OBEqual(one, same)) << c.name;
            EXPECT_EQ(OBHash(one), OBHash(same)) << c.name;
            EXPECT_FALSE(OBEqual(one, other)) << c.name;
            if (c.kinds.size() == 1)
                EXPECT_EQ(description(one), std::string(kShallow, '(') + "inside" + std::string(kShallow, ')'));

            auto deep = own(chain(c.kinds, kDeep, "inside"));
            EXPECT_TRUE(OBEqual(deep, deep)) << c.name;
            const std::string text = description(deep);
            if (c.kinds.size() == 1)
                EXPECT_EQ(text, std::string(kLevelsLookedInto, '(') + "(...)" + std::string(kLevelsLookedInto, ')'));
            EXPECT_LT(text.size(), size_t(10000)) << c.name;
        })) << c.name;

        // Equality looks into every level: chains deeper than a description shows still compare
        // by what they hold (on this thread's own stack, a frame a level).
        constexpr int kBeyondTheDescription = 2000;
        auto deep = own(chain(c.kinds, kBeyondTheDescription, "inside"));
        auto deepSame = own(chain(c.kinds, kBeyondTheDescription, "inside"));
        auto deepOther = own(chain(c.kinds, kBeyondTheDescription, "elsewhere"));
        EXPECT_TRUE(OBEqual(deep, deepSame)) << c.name;
        EXPECT_EQ(OBHash(deep), OBHash(deepSame)) << c.name;
        EXPECT_FALSE(OBEqual(deep, deepOther)) << c.name;
    }
}
