// No exception crosses liborelith's C interface: X::guard turns any exception into the failure value,
// and each export below, with each allocation it makes failing in turn, gives its failure value or
// does its whole work. An export whose work may allocate with new belongs in the table.
#include "failing-new.h"
#include "x-guard.h"

#include <Orelith/TNAtom.h>
#include <Orelith/TNRender.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using FailingNew::during;
using FailingNew::for_each_failure;

namespace {

TEST(XGuard, AnyExceptionGivesTheFailureValue)
{
    EXPECT_EQ(X::guard(-1, [] { return 7; }), 7);
    EXPECT_EQ(X::guard(-1, []() -> int { throw std::bad_alloc(); }), -1);
    EXPECT_EQ(X::guard(nullptr, []() -> const char * { throw std::length_error("too long"); }), nullptr);
    EXPECT_EQ(X::guard(size_t(0), [] { return std::vector<int>(size_t(1) << 62).size(); }), 0u);
    int changed = 0;
    X::guard([&] {
        changed = 1;
        throw 42;
    });
    EXPECT_EQ(changed, 1);
}

std::string text_of(OBStringRef string)
{
    const char *bytes = OBStringGetCStringPtr(string, kOBStringEncodingUTF8);
    return bytes ? bytes : "";
}

TEST(ExportAllocFailure, AtomsAreInternedWholeOrNotAtAll)
{
    struct Case
    {
        const char *name;
        std::function<TNAtom(const std::string &)> intern;
    };
    const Case cases[] = {
        {"from a C string", [](const std::string &text) { return TNInternAtomWithCString(text.c_str()); }},
        {"from a string", [](const std::string &text) {
             OBStringRef string = OBStringCreateWithCString(nullptr, text.c_str(), kOBStringEncodingUTF8);
             const TNAtom atom = TNInternAtom(string, true);
             OBRelease(string);
             return atom;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for_each_failure([&](long n, bool &failed) {
            const std::string text = std::string("a name long enough to need the heap, ") + c.name + " " + std::to_string(n);
            const TNAtom atom = during(n, failed, [&] { return c.intern(text); });
            if (atom != 0)
                EXPECT_EQ(text_of(TNAtomGetString(atom)), text);
            // With memory to spare the name gets an atom, the same one when it already had one.
            const TNAtom again = TNInternAtomWithCString(text.c_str());
            EXPECT_NE(again, 0u);
            EXPECT_TRUE(atom == 0 || atom == again);
        });
    }
}

TEST(ExportAllocFailure, ObserversAreAddedWholeOrNotAtAll)
{
    auto heard = [](void *, void *count, void *) { ++*static_cast<int *>(count); };
    for_each_failure([&](long n, bool &failed) {
        int count = 0;
        during(n, failed, [&] { TNRenderNotificationAddObserver(11, nullptr, heard, &count); });
        const bool added = !failed;
        TNRenderCollect(0);
        EXPECT_EQ(count, added ? 1 : 0);
        TNRenderNotificationRemoveEveryObserver(&count);
    });
}

} // namespace
