#include "render/model/filter-implementation.h"

#include "render/model/atom-names.h"
#include "render/model/filter.h"
#include "x-hash.h"
#include "x-thread.h"

#include <cstring>

namespace TN {

namespace Render {

namespace {

struct BuiltinImplementation {
    const char *type;
    const FilterImplementation *record;
};

const BuiltinImplementation kBuiltins[] = {
    {"gaussianBlur", &OGL::gaussian_blur_filter},
};

// Type atom -> record. Creation, registration and lookup all hold the lock; the records are
// constant, so a pointer handed out needs no lock.
x_spin_lock_t implementation_lock;
x_hash_table *implementations;

void *atom_key(TNAtom atom)
{
    return reinterpret_cast<void *>(uintptr_t(atom));
}

// Makes the table when absent and registers the built-in records; false when it cannot be made.
bool init_implementations_locked()
{
    if (!implementations) {
        implementations = x_hash_table_create(nullptr, nullptr, nullptr);
        if (!implementations)
            return false;
    }
    for (const BuiltinImplementation &builtin : kBuiltins) {
        const TNAtom type = static_atom_lookup(builtin.type, std::strlen(builtin.type));
        x_hash_table_set(implementations, atom_key(type), const_cast<FilterImplementation *>(builtin.record), false);
    }
    return true;
}

} // namespace

void Filter::init_implementations()
{
    X::SpinLockGuard guard(&implementation_lock);
    init_implementations_locked();
}

const FilterImplementation *Filter::find_implementation(TNAtom type)
{
    X::SpinLockGuard guard(&implementation_lock);
    if (!implementations && !init_implementations_locked())
        return nullptr;
    return static_cast<const FilterImplementation *>(x_hash_table_lookup(implementations, atom_key(type)));
}

} // namespace Render
} // namespace TN
