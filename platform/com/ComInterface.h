#pragma once

#include <memory>

// A counted reference to an interface: a copy shares the object, the last reference frees it, and
// an empty reference holds none. Objects handed out this way keep whatever owns them alive.
template <class T>
using TComInterface = std::shared_ptr<T>;
