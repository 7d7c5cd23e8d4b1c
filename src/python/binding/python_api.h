#pragma once

// The one way the binding code includes the CPython API: the limited API of 3.10, with sizes
// of Py_ssize_t everywhere. Include it before any standard header.

#ifndef Py_LIMITED_API
#error "the extension module is built against the limited API (Py_LIMITED_API=0x030A0000)"
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>
