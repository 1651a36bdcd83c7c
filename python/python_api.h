// Python's C API as the extension uses it, in every CPython from 3.8 on:
// the few calls older ones lack, in the terms of the newer.
#ifndef PYTHON_PYTHON_API_H
#define PYTHON_PYTHON_API_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#if PY_VERSION_HEX < 0x030A0000
inline PyObject *Py_NewRef(PyObject *object) {
    Py_INCREF(object);
    return object;
}
#endif

#if PY_VERSION_HEX < 0x03090000
// 3.8's leaves the init function to the build's visibility, hidden here.
#undef PyMODINIT_FUNC
#define PyMODINIT_FUNC extern "C" __attribute__((visibility("default"))) PyObject *

inline PyObject *PyObject_CallOneArg(PyObject *callable, PyObject *argument) {
    return PyObject_CallFunctionObjArgs(callable, argument, nullptr);
}
#endif

#endif  // PYTHON_PYTHON_API_H
