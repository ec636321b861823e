#pragma once

#include <glib-object.h>

#include <memory>

namespace parlivo::shell {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Holds one reference to a GObject for the lifetime of a C++ owner.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace parlivo::shell
