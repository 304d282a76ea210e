#pragma once
// Calling conventions of the host interface. The host is a 32-bit Windows program: its
// callback and our exports use the C convention (the caller pops the arguments), window and
// dialog procedures the Windows one. Elsewhere there is only one convention and the macros
// are empty.

#if defined(_WIN32) && !defined(_WIN64)
#define GL_CDECL __cdecl
#define GL_STDCALL __stdcall
#else
#define GL_CDECL
#define GL_STDCALL
#endif

// What leaves the library: only the functions marked with this are visible to the host.
#if defined(_WIN32)
#define GL_EXPORT __declspec(dllexport)
#else
#define GL_EXPORT __attribute__((visibility("default")))
#endif
